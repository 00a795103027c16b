#include "metering/RealTimeAnalyser.h"
#include "support/AllocationGuard.h"
#include "support/EbuSignals.h"
#include "support/TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using orvale::RealTimeAnalyser;
using vantor::test::SegmentedSine;

namespace
{
struct Blocks
{
    Blocks (int channels, int frames, float value = 0.1f)
        : buffer (channels, frames)
    {
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, frames);
    }

    const float* const* pointers() const { return buffer.getArrayOfReadPointers(); }
    juce::AudioBuffer<float> buffer;
};
} // namespace

TEST (RealTimeAnalyser, UnpreparedQueueRefusesAndShutdownSkips)
{
    RealTimeAnalyser a;
    Blocks b (2, 64);
    EXPECT_EQ (a.pushAudio (b.pointers(), 2, 64, 120.0), RealTimeAnalyser::refused);
    EXPECT_EQ (a.getOverflowCount(), 1u);
    EXPECT_EQ (a.pushAudio (nullptr, 2, 64, 120.0), RealTimeAnalyser::skipped);
    EXPECT_EQ (a.pushAudio (b.pointers(), 2, 0, 120.0), RealTimeAnalyser::skipped);

    a.shutdown();
    EXPECT_EQ (a.pushAudio (b.pointers(), 2, 64, 120.0), RealTimeAnalyser::skipped);
    EXPECT_EQ (a.getOverflowCount(), 1u);
}

TEST (RealTimeAnalyser, TwoRequestsMakeOneReset)
{
    RealTimeAnalyser a;
    a.requestReset();
    a.requestReset();
    EXPECT_TRUE (a.processPendingReset());
    EXPECT_FALSE (a.processPendingReset());
    a.requestReset();
    EXPECT_TRUE (a.processPendingReset());
}

TEST (RealTimeAnalyser, WorkerPublishesReadouts)
{
    const int actorsBefore = orvale::diagnostics::BackgroundRegistry::get().getActiveActorCount();
    RealTimeAnalyser a;
    a.prepare (48000.0, 512, 2);
    EXPECT_TRUE (a.isWorkerRunning());
    EXPECT_EQ (orvale::diagnostics::BackgroundRegistry::get().getActiveActorCount(), actorsBefore + 1);
    EXPECT_EQ (a.getSnapshot().lufsMomentary.load(), -70.0f);

    // Longer than the short-term window, which reads nothing until it is full.
    SegmentedSine signal (48000.0, { { -23.0, 3.5 } });
    juce::AudioBuffer<float> block;

    while (signal.fill (block, 512) > 0)
    {
        ASSERT_EQ (a.pushAudio (block.getArrayOfReadPointers(), 2, block.getNumSamples(), 128.0), RealTimeAnalyser::queued);
        juce::Thread::sleep (1);
    }

    EXPECT_TRUE (vantor::test::waitUntil ([&] { return std::abs (a.getSnapshot().lufsShortTerm.load() + 23.0f) < 2.0f; }));
    EXPECT_TRUE (vantor::test::waitUntil ([&] { return std::abs (a.getSnapshot().lufsMomentary.load() + 23.0f) < 0.1f; }));
    EXPECT_GT (a.getSnapshot().frameCounter.load(), 0u);
    EXPECT_EQ (a.getTempo(), 128.0);

    // The worker's own spectrum is kept current too.
    const auto& spectrumNow = a.getSnapshot().spectrum[(size_t) a.getSnapshot().spectrumIndex.load()];
    EXPECT_GT (*std::max_element (spectrumNow.begin(), spectrumNow.end()), 0.01f);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    a.shutdown();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
    EXPECT_FALSE (a.isWorkerRunning());
    EXPECT_EQ (orvale::diagnostics::BackgroundRegistry::get().getActiveActorCount(), actorsBefore);
}

