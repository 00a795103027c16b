/*
 * Tests for LevelMetricsEngine, which takes stereo blocks through pushBlock and yields one metrics
 * frame per hop from processNextFrame over a sliding window. prepare must come first, because it
 * sets the window, hop, ring and history sizes from the rate and the parameters. Results are read
 * through getLatestMetrics and getHistorySnapshot, and the snapshot may be read from another
 * thread. reset and requestReset both empty the window and the history.
 */
#include "metering/LevelMetricsEngine.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using orvale::LevelMetricsEngine;

namespace
{
// Read against the sizes checked below: 0.4 s at 48 kHz gives a 19200-sample window, 20 gives a
// hop of 48000 / 20 = 2400, and 30 with 20 frames a second gives 30 * 20 + 1 = 601 history
// entries.
const LevelMetricsEngine::Parameters processorParameters { 48000.0f, 0.4f, 30.0f, 20.0f };

// Offsetting the phase by start lets consecutive calls continue one 1 kHz wave without a jump, at
// 48 samples per cycle.
juce::AudioBuffer<float> sine (int frames, float gain, int start = 0)
{
    juce::AudioBuffer<float> b (2, frames);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            b.setSample (c, i, gain * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (start + i) / 48000.0));
    return b;
}
} // namespace

TEST (LevelMetricsEngine, SizesAt48k)
{
    LevelMetricsEngine e;
    e.prepare (48000.0, 512, 2, processorParameters);
    EXPECT_EQ (e.getWindowSamples(), 19200);
    EXPECT_EQ (e.getHopSamples(), 2400);
    // 22112 is the window plus the hop plus the 512-frame block: 19200 + 2400 + 512.
    EXPECT_EQ (e.getRingSize(), 22112);
    EXPECT_EQ (e.getMaxHistory(), 601);

    // A rate of 0 falls back to the parameters' rate.
    LevelMetricsEngine f;
    f.prepare (0.0, 256, 1, { 44100.0f, 0.4f, 30.0f, 20.0f });
    // 0.4 * 44100 = 17640 and 44100 / 20 = 2205, which shows the parameters' rate was used.
    EXPECT_EQ (f.getWindowSamples(), 17640);
    EXPECT_EQ (f.getHopSamples(), 2205);
}

TEST (LevelMetricsEngine, FullScaleSineMetrics)
{
    LevelMetricsEngine e;
    e.prepare (48000.0, 512, 2, processorParameters);

    // 40 blocks of 512 make 20480 samples, which is more than the 19200-sample window, so the last
    // frame sees a window that is all sine.
    for (int k = 0; k < 40; ++k)
    {
        e.pushBlock (sine (512, 1.0f, k * 512));
        while (e.processNextFrame()) {}
    }

    const auto m = e.getLatestMetrics();
    // A full-scale sine has an RMS of 1/sqrt(2), about 0.7071, which is -3.01 dB, and its crest is
    // peak / RMS = sqrt(2), about 1.414.
    EXPECT_NEAR (m.rms, 0.7071f, 1e-3f);
    EXPECT_NEAR (m.peak, 1.0f, 1e-3f);
    EXPECT_NEAR (m.rmsDb, -3.01f, 0.01f);
    EXPECT_NEAR (m.crest, 1.414f, 0.01f);
    EXPECT_EQ (m.reserved, 0.0f);
}

TEST (LevelMetricsEngine, FramesComeOncePerHop)
{
    LevelMetricsEngine e;
    e.prepare (48000.0, 512, 2, processorParameters);
    EXPECT_FALSE (e.processNextFrame());

    // This is one sample short of the 2400-sample hop, so no frame is ready yet. The next single
    // sample completes the hop, and that hop yields exactly one frame.
    e.pushBlock (sine (2399, 0.5f));
    EXPECT_FALSE (e.processNextFrame());
    e.pushBlock (sine (1, 0.5f));
    EXPECT_TRUE (e.processNextFrame());
    EXPECT_FALSE (e.processNextFrame());
}

TEST (LevelMetricsEngine, SilenceAndReset)
{
    LevelMetricsEngine e;
    e.prepare (48000.0, 512, 2, processorParameters);
    juce::AudioBuffer<float> silence (2, 2400);
    silence.clear();
    e.pushBlock (silence);
    ASSERT_TRUE (e.processNextFrame());
    EXPECT_EQ (e.getLatestMetrics().rms, 0.0f);
    // Silence reads a -100 dB floor instead of minus infinity, and its crest reads 0.
    EXPECT_EQ (e.getLatestMetrics().rmsDb, -100.0f);
    EXPECT_EQ (e.getLatestMetrics().crest, 0.0f);

    e.reset();
    EXPECT_EQ (e.getHistorySnapshot().size(), 0);
    EXPECT_FALSE (e.processNextFrame());
}

TEST (LevelMetricsEngine, HistoryIsBoundedAndReadableFromAnotherThread)
{
    LevelMetricsEngine e;
    e.prepare (48000.0, 512, 2, processorParameters);
    std::atomic<bool> done { false };
    std::atomic<int> largestSeen { 0 };

    std::thread reader ([&]
    {
        while (! done)
            largestSeen = std::max (largestSeen.load(), e.getHistorySnapshot().size());
    });

    const auto hop = sine (2400, 0.25f);

    // 700 frames overrun the 601-entry history, so the cap is reached while the reader thread is
    // polling sizes.
    for (int i = 0; i < 700; ++i)
    {
        e.pushBlock (hop);
        ASSERT_TRUE (e.processNextFrame());
    }

    done = true;
    reader.join();
    EXPECT_EQ (e.getHistorySnapshot().size(), 601);
    EXPECT_LE (largestSeen.load(), 601);
}

TEST (LevelMetricsEngine, PushDoesNotAllocate)
{
    LevelMetricsEngine e;
    e.prepare (48000.0, 512, 2, processorParameters);
    const auto block = sine (512, 0.5f);
    // The guard counts allocations from its construction onward, so only the pushes below are
    // measured, not prepare or building the sine.
    const vantor::test::AllocationGuard guard;

    for (int i = 0; i < 100; ++i)
        e.pushBlock (block);

    EXPECT_EQ (guard.getCount(), 0u);
}

TEST (LevelMetricsEngine, RequestedResetIsSeenAtOnceAndCarriedOutByTheFeeder)
{
    LevelMetricsEngine e;
    e.prepare (48000.0, 512, 2, processorParameters);
    const auto hop = sine (2400, 0.5f);

    for (int i = 0; i < 20; ++i)
    {
        e.pushBlock (hop);
        ASSERT_TRUE (e.processNextFrame());
    }

    ASSERT_EQ (e.getHistorySnapshot().size(), 20);

    // Asked for from another thread: the history already reads empty, and the
    // feeder's next block starts from an empty window.
    std::thread ([&] { e.requestReset(); }).join();
    EXPECT_EQ (e.getHistorySnapshot().size(), 0);

    // The new block is quieter, at 0.25. If the earlier 0.5 audio had stayed in the window, the
    // peak would read 0.5.
    e.pushBlock (sine (2400, 0.25f));
    ASSERT_TRUE (e.processNextFrame());
    EXPECT_EQ (e.getHistorySnapshot().size(), 1);
    // Only the quieter block is in the window: the louder audio was forgotten.
    EXPECT_NEAR (e.getLatestMetrics().peak, 0.25f, 0.01f);
}
