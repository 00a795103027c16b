/*
 * Checks LiveMetricsState's two outputs: the snapshot read back by getLatest and the signal-core
 * frame. Values are NaN or zero until something is published. The signal-core frame converts
 * decibel levels into linear gains and counts a sequence number with each publish.
 */
#include "core/LiveMetricsState.h"

#include <gtest/gtest.h>

#include <cmath>

using orvale::LiveMetricsState;

TEST (LiveMetricsState, StartsWithMissingValues)
{
    const LiveMetricsState state;
    const auto s = state.getLatest();
    EXPECT_TRUE (std::isnan (s.integratedLufs));
    EXPECT_TRUE (std::isnan (s.timeSeconds));
    EXPECT_FALSE (s.truePeakOver);
    EXPECT_EQ (s.frameIndex, 0);

    const auto f = state.readSignalCoreFrame();
    EXPECT_TRUE (std::isnan (f.momentaryGain));
    // A sequence of 0 means no frame has been published, and each publishSignalCoreFrame adds one.
    EXPECT_EQ (f.sequence, 0);
}

TEST (LiveMetricsState, PublishedSnapshotIsReadBack)
{
    LiveMetricsState state;

    for (int i = 1; i <= 3; ++i)
    {
        LiveMetricsState::Snapshot s;
        s.integratedLufs = -23.0 - i;
        s.frameIndex = i;
        s.truePeakOver = (i == 2);
        state.publish (s);

        const auto got = state.getLatest();
        EXPECT_EQ (got.integratedLufs, -23.0 - i);
        EXPECT_EQ (got.frameIndex, i);
        EXPECT_EQ (got.truePeakOver, i == 2);
    }
}

TEST (LiveMetricsState, SignalCoreFrameConvertsToGainAndCountsSequence)
{
    LiveMetricsState state;
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();

    // -20 dB gives a gain of 10^(-20/20) = 0.1, while -120 dB is at the floor and reads as exactly
    // 0.
    state.publishSignalCoreFrame (-20.0f, -120.0f, 0.5f, -18.0f);
    auto f = state.readSignalCoreFrame();
    EXPECT_NEAR (f.momentaryGain, 0.1f, 1e-6f);
    EXPECT_EQ (f.peakGain, 0.0f);
    EXPECT_EQ (f.correlation, 0.5f);
    EXPECT_EQ (f.shortTermLufs, -18.0f);
    EXPECT_EQ (f.sequence, 1);

    // Non-finite inputs come back as NaN, including minus infinity for short-term loudness, while
    // a 0 dB peak becomes a gain of 1.
    state.publishSignalCoreFrame (inf, 0.0f, nan, -inf);
    f = state.readSignalCoreFrame();
    EXPECT_TRUE (std::isnan (f.momentaryGain));
    EXPECT_FLOAT_EQ (f.peakGain, 1.0f);
    EXPECT_TRUE (std::isnan (f.correlation));
    EXPECT_TRUE (std::isnan (f.shortTermLufs));
    EXPECT_EQ (f.sequence, 2);
}

TEST (LiveMetricsState, GainRulesAtTheEdges)
{
    struct Case { float db; float gain; };

    // At and below -120 dB the gain is exactly 0, -119.9 dB gives 10^(-5.995) ≈ 1.0116e-6, and
    // 6.0206 dB gives 2. The tolerance is 0.1 % relative plus 1e-12, so the zero cases must match
    // almost exactly.
    for (auto c : { Case { -121.0f, 0.0f }, Case { -120.0f, 0.0f }, Case { -119.9f, 1.0116e-6f },
                    Case { 6.0206f, 2.0f }, Case { 0.0f, 1.0f } })
        EXPECT_NEAR (LiveMetricsState::gainFromDb (c.db), c.gain, c.gain * 1e-3f + 1e-12f) << c.db;
}