TEST (RealTimeAnalyser, ResetFromAnotherThreadRestartsIntegration)
{
    RealTimeAnalyser a;
    a.prepare (48000.0, 512, 2);
    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        SegmentedSine loud (48000.0, { { -13.0, 60.0 } });
        juce::AudioBuffer<float> block;

        while (! done && loud.fill (block, 512) > 0)
        {
            a.pushAudio (block.getArrayOfReadPointers(), 2, block.getNumSamples(), 120.0);
            juce::Thread::sleep (2);
        }
    });

    ASSERT_TRUE (vantor::test::waitUntil ([&] { return a.getSnapshot().lufsIntegrated.load() > -14.0f; }));
    a.requestReset();
    // The reset puts the readouts back to -70, and integrated loudness reads
    // no value (-120) until 400 ms of the loud signal are in again: the
    // first state lasts only until the worker's next pass, so either counts.
    ASSERT_TRUE (vantor::test::waitUntil ([&] { return a.getSnapshot().frameCounter.load() == 0 || a.getSnapshot().lufsIntegrated.load() <= -70.0f; }, 2000));
    EXPECT_TRUE (vantor::test::waitUntil ([&] { return a.getSnapshot().lufsIntegrated.load() > -14.0f; }));

    done = true;
    audio.join();
    a.shutdown();
    EXPECT_EQ (a.getOverflowCount(), 0u);
}

TEST (RealTimeAnalyser, MonoHostReportsEqualChannels)
{
    RealTimeAnalyser a;
    a.prepare (48000.0, 512, 1);
    SegmentedSine signal (48000.0, { { -10.0, 1.0 } });
    juce::AudioBuffer<float> block;

    while (signal.fill (block, 512) > 0)
    {
        const float* mono[] = { block.getReadPointer (0) };
        a.pushAudio (mono, 1, block.getNumSamples(), 120.0);
    }

    ASSERT_TRUE (vantor::test::waitUntil ([&] { return a.getSnapshot().samplePeakLeftDbfs.load() > -11.0f; }));
    a.shutdown();
    EXPECT_EQ (a.getSnapshot().samplePeakLeftDbfs.load(), a.getSnapshot().samplePeakRightDbfs.load());
    EXPECT_EQ (a.getSnapshot().truePeakLeftDbtp.load(), a.getSnapshot().truePeakRightDbtp.load());
}

TEST (RealTimeAnalyser, PushDoesNotAllocate)
{
    RealTimeAnalyser a;
    a.prepare (48000.0, 512, 2);
    Blocks b (2, 512);
    a.pushAudio (b.pointers(), 2, 512, 120.0);

    {
        const vantor::test::AllocationGuard guard;

        for (int i = 0; i < 100; ++i)
            a.pushAudio (b.pointers(), 2, 512, 120.0);

        EXPECT_EQ (guard.getCount(), 0u);
    }

    a.shutdown();
}

// At 192 kHz one 2048-frame chunk per 16 ms pass is about half of what the
// audio brings; the worker must analyse everything queued at each pass or the
// FIFO overflows and the integration silently skips audio.
TEST (RealTimeAnalyser, KeepsUpAt192kHzPacedLikeAnAudioThread)
{
    constexpr double rate = 192000.0;
    constexpr int blockSize = 512;
    const std::vector<vantor::test::Segment> segments { { -26.0, 6.0 }, { -20.0, 8.0 }, { -26.0, 6.0 } };

    RealTimeAnalyser a;
    a.prepare (rate, blockSize, 2);

    SegmentedSine signal (rate, segments);
    juce::AudioBuffer<float> block;
    int refusedBlocks = 0, pushed = 0;
    const double start = juce::Time::getMillisecondCounterHiRes();
    const double blockMs = 1000.0 * blockSize / rate;

    while (signal.fill (block, blockSize) > 0)
    {
        if (a.pushAudio (block.getArrayOfReadPointers(), 2, block.getNumSamples(), 120.0) == RealTimeAnalyser::refused)
            ++refusedBlocks;

        ++pushed;

        // Real time: block k is due k block-durations after the start.
        const double due = start + pushed * blockMs;
        while (juce::Time::getMillisecondCounterHiRes() < due)
            juce::Thread::sleep (1);
    }

    // Let the last passes drain the queue.
    juce::Thread::sleep (300);
    a.shutdown();

    EXPECT_EQ (refusedBlocks, 0);
    EXPECT_EQ (a.getOverflowCount(), 0u);

    orvale::LevelAnalyser direct;
    direct.prepare (rate, 2048, 2);
    SegmentedSine same (rate, segments);

    while (same.fill (block, 2048) > 0)
        direct.analyse (block, 120.0);

    const float viaWorker = a.getLevelAnalyser().getLoudnessMeter().integrated;
    EXPECT_NEAR (viaWorker, direct.getLoudnessMeter().integrated, 0.05f);
    EXPECT_NEAR (a.getSnapshot().lufsIntegrated.load(), direct.getLoudnessMeter().integrated, 0.05f);
}

