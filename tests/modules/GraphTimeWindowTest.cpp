/*
 * Tests the graph's visible time stretch, whose start and end are worked out from the present time
 * passed to each call. Zoom and setSpan change its span, and scroll moves it. While following, the
 * end tracks the present; scrolling back freezes the stretch until a scroll passes the present.
 */
#include "modules/GraphTimeWindow.h"

#include <gtest/gtest.h>

using orvale::GraphTimeWindow;

TEST (GraphTimeWindow, FollowsThePresentAndShowsTheStartWhileTheSessionIsShort)
{
    GraphTimeWindow w;
    EXPECT_TRUE (w.isFollowing());
    // With the 45 s default span longer than a 20 s session, the window runs 0..45 rather than
    // -25..20.
    EXPECT_DOUBLE_EQ (w.start (20.0), 0.0);     // 45 s from the start
    EXPECT_DOUBLE_EQ (w.end (20.0), 45.0);
    EXPECT_DOUBLE_EQ (w.end (300.0), 300.0);    // the newest 45 s
    EXPECT_DOUBLE_EQ (w.start (300.0), 255.0);
}

TEST (GraphTimeWindow, ZoomRunsFromTenSecondsToTheWholeSession)
{
    GraphTimeWindow w;
    const double now = 600.0;

    // Fifty halvings from 45 s would go far below minimumSpan, so the span must stop there.
    for (int i = 0; i < 50; ++i)
        w.zoom (0.5, 0.5, now);

    EXPECT_DOUBLE_EQ (w.getSpan(), GraphTimeWindow::minimumSpan);
    EXPECT_DOUBLE_EQ (w.end (now), now);

    for (int i = 0; i < 50; ++i)
        w.zoom (2.0, 0.5, now);

    EXPECT_DOUBLE_EQ (w.getSpan(), now);
    EXPECT_DOUBLE_EQ (w.start (now), 0.0);

    // Junk changes nothing.
    for (double junk : { 0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
        w.zoom (junk, 0.5, now);

    EXPECT_DOUBLE_EQ (w.getSpan(), now);
}

TEST (GraphTimeWindow, ScrollingBackHoldsTheStretchWhileThePresentMovesOnAndReachingItFollowsAgain)
{
    GraphTimeWindow w;
    w.setSpan (60.0, 600.0);
    // A 60 s span ending at 600, moved back 100 s, covers 440..500.
    w.scroll (-100.0, 600.0);
    EXPECT_FALSE (w.isFollowing());
    EXPECT_DOUBLE_EQ (w.end (600.0), 500.0);
    EXPECT_DOUBLE_EQ (w.end (700.0), 500.0); // time goes on, the stretch stays

    // Not before the session's start.
    w.scroll (-10000.0, 700.0);
    EXPECT_DOUBLE_EQ (w.start (700.0), 0.0);

    // Forward past the present: following again.
    w.scroll (100000.0, 700.0);
    EXPECT_TRUE (w.isFollowing());
    EXPECT_DOUBLE_EQ (w.end (800.0), 800.0);
}

TEST (GraphTimeWindow, ZoomingWhileScrolledBackKeepsTheMomentAtTheAnchor)
{
    GraphTimeWindow w;
    w.setSpan (100.0, 1000.0);
    w.scroll (-300.0, 1000.0);                   // 600..700
    // 600 + 0.3 × 100 = 630; after halving to 50 s the start must become 615, since 615 + 0.3 × 50
    // = 630.
    const double moment = w.start (1000.0) + 0.3 * w.getSpan();
    w.zoom (0.5, 0.3, 1000.0);
    EXPECT_DOUBLE_EQ (w.getSpan(), 50.0);
    EXPECT_NEAR (w.start (1000.0) + 0.3 * w.getSpan(), moment, 1.0e-9);
    EXPECT_FALSE (w.isFollowing());
}
