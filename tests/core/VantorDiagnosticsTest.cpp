/*
 * Checks the diagnostics helpers through their public calls. Lifetime trackers draw ids from a
 * shared counter. Scoped actors declare and end entries in the process-wide background registry,
 * and registry tokens count upward. The registry is one shared instance, so each test reads its
 * actor count first and asserts only the change from that baseline, which keeps the checks valid
 * whatever other tests leave behind. Entries a test adds are removed again before it ends.
 */
#include "core/VantorDiagnostics.h"

#include <gtest/gtest.h>

using namespace orvale::diagnostics;

TEST (LifetimeTracker, ConsecutiveTrackersGetConsecutiveIds)
{
    const LifetimeTracker a ("A");
    const LifetimeTracker b ("B");
    EXPECT_GE (a.getId(), 1);
    EXPECT_EQ (b.getId(), a.getId() + 1);
    // The tag joins the name, "#" and the id, so an id of 7 gives "B#7".
    EXPECT_EQ (b.getTag(), "B#" + juce::String (b.getId()));
}

TEST (ScopedActor, DeclaresAndEndsActivities)
{
    auto& registry = BackgroundRegistry::get();
    const int before = registry.getActiveActorCount();

    {
        ScopedActor worker;
        // A default-built actor has declared nothing and adds no registry entry until activate is
        // called.
        EXPECT_FALSE (worker.isActive());
        worker.activate ("RealTimeAnalyser#3", "WorkerThread", "Thread");
        EXPECT_TRUE (worker.isActive());
        EXPECT_EQ (registry.getActiveActorCount(), before + 1);

        const auto actors = registry.getActiveActors();
        // A new declaration is appended, so it is the last of the listed actors.
        EXPECT_EQ (actors.back().name, "RealTimeAnalyser#3");
        EXPECT_EQ (actors.back().role, "WorkerThread");
        EXPECT_EQ (actors.back().kind, "Thread");

        // Activating again replaces the earlier declaration.
        worker.activate ("RealTimeAnalyser#3", "WorkerThread", "Thread");
        EXPECT_EQ (registry.getActiveActorCount(), before + 1);

        ScopedActor timer;
        timer.activate ("Editor#4", "EditorTimer", "Timer");
        EXPECT_EQ (registry.getActiveActorCount(), before + 2);

        timer.deactivate();
        // The second deactivate finds nothing active, so the count drops by one only.
        timer.deactivate();
        EXPECT_EQ (registry.getActiveActorCount(), before + 1);
    }

    // Leaving the scope destroys the worker, which ends its declaration and brings the count back
    // to the baseline.
    EXPECT_EQ (registry.getActiveActorCount(), before);
}

TEST (ScopedActor, MovePassesTheDeclaration)
{
    auto& registry = BackgroundRegistry::get();
    const int before = registry.getActiveActorCount();

    ScopedActor a;
    a.activate ("One", "WorkerThread", "Thread");
    ScopedActor b (std::move (a));
    // Move construction hands the single registry entry to b and leaves a inactive, so the count
    // stays at one extra.
    EXPECT_FALSE (a.isActive());
    EXPECT_TRUE (b.isActive());
    EXPECT_EQ (registry.getActiveActorCount(), before + 1);

    ScopedActor c;
    c.activate ("Two", "WorkerThread", "Thread");
    c = std::move (b); // ends "Two", takes "One"
    EXPECT_EQ (registry.getActiveActorCount(), before + 1);
    // With "Two" removed, the moved "One" is the newest listed entry.
    EXPECT_EQ (registry.getActiveActors().back().name, "One");

    c.deactivate();
    EXPECT_EQ (registry.getActiveActorCount(), before);
}

TEST (BackgroundRegistry, TokensStartAtOneAndAreNeverReused)
{
    auto& registry = BackgroundRegistry::get();
    const auto first = registry.add ("x", "y", "z");
    const auto second = registry.add ("x", "y", "z");
    EXPECT_GE (first, 1u);
    EXPECT_EQ (second, first + 1);
    registry.remove (first);
    registry.remove (second);
    // A removed token is not handed out again: the next add returns a value above the highest
    // issued so far.
    EXPECT_GT (registry.add ("x", "y", "z"), second);
    // This cleanup relies on the last add having returned second + 1.
    registry.remove (second + 1);
}