TEST (RealTimeAnalyser, ShutdownLeavesNoPushInFlightAndRefusesLaterPushes)
{
    // An audio thread pushing flat out while the analyser is prepared and shut
    // down again and again: when shutdown returns, nothing may still be
    // writing into the queue, and nothing may get in afterwards.
    for (int round = 0; round < 20; ++round)
    {
        RealTimeAnalyser a;
        a.prepare (48000.0, 64, 2);
        Blocks block (2, 64);
        std::atomic<bool> stop { false };
        std::atomic<int> queuedAfterShutdown { 0 };
        std::atomic<bool> shutDown { false };

        std::thread audio ([&]
        {
            while (! stop)
            {
                const bool after = shutDown.load();

                if (a.pushAudio (block.pointers(), 2, 64, 120.0) != RealTimeAnalyser::skipped && after)
                    queuedAfterShutdown.fetch_add (1);
            }
        });

        juce::Thread::sleep (5);
        a.shutdown();
        EXPECT_EQ (a.getPushesInFlight(), 0) << "round " << round;
        shutDown = true;
        juce::Thread::sleep (2);
        stop = true;
        audio.join();
        EXPECT_EQ (queuedAfterShutdown.load(), 0) << "round " << round;
    }
}

TEST (RealTimeAnalyser, PrepareWhileResetsAreRequestedKeepsTheCountsConsistent)
{
    // Resets asked for from another thread while the host prepares again: the
    // worker must be stopped before its reset bookkeeping is zeroed, or it
    // writes back a count from before the preparation and a later pass resets
    // a measurement nobody asked to reset.
    RealTimeAnalyser a;
    std::atomic<bool> stop { false };

    std::thread requester ([&]
    {
        while (! stop)
        {
            a.requestReset();
            std::this_thread::yield();
        }
    });

    for (int i = 0; i < 30; ++i)
    {
        a.prepare (48000.0, 512, 2);
        juce::Thread::sleep (3);
    }

    stop = true;
    requester.join();

    // No more requests: the worker settles, and a signal pushed now is
    // measured without being thrown away by a stale reset.
    a.prepare (48000.0, 512, 2);
    ASSERT_TRUE (vantor::test::waitUntil ([&] { return a.getSnapshot().frameCounter.load() > 2; }, 3000));

    // Ten whole periods of 1 kHz per block, so the blocks join seamlessly.
    juce::AudioBuffer<float> tone (2, 480);

    for (int i = 0; i < 480; ++i)
        for (int c = 0; c < 2; ++c)
            tone.setSample (c, i, 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * i / 48.0));

    for (int i = 0; i < 300; ++i)
    {
        a.pushAudio (tone.getArrayOfReadPointers(), 2, 480, 120.0);
        juce::Thread::sleep (1);
    }

    EXPECT_TRUE (vantor::test::waitUntil ([&] { return a.getSnapshot().loadReadouts().lufsIntegrated > -70.0f; }, 3000));
    a.shutdown();
}

namespace
{
/** Pushes the signal at speed times real time, as a paced host thread does. */
void pushPaced (RealTimeAnalyser& a, SegmentedSine& signal, double rate, double speed, double maxSeconds = 1.0e9)
{
    juce::AudioBuffer<float> block;
    const double start = juce::Time::getMillisecondCounterHiRes();
    const double blockMs = 1000.0 * 512 / rate / speed;
    int pushed = 0;

    while (pushed * 512 < maxSeconds * rate && signal.fill (block, 512) > 0)
    {
        a.pushAudio (block.getArrayOfReadPointers(), 2, block.getNumSamples(), 120.0);
        ++pushed;

        while (juce::Time::getMillisecondCounterHiRes() < start + pushed * blockMs)
            juce::Thread::sleep (1);
    }
}

/** Integrated loudness of the segments analysed directly, 2048 frames at a time. */
float integratedOf (const std::vector<vantor::test::Segment>& segments)
{
    orvale::LevelAnalyser direct;
    direct.prepare (48000.0, 2048, 2);
    SegmentedSine signal (48000.0, segments);
    juce::AudioBuffer<float> block;

    while (signal.fill (block, 2048) > 0)
        direct.analyse (block, 120.0);

    return direct.getLoudnessMeter().integrated;
}

bool spectrumShown (const RealTimeAnalyser& a)
{
    const auto& s = a.getSnapshot().spectrum[(size_t) a.getSnapshot().spectrumIndex.load()];
    return *std::max_element (s.begin(), s.end()) > 0.01f;
}
} // namespace

