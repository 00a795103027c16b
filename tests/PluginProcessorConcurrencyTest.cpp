#include "PluginProcessor.h"
#include "support/TestHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using orvale::ShutdownReason;
using vantor::test::FakePlayHead;

namespace
{
juce::AudioBuffer<float> noise (int samples, int seed)
{
    juce::Random rng (seed);
    juce::AudioBuffer<float> b (2, samples);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, rng.nextFloat() - 0.5f);

    return b;
}
} // namespace

TEST (PluginProcessorConcurrency, SpectrogramRunsAgainAfterAQualityChangeWhileDeactivated)
{
    OrvaleAudioProcessor p;
    p.setPlayConfigDetails (2, 2, 48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    p.releaseResources();
    p.setSpectrogramQuality (orvale::SpectrogramQuality::HQ);
    p.prepareToPlay (48000.0, 512);

    ASSERT_NE (p.getSpectrogramEngine(), nullptr);
    EXPECT_TRUE (p.getSpectrogramEngine()->isWorkerRunning());

    FakePlayHead head;
    head.set (2.0, true);
    p.setPlayHead (&head);
    juce::MidiBuffer midi;
    auto block = noise (512, 3);

    // 400 blocks, paced so that the worker's small queue never overflows.
    for (int i = 0; i < 400; ++i)
    {
        p.processBlock (block, midi);
        std::this_thread::sleep_for (std::chrono::microseconds (500));
    }

    EXPECT_TRUE (vantor::test::waitUntil ([&] { return p.getSpectrogramColumns()->getNumWaiting() > 0; }, 3000))
        << "running=" << p.getSpectrogramEngine()->isWorkerRunning() << " active=" << p.getSpectrogramEngine()->isActive();
    p.setPlayHead (nullptr);
}

TEST (PluginProcessorConcurrency, ShutdownThatCannotDrainKeepsTheEnginesForTheCallbackInside)
{
    // A play head that holds its callback inside processBlock until released,
    // beyond the 1500 ms the shutdown waits.
    struct StuckPlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            entered = true;

            while (! released)
                juce::Thread::sleep (1);

            PositionInfo info;
            info.setTimeInSeconds (2.0);
            info.setIsPlaying (true);
            return info;
        }

        mutable std::atomic<bool> entered { false };
        std::atomic<bool> released { false };
    };

    auto p = std::make_unique<OrvaleAudioProcessor>();
    p->prepareToPlay (48000.0, 512);
    StuckPlayHead head;
    p->setPlayHead (&head);

    std::thread audio ([&]
    {
        auto block = noise (512, 5);
        juce::MidiBuffer midi;
        p->processBlock (block, midi);
    });

    while (! head.entered)
        juce::Thread::yield();

    p->beginShutdown (ShutdownReason::HostUnload);

    EXPECT_EQ (p->getProcessBlocksInFlight(), 1);
    EXPECT_NE (p->getSpectrogramEngine(), nullptr);
    EXPECT_NE (p->getSpectrogramColumns(), nullptr);
    EXPECT_FALSE (p->getRealTimeAnalyser().isWorkerRunning());

    // The callback finishes on engines that still exist (AddressSanitizer
    // would see a use after free otherwise), then the host destroys us.
    head.released = true;
    audio.join();
    p->setPlayHead (nullptr);
    p.reset();
}

TEST (PluginProcessorConcurrency, StateResetsAndReadersBesideAPlayingAudioThread)
{
    // The message thread restores state, resets the loudness and reads every
    // exchange while the audio thread plays and the transport stops, jumps and
    // restarts. Under ThreadSanitizer this is the race detector's workload;
    // everywhere it checks that what the readers get is whole.
    OrvaleAudioProcessor p;
    p.setPlayConfigDetails (2, 2, 48000.0, 64);
    p.prepareToPlay (48000.0, 64);

    juce::MemoryBlock state;
    p.getStateInformation (state);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        FakePlayHead head;
        p.setPlayHead (&head);
        auto block = noise (64, 9);
        juce::MidiBuffer midi;
        double t = 1.0;

        for (int i = 0; ! stop; ++i)
        {
            // Play, stop now and then, jump back now and then.
            const bool playing = (i % 200) < 190;
            t = (i % 500 == 499) ? 1.0 : t + 64.0 / 48000.0;
            head.set (t, playing);
            p.processBlock (block, midi);
            blocks.fetch_add (1);
        }

        p.setPlayHead (nullptr);
    });

    int torn = 0;
    const auto end = juce::Time::getMillisecondCounter() + 600;

    for (int i = 0; juce::Time::getMillisecondCounter() < end; ++i)
    {
        orvale::UiSnapshot s;

        while (p.getUiSnapshotRing().pop (s))
            torn += s.sampleCounter == s.samplePosition ? 0 : 1;

        const auto t = p.getLatestTransportSnapshot();
        torn += t.timeSamples == -1 || t.timeSamples >= 0 ? 0 : 1;
        (void) p.getLiveMetrics().getLatest();
        (void) p.getLevelMetrics().getHistorySnapshot();

        if (i % 20 == 0)
            p.resetLoudnessIntegrators();

        if (i % 50 == 0)
            p.setStateInformation (state.getData(), (int) state.getSize());

        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    stop = true;
    audio.join();

    EXPECT_GT (blocks.load(), 100);
    EXPECT_EQ (torn, 0);
}
