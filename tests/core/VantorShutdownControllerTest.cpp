/*
 * Checks the shutdown controller. It covers the reason name returned for each enum value,
 * including out-of-range casts, and the rule that only the first beginShutdown call succeeds and
 * fixes the reason, both on one thread and under a race of threads.
 */
#include "core/VantorShutdownController.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using orvale::ShutdownReason;
using orvale::VantorShutdownController;

TEST (VantorShutdownController, ReasonTexts)
{
    using orvale::diagnostics::shutdownReasonToString;
    EXPECT_EQ (shutdownReasonToString (ShutdownReason::None), "None");
    EXPECT_EQ (shutdownReasonToString (ShutdownReason::HostUnload), "HostUnload");
    EXPECT_EQ (shutdownReasonToString (ShutdownReason::HostQuit), "HostQuit");
    EXPECT_EQ (shutdownReasonToString (ShutdownReason::EditorClosed), "EditorClosed");
    EXPECT_EQ (shutdownReasonToString (ShutdownReason::ProcessorDestroyed), "ProcessorDestroyed");
    // Values past the named reasons, here 5 and 255, fall back to "None".
    EXPECT_EQ (shutdownReasonToString (static_cast<ShutdownReason> (5)), "None");
    EXPECT_EQ (shutdownReasonToString (static_cast<ShutdownReason> (255)), "None");
}

TEST (VantorShutdownController, FirstCallerWinsAndKeepsItsReason)
{
    VantorShutdownController c;
    EXPECT_FALSE (c.isShuttingDown());
    EXPECT_EQ (c.getReason(), ShutdownReason::None);

    EXPECT_TRUE (c.beginShutdown (ShutdownReason::HostUnload));
    // A later request returns false and does not overwrite the first reason.
    EXPECT_FALSE (c.beginShutdown (ShutdownReason::ProcessorDestroyed));
    EXPECT_TRUE (c.isShuttingDown());
    EXPECT_EQ (c.getReason(), ShutdownReason::HostUnload);
}

TEST (VantorShutdownController, ExactlyOneWinnerAcrossThreads)
{
    // Fifty fresh controllers, each raced by eight threads, give the interleavings many chances to
    // let a second caller through.
    for (int round = 0; round < 50; ++round)
    {
        VantorShutdownController c;
        // The counter is atomic because any of the eight threads may increment it.
        std::atomic<int> winners { 0 };
        std::vector<std::thread> threads;

        for (int t = 0; t < 8; ++t)
            threads.emplace_back ([&] { if (c.beginShutdown (ShutdownReason::HostQuit)) ++winners; });

        for (auto& t : threads)
            t.join();

        EXPECT_EQ (winners.load(), 1);
    }
}