TEST (RealTimeAnalyser, UnwatchedItMeasuresEverythingInFewerPassesWithoutTheSpectrum)
{
    const std::vector<vantor::test::Segment> segments { { -26.0, 1.5 }, { -20.0, 1.5 } };
    const float expected = integratedOf (segments);
    std::uint64_t passes[2] {};

    for (const bool watched : { true, false })
    {
        RealTimeAnalyser a;
        a.setWatched (watched);
        a.prepare (48000.0, 512, 2);
        SegmentedSine signal (48000.0, segments);
        pushPaced (a, signal, 48000.0, 4.0);
        juce::Thread::sleep (300);
        passes[watched ? 1 : 0] = a.getSnapshot().frameCounter.load();
        a.shutdown();

        EXPECT_EQ (a.getOverflowCount(), 0u) << watched;
        EXPECT_NEAR (a.getSnapshot().lufsIntegrated.load(), expected, 0.05f) << watched;
        EXPECT_NEAR (a.getSnapshot().lufsMomentary.load(), -20.0f, 0.1f) << watched;
        EXPECT_EQ (spectrumShown (a), watched);
    }

    EXPECT_LT (passes[0] * 3, passes[1]);
}

TEST (RealTimeAnalyser, AViewOrARenderBringsTheUsualPassesBack)
{
    RealTimeAnalyser a;
    a.setWatched (false);
    a.prepare (48000.0, 512, 2);
    SegmentedSine signal (48000.0, { { -20.0, 10.0 } });

    // Passes while half a second of audio arrives in real time.
    const auto passesOverHalfASecond = [&]
    {
        const auto before = a.getSnapshot().frameCounter.load();
        pushPaced (a, signal, 48000.0, 1.0, 0.5);
        return a.getSnapshot().frameCounter.load() - before;
    };

    const auto unwatched = passesOverHalfASecond();
    EXPECT_LE (unwatched, 8u);
    EXPECT_FALSE (spectrumShown (a));

    a.setWatched (true);
    EXPECT_GE (passesOverHalfASecond(), 2 * unwatched + 4);
    EXPECT_TRUE (spectrumShown (a));

    // An offline render nobody watches: passes as usual, so that audio
    // arriving far faster than real time finds room in the queue.
    a.setWatched (false);
    a.setNonRealtime (true);
    EXPECT_GE (passesOverHalfASecond(), 2 * unwatched + 4);

    a.setNonRealtime (false);
    passesOverHalfASecond(); // the first pass may still be at the short interval
    EXPECT_LE (passesOverHalfASecond(), 8u);
    a.shutdown();
}

TEST (RealTimeAnalyser, AudioAfterAResetRequestCountsHoweverLateTheWorkerComes)
{
    // The host jumps back and the new passage starts loud. The worker may
    // carry out the reset a pass later (up to a tenth of a second and more
    // while nobody watches); the audio queued after the request belongs to
    // the new measurement all the same.
    const std::vector<vantor::test::Segment> after { { -10.0, 0.4 }, { -30.0, 2.0 } };
    const float expected = integratedOf (after);

    for (const bool watched : { true, false })
    {
        RealTimeAnalyser a;
        a.setWatched (watched);
        a.prepare (48000.0, 512, 2);
        SegmentedSine before (48000.0, { { -20.0, 1.0 } });
        pushPaced (a, before, 48000.0, 4.0);

        a.requestReset();
        SegmentedSine signal (48000.0, after);
        // Four times real time: under ThreadSanitizer, beside another test,
        // eight let the unwatched worker's queue overflow once in five runs,
        // and an overflow, not the reset, is then what the reading shows.
        pushPaced (a, signal, 48000.0, 4.0);
        ASSERT_TRUE (vantor::test::waitUntil ([&] { return ! a.isResetPending(); }));
        juce::Thread::sleep (300);
        a.shutdown();

        EXPECT_EQ (a.getOverflowCount(), 0u);
        EXPECT_NEAR (a.getSnapshot().lufsIntegrated.load(), expected, 0.05f) << watched;
    }
}
