#include "modules/ModuleView.h"

#include <gtest/gtest.h>

using orvale::ModuleView;

namespace
{
/** A view that shows what the base decided: whether it polls, how often,
    and which hooks ran. */
struct ProbeView : ModuleView
{
    ProbeView (int rateHz, bool startsActive) : ModuleView (rateHz, startsActive) {}

    void timerCallback() override {}
    void activeChanged() override { ++activeChanges; }
    void expandedChanged() override { ++expandedChanges; }

    bool polling() const { return isTimerRunning(); }
    int interval() const { return getTimerInterval(); }
    void rate (int hz) { setPollRateHz (hz); }
    void polled (bool changed) { noteContentChanged (changed); }
    bool idle() const { return isPollingIdle(); }
    void animate() { startTimerHz (60); }

    int activeChanges = 0, expandedChanges = 0;
};
} // namespace

TEST (ModuleView, AViewPollsAtItsRateOnlyWhileActive)
{
    ProbeView started (60, true), waiting (30, false);
    EXPECT_TRUE (started.polling());
    EXPECT_EQ (started.interval(), 1000 / 60);
    EXPECT_FALSE (waiting.polling());

    waiting.setActive (true);
    EXPECT_TRUE (waiting.polling());
    EXPECT_EQ (waiting.interval(), 1000 / 30);

    // A new rate takes effect at once while active, and waits while not.
    waiting.rate (90);
    EXPECT_EQ (waiting.interval(), 1000 / 90);
    waiting.setActive (false);
    EXPECT_FALSE (waiting.polling());
    waiting.rate (45);
    EXPECT_FALSE (waiting.polling());
    waiting.setActive (true);
    EXPECT_EQ (waiting.interval(), 1000 / 45);

    // Telling a view what it already is changes nothing and calls nothing.
    EXPECT_EQ (waiting.activeChanges, 3);
    waiting.setActive (true);
    EXPECT_EQ (waiting.activeChanges, 3);

    waiting.setExpandedMode (true);
    waiting.setExpandedMode (true);
    EXPECT_TRUE (waiting.isExpanded());
    waiting.setExpandedMode (false);
    EXPECT_EQ (waiting.expandedChanges, 2);
}

TEST (ModuleView, AViewThatAnimatesOnItsOwnKeepsItsAnimation)
{
    ProbeView graph (0, true);
    EXPECT_FALSE (graph.polling()) << "no rate: nothing polls until the view starts its timer";

    graph.animate();
    graph.setActive (false);
    EXPECT_TRUE (graph.polling()) << "a fade half done would stay so";
    EXPECT_FALSE (graph.isActive());
    EXPECT_EQ (graph.activeChanges, 1);
}

TEST (ModuleView, AViewWhoseContentRestsPollsSlowlyUntilItChanges)
{
    ProbeView view (30, true);

    // A second of polls that changed nothing: the view drops to the idle rate.
    for (int i = 0; i < 29; ++i)
        view.polled (false);

    EXPECT_FALSE (view.idle());
    EXPECT_EQ (view.interval(), 1000 / 30);
    view.polled (false);
    EXPECT_TRUE (view.idle());
    EXPECT_EQ (view.interval(), 1000 / ModuleView::idleRateHz);

    // The first change brings the full rate back at once.
    view.polled (true);
    EXPECT_FALSE (view.idle());
    EXPECT_EQ (view.interval(), 1000 / 30);

    // A change in between starts the count again.
    for (int i = 0; i < 20; ++i)
        view.polled (false);

    view.polled (true);

    for (int i = 0; i < 20; ++i)
        view.polled (false);

    EXPECT_FALSE (view.idle());

    // Hidden and shown again, a view starts at its full rate.
    for (int i = 0; i < 30; ++i)
        view.polled (false);

    ASSERT_TRUE (view.idle());
    view.setActive (false);
    view.setActive (true);
    EXPECT_FALSE (view.idle());
    EXPECT_EQ (view.interval(), 1000 / 30);
}
