/*
 * Tests how VisualizerEngine reads a mono AudioRingBuffer into a time-domain history. It checks
 * that the history holds six seconds at the snapshot's rate and is cleared when that rate changes.
 * It checks that only newly pushed samples are appended, that the history starts again after a
 * ring reset, and that reads stay whole while another thread writes and ingests.
 */
#include "spectral/VisualizerEngine.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <thread>

using orvale::VisualizerEngine;
using orvale::audio::AudioRingBuffer;

namespace
{
// Only the sample rate is set, because these tests steer the engine's history size through the
// rate alone.
orvale::UiSnapshot at (double rate)
{
    orvale::UiSnapshot s;
    s.sampleRate = rate;
    return s;
}

// Neighbouring values differ by exactly 1.0, so a gap, repeat or reordering shows up as a break
// between adjacent samples.
std::vector<float> ramp (float start, int n)
{
    std::vector<float> v ((size_t) n);

    for (int i = 0; i < n; ++i)
        v[(size_t) i] = start + (float) i;

    return v;
}
} // namespace

TEST (VisualizerEngine, HistoriesHoldSixSecondsAndARateChangeClearsThem)
{
    AudioRingBuffer ring;
    ring.initialise (1 << 20);
    ring.sampleRate = 44100.0;
    VisualizerEngine engine;
    engine.setRingBuffer (&ring);
    // Six seconds at 44100 Hz: 6 × 44100 = 264600.
    EXPECT_EQ (engine.getHistoryCapacity(), 264600u);

    const auto samples = ramp (1.0f, 1000);
    ring.pushMono (samples.data(), 1000);
    engine.ingestSnapshot (at (44100.0));
    // Only 1000 samples have arrived, so the 1024 requested come back short.
    EXPECT_EQ (engine.getLatestTimeDomainBlock (1024).third.size(), 1000u);

    ring.pushMono (samples.data(), 10);
    engine.ingestSnapshot (at (96000.0));
    // 6 × 96000 = 576000. The 10 samples pushed before this snapshot are the only ones kept after
    // the clear.
    EXPECT_EQ (engine.getHistoryCapacity(), 576000u);
    // Cleared, then only what arrived since the previous visit.
    EXPECT_EQ (engine.getLatestTimeDomainBlock (1024).third.size(), 10u);
}

TEST (VisualizerEngine, ReadsOnlyWhatArrivedAndStartsAfreshAfterAReset)
{
    AudioRingBuffer ring;
    ring.initialise (4096);
    VisualizerEngine engine;
    engine.setRingBuffer (&ring);

    // More than the ring holds: only the ring's capacity can be read.
    const auto big = ramp (0.0f, 10000);
    ring.pushMono (big.data(), 10000);
    engine.ingestSnapshot (at (48000.0));
    auto block = engine.getLatestTimeDomainBlock (100000);
    // 10000 were pushed, but the ring keeps only its last 4096 (values 5904 to 9999).
    ASSERT_EQ (block.third.size(), 4096u);
    EXPECT_EQ (block.third.back(), 9999.0f);
    // The position counts every sample ever pushed, not only those still in the ring.
    EXPECT_EQ (block.lastPosition, 10000u);

    // Nothing new: nothing appended.
    engine.ingestSnapshot (at (48000.0));
    EXPECT_EQ (engine.getLatestTimeDomainBlock (100000).third.size(), 4096u);

    // The ring was reset: its count starts again below the last position.
    ring.reset (false);
    const auto fresh = ramp (-5.0f, 3);
    ring.pushMono (fresh.data(), 3);
    engine.ingestSnapshot (at (48000.0));
    block = engine.getLatestTimeDomainBlock (4);
    // After the reset the three fresh samples (-5, -4, -3) fill the last three of the four slots
    // requested.
    ASSERT_EQ (block.third.size(), 4u);
    EXPECT_EQ (block.third[1], -5.0f);
    EXPECT_EQ (block.third[3], -3.0f);
    // Mono pushes make all three channel vectors equal.
    EXPECT_EQ (block.first, block.third);
    EXPECT_EQ (block.second, block.third);
}

TEST (VisualizerEngine, BlocksAreWholeAndInOrderWhileTheWriterRuns)
{
    AudioRingBuffer ring;
    ring.initialise (1 << 16);
    VisualizerEngine engine;
    engine.setRingBuffer (&ring);
    std::atomic<bool> stop { false };

    // Pushes 257-value ramps and ingests on this thread, so the engine writes while the main
    // thread reads.
    std::thread writer ([&]
    {
        float next = 0.0f;

        while (! stop)
        {
            const auto block = ramp (next, 257);
            next += 257.0f;
            ring.pushMono (block.data(), 257);
            engine.ingestSnapshot (at (48000.0));
        }
    });

    int blocks = 0, broken = 0;
    const auto end = juce::Time::getMillisecondCounter() + 300;

    while (juce::Time::getMillisecondCounter() < end)
    {
        const auto b = engine.getLatestTimeDomainBlock (1024);

        for (size_t i = 1; i < b.third.size(); ++i)
            broken += b.third[i] == b.third[i - 1] + 1.0f ? 0 : 1;

        ++blocks;
    }

    stop = true;
    writer.join();
    // Makes sure the reader actually ran many reads during the 300 ms window.
    EXPECT_GT (blocks, 10);
    EXPECT_EQ (broken, 0);
}
