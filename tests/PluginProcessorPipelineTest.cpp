// A block from the host through every engine and exchange of the processor.

#include "PluginProcessor.h"
#include "services/ReportExporter.h"
#include "support/AllocationGuard.h"
#include "support/EbuSignals.h"
#include "support/TestHost.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include <cmath>

using orvale::UiSnapshot;

namespace
{
using vantor::test::FakePlayHead;

struct Prepared
{
    explicit Prepared (double rate = 48000.0, int block = 512)
    {
        p.setPlayConfigDetails (2, 2, rate, block);
        p.prepareToPlay (rate, block);
        p.getRealTimeAnalyser().setWatched (true); // the tests read the readouts as an editor does
    }

    void process (juce::AudioBuffer<float>& b)
    {
        juce::MidiBuffer midi;
        p.processBlock (b, midi);
    }

    void processConstant (float value, int n = 512, int channels = 2)
    {
        juce::AudioBuffer<float> b (channels, n);
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (b.getWritePointer (c), value, n);
        process (b);
    }

    /** The newest record, with the peaks of every drained record folded in,
        as the editor hands a tick's records to the rack. */
    UiSnapshot drainNewest()
    {
        UiSnapshot s, newest;
        bool any = false;

        while (p.getUiSnapshotRing().pop (s))
        {
            if (std::exchange (any, true))
                s.metering.foldEarlierPeaks (newest.metering);

            newest = s;
        }

        return newest;
    }

    OrvaleAudioProcessor p;
};
} // namespace

TEST (ProcessorPipeline, LoudnessArrivesInUiSnapshotsWithoutHostTime)
{
    Prepared host;
    vantor::test::SegmentedSine signal (48000.0, { { -23.0, 20.5 } });
    juce::AudioBuffer<float> block;
    const double start = juce::Time::getMillisecondCounterHiRes();
    int blocks = 0;

    // Four times real time: the worker keeps up, as a paced host would let it.
    while (signal.fill (block, 512) > 0)
    {
        host.process (block);
        ++blocks;
        const double due = start + blocks * (1000.0 * 512 / 48000.0) / 4.0;
        while (juce::Time::getMillisecondCounterHiRes() < due)
            juce::Thread::sleep (1);
    }

    juce::Thread::sleep (100);
    vantor::test::SegmentedSine tail (48000.0, { { -23.0, 0.05 } });
    tail.fill (block, 512);
    host.process (block);

    const auto ui = host.drainNewest();
    EXPECT_NEAR (ui.metering.lufsMomentary, -23.0f, 0.1f);
    EXPECT_NEAR (ui.metering.lufsShortTerm, -23.0f, 0.1f);
    EXPECT_NEAR (ui.metering.lufsIntegrated, -23.0f, 0.1f);
    EXPECT_NEAR (ui.metering.samplePeakLeftDbfs, -23.0f, 0.05f);
    EXPECT_NEAR (ui.metering.samplePeakRightDbfs, -23.0f, 0.05f);
    EXPECT_NEAR (ui.metering.correlation, 1.0f, 1e-3f);
    EXPECT_GT (ui.frameIndex, 0);
    EXPECT_EQ (ui.sampleRate, 48000.0);
    EXPECT_EQ (ui.blockSize, 512);
    EXPECT_EQ (host.p.getRealtimeMonitoring().analysisQueueOverflows.load(), 0u);
    EXPECT_GT (host.p.getRealtimeMonitoring().callbacks.load(), 1000u);
}

TEST (ProcessorPipeline, HostStopLoopAndRestart)
{
    Prepared host;
    FakePlayHead head;
    host.p.setPlayHead (&head);

    // Playing from 10 s.
    for (int i = 0; i < 20; ++i)
    {
        head.set (10.0 + i * 512 / 48000.0, true);
        host.processConstant (0.1f);
    }

    EXPECT_EQ (host.p.getSamplesSinceTransportReset(), 20 * 512);
    const int resetsBefore = host.p.getRealTimeAnalyser().getResetRequestCount();

    // The host stops and returns to where it started: one full reset, not one
    // per stopped block (and not a second one for the jump to 10 s).
    head.set (10.0, false);
    host.processConstant (0.1f);
    EXPECT_EQ (host.p.getSamplesSinceTransportReset(), 0);
    EXPECT_EQ (host.p.getAudioRing().getAvailable(), 0u);
    EXPECT_EQ (host.p.getRealTimeAnalyser().getResetRequestCount(), resetsBefore + 1);

    host.processConstant (0.1f);
    EXPECT_EQ (host.p.getSamplesSinceTransportReset(), 512);

    // Restarting from 10 s does not reset.
    head.set (10.0, true);
    host.processConstant (0.1f);
    head.set (10.0 + 512 / 48000.0, true);
    host.processConstant (0.1f);
    EXPECT_EQ (host.p.getSamplesSinceTransportReset(), 3 * 512);
    EXPECT_EQ (host.p.getRealTimeAnalyser().getResetRequestCount(), resetsBefore + 1);

    // Looping back from 20 s to 5 s resets the analysis but keeps the ring and counter.
    head.set (20.0, true);
    host.processConstant (0.1f);
    const auto ringBefore = host.p.getAudioRing().getAvailable();
    head.set (5.0, true);
    host.processConstant (0.1f);
    EXPECT_EQ (host.p.getRealTimeAnalyser().getResetRequestCount(), resetsBefore + 2);
    EXPECT_EQ (host.p.getAudioRing().getAvailable(), ringBefore + 512);
    EXPECT_EQ (host.p.getSamplesSinceTransportReset(), 5 * 512);

    host.p.setPlayHead (nullptr);
}

TEST (ProcessorPipeline, PositionRulesNeedTimeFromTheHost)
{
    struct Case { const char* name; bool seconds, samples; int64_t samplePos; bool resetsEveryBlock; };

    for (auto c : { Case { "stopped at 0 s, reporting seconds", true, false, 0, true },
                    Case { "stopped at sample 0", false, true, 0, true },
                    Case { "samples only, at 2 s", false, true, 96000, false },
                    Case { "tempo only, no time", false, false, 0, false } })
    {
        Prepared host;
        FakePlayHead head;
        juce::AudioPlayHead::PositionInfo info;
        info.setBpm (100.0);
        if (c.seconds)
            info.setTimeInSeconds (0.0);
        if (c.samples)
            info.setTimeInSamples (c.samplePos);
        head.position = info;
        host.p.setPlayHead (&head);

        for (int i = 0; i < 5; ++i)
            host.processConstant (0.1f);

        EXPECT_EQ (host.p.getSamplesSinceTransportReset(), c.resetsEveryBlock ? 0 : 5 * 512) << c.name;
        host.p.setPlayHead (nullptr);
    }

    // No play head at all (a live-input host) keeps integrating too.
    Prepared live;
    for (int i = 0; i < 5; ++i)
        live.processConstant (0.1f);
    EXPECT_EQ (live.p.getSamplesSinceTransportReset(), 5 * 512);
    EXPECT_EQ (live.p.getRealTimeAnalyser().getResetRequestCount(), 0);
}

TEST (ProcessorPipeline, WaveColourClipAndBandRules)
{
    struct Case { float value; bool clipped; float ratio; };

    for (auto c : { Case { 1.0f, true, 1.0f }, Case { -1.0f, true, 1.0f }, Case { 0.9999f, false, 0.0f } })
    {
        Prepared host;
        host.processConstant (c.value);
        orvale::WaveColourSample w;
        ASSERT_TRUE (host.p.getBandFifo().pop (w));
        EXPECT_EQ (w.clipped, c.clipped) << c.value;
        EXPECT_EQ (w.clipRatio, c.ratio) << c.value;
        EXPECT_EQ (w.numSamples, 512);
    }

    // A full-scale square wave: clamped low level, every sample clipped.
    Prepared host;
    juce::AudioBuffer<float> square (2, 512);
    for (int i = 0; i < 512; ++i)
        for (int ch = 0; ch < 2; ++ch)
            square.setSample (ch, i, ((i / 64) % 2) ? 1.0f : -1.0f);
    host.process (square);

    orvale::WaveColourSample w;
    ASSERT_TRUE (host.p.getBandFifo().pop (w));
    EXPECT_LE (w.low, 1.0f);
    EXPECT_GT (w.low, 0.5f);
    EXPECT_EQ (w.clipRatio, 1.0f);
    EXPECT_EQ (w.largest, std::max ({ w.low, w.mid, w.high }));

    orvale::EnvelopePoint e;
    ASSERT_TRUE (host.p.getLevelFifo().pop (e));
    EXPECT_EQ (e.peakLeft, 1.0f);
    EXPECT_EQ (e.peakMid, 1.0f);
    EXPECT_EQ (e.peakSide, 0.0f);
}

TEST (ProcessorPipeline, TapAndSpectrumReceiveTheBlock)
{
    Prepared host;
    host.processConstant (0.25f, 3);
    EXPECT_EQ (host.p.getStereoTap().getWriteIndex(), 2);
    EXPECT_EQ (host.p.getSpectrumAnalyser().getNumQueued(), 3);

    host.processConstant (0.25f, 512);
    EXPECT_EQ (host.p.getStereoTap().getWriteIndex(), 2 + 256);

    // A mono block: the tap receives (L, L) and mid equals L.
    juce::AudioBuffer<float> mono (1, 4);
    for (int i = 0; i < 4; ++i)
        mono.setSample (0, i, 0.5f);
    host.process (mono);
    EXPECT_EQ (host.p.getStereoTap().sampleAt (host.p.getStereoTap().getWriteIndex() - 1).right, 0.5f);

    orvale::EnvelopePoint e;
    while (host.p.getLevelFifo().pop (e)) {}
    EXPECT_EQ (e.peakMid, 0.5f);
    EXPECT_EQ (e.peakSide, 0.0f);
}

TEST (ProcessorPipeline, EmptyBlocksPublishNothing)
{
    Prepared host;
    juce::AudioBuffer<float> empty (2, 0);
    host.process (empty);
    juce::AudioBuffer<float> noChannels (0, 64);
    host.process (noChannels);

    EXPECT_EQ (host.p.getUiSnapshotRing().getWriteCounter(), 0u);
    EXPECT_EQ (host.p.getLevelFifo().getNumReady(), 0);
    EXPECT_EQ (host.p.getRealtimeMonitoring().callbacks.load(), 1u); // only the 64-sample call is timed
}

TEST (ProcessorPipeline, PreparationDefaultsAndRingSizes)
{
    OrvaleAudioProcessor p;
    p.prepareToPlay (0.0, 0);
    EXPECT_EQ (p.getPreparedSampleRate(), 44100.0);
    EXPECT_EQ (p.getPreparedBlockSize(), 512);
    EXPECT_EQ (p.getAudioRing().getCapacity(), 16777216u);
    ASSERT_NE (p.getSpectrogramEngine(), nullptr);
    ASSERT_NE (p.getSpectrogramColumns(), nullptr);
    EXPECT_EQ (p.getSpectrogramColumns()->getRows(), 1024);

    auto* engine = p.getSpectrogramEngine();
    p.prepareToPlay (0.0, 0); // nothing rebuilt
    EXPECT_EQ (p.getSpectrogramEngine(), engine);

    OrvaleAudioProcessor low;
    low.prepareToPlay (8000.0, 64);
    EXPECT_EQ (low.getAudioRing().getCapacity(), 8388608u);
}

TEST (ProcessorPipeline, SpectrogramQualityLivesInTheStateTree)
{
    OrvaleAudioProcessor p;
    EXPECT_EQ (p.getValueTreeState().state.getChildWithName ("spectrogram").getProperty ("quality").toString(), "standard");

    p.getValueTreeState().state.getChildWithName ("spectrogram").setProperty ("quality", "  HQ ", nullptr);
    EXPECT_EQ (p.getSpectrogramQuality(), orvale::SpectrogramQuality::HQ);

    p.prepareToPlay (48000.0, 512);
    p.setSpectrogramQuality (orvale::SpectrogramQuality::HQ);
    EXPECT_EQ (p.getSpectrogramEngine()->getQuality(), orvale::SpectrogramQuality::HQ);
    EXPECT_EQ (p.getSpectrogramEngine()->getHop(), 256);
}

TEST (ProcessorPipeline, RestoredStateLosesLegacySwitchesAndKeepsQuality)
{
    OrvaleAudioProcessor a;
    a.getValueTreeState().state.setProperty ("spectrogramEnabled", true, nullptr);
    juce::ValueTree legacy ("PARAM");
    legacy.setProperty ("id", "spectrogramEnabled", nullptr);
    a.getValueTreeState().state.appendChild (legacy, nullptr);
    juce::ValueTree nested ("GROUP");
    juce::ValueTree deep ("PARAM");
    deep.setProperty ("id", "spectrogramEnabled", nullptr);
    nested.appendChild (deep, nullptr);
    a.getValueTreeState().state.appendChild (nested, nullptr);
    a.getValueTreeState().state.getChildWithName ("spectrogram").setProperty ("quality", "hq", nullptr);

    juce::MemoryBlock chunk;
    a.getStateInformation (chunk);

    OrvaleAudioProcessor b;
    b.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_FALSE (b.getValueTreeState().state.hasProperty ("spectrogramEnabled"));
    EXPECT_FALSE (b.getValueTreeState().state.getChildWithProperty ("id", "spectrogramEnabled").isValid());
    EXPECT_EQ (b.getValueTreeState().state.getChildWithName ("GROUP").getNumChildren(), 0);
    EXPECT_EQ (b.getSpectrogramQuality(), orvale::SpectrogramQuality::HQ);
    EXPECT_EQ (b.getRealTimeAnalyser().getResetRequestCount(), 1);
}

TEST (ProcessorPipeline, ShutdownStopsEveryWorker)
{
    const int before = orvale::diagnostics::BackgroundRegistry::get().getActiveActorCount();
    {
        Prepared host;
        EXPECT_EQ (orvale::diagnostics::BackgroundRegistry::get().getActiveActorCount(), before + 2);
        host.processConstant (0.1f);
        host.p.beginShutdown (orvale::ShutdownReason::HostUnload);
        EXPECT_EQ (orvale::diagnostics::BackgroundRegistry::get().getActiveActorCount(), before);
        EXPECT_EQ (host.p.getSpectrogramEngine(), nullptr);
        EXPECT_FALSE (host.p.getRealTimeAnalyser().isWorkerRunning());

        // Blocks after the shutdown pass through untouched and unmeasured.
        const auto written = host.p.getUiSnapshotRing().getWriteCounter();
        host.processConstant (0.3f);
        EXPECT_EQ (host.p.getUiSnapshotRing().getWriteCounter(), written);
    }
    EXPECT_EQ (orvale::diagnostics::BackgroundRegistry::get().getActiveActorCount(), before);
}

TEST (RealtimeMonitoring, CountsOverrunsAgainstTheBudget)
{
    orvale::RealtimeMonitoring m;
    const auto tps = juce::Time::getHighResolutionTicksPerSecond();
    const auto now = juce::Time::getHighResolutionTicks();

    // 512 samples at 48 kHz is a 10.67 ms budget.
    m.recordCallbackFromStart (now - tps / 50, 512, 48000.0, 3);        // 20 ms: overrun
    m.recordCallbackFromStart (now - tps * 9 / 1000, 512, 48000.0, 7);  // 9 ms: near overrun
    m.recordCallbackFromStart (now - tps / 1000, 512, 48000.0, 1);      // 1 ms: fine
    m.recordCallbackFromStart (now, 0, 48000.0, 0);                     // no budget

    EXPECT_EQ (m.callbacks.load(), 4u);
    EXPECT_EQ (m.overruns.load(), 1u);
    EXPECT_EQ (m.nearOverruns.load(), 1u);
    EXPECT_EQ (m.largestUiBacklog.load(), 7u);
    EXPECT_NEAR ((double) m.largestBudgetNs.load(), 1.0e9 * 512 / 48000.0, 1.0);
    EXPECT_GE (m.longestCallbackNs.load(), 20000000u);
}

namespace
{
/** Plays a programme through the host at eight times real time (the worker
    keeps up, as it does behind a paced host), with the transport running
    from startSeconds when a play head is given. */
void playPaced (Prepared& host, vantor::test::SegmentedSine& signal, FakePlayHead* head = nullptr, double startSeconds = 0.0)
{
    juce::AudioBuffer<float> block;
    const double start = juce::Time::getMillisecondCounterHiRes();
    int blocks = 0;
    double t = startSeconds;

    while (true)
    {
        if (head != nullptr)
            head->set (t, true);

        const int n = signal.fill (block, 512);

        if (n == 0)
            break;

        host.process (block);
        t += n / 48000.0;
        ++blocks;
        const double due = start + blocks * (1000.0 * 512 / 48000.0) / 8.0;

        while (juce::Time::getMillisecondCounterHiRes() < due)
            juce::Thread::sleep (1);
    }

    // The worker's last pass, then one block to publish it.
    juce::Thread::sleep (60);
    vantor::test::SegmentedSine tail (48000.0, { { -120.0, 0.005 } });
    tail.fill (block, 256);
    block.clear();

    if (head != nullptr)
        head->set (t, true);

    host.process (block);
}
} // namespace

TEST (ProcessorPipeline, ResetWhilePlayingMeasuresOnlyWhatFollows)
{
    Prepared host;
    host.p.setResetOnTransport (true);
    vantor::test::SegmentedSine quiet (48000.0, { { -30.0, 20.0 } }), loud (48000.0, { { -20.0, 20.0 } });

    playPaced (host, quiet);
    auto ui = host.drainNewest();
    ASSERT_NEAR (ui.metering.lufsIntegrated, -30.0f, 0.1f);
    const float quietPeak = ui.metering.truePeakProgrammeDbtp;
    ASSERT_GT (quietPeak, -40.0f);

    host.p.resetLoudnessIntegrators();

    // Until the worker has carried the reset out, the readouts say "no
    // reading": neither the old -30 nor the reset's -70.
    host.processConstant (0.0f, 64);
    ui = host.drainNewest();
    EXPECT_LE (ui.metering.lufsIntegrated, -119.9f);
    EXPECT_LE (ui.metering.lufsMomentary, -119.9f);
    EXPECT_LE (ui.metering.truePeakProgrammeDbtp, -119.9f);

    playPaced (host, loud);
    ui = host.drainNewest();
    EXPECT_NEAR (ui.metering.lufsIntegrated, -20.0f, 0.1f); // -22.6 had the quiet part stayed in
    EXPECT_NEAR (ui.metering.truePeakProgrammeDbtp, quietPeak + 10.0f, 0.2f);

    // The history keeps both parts and marks the reset between them, where
    // the running integrated loudness starts again.
    const auto& history = host.p.getLoudnessHistory();
    int resets = 0;
    std::int64_t resetAt = -1;

    for (std::int64_t i = 0; i < history.size(); ++i)
    {
        orvale::LoudnessHistory::Point p;

        if (history.read (i, p) && p.has (orvale::LoudnessHistory::resetMark))
        {
            ++resets;
            resetAt = i;
        }
    }

    EXPECT_EQ (resets, 1);
    EXPECT_NEAR ((double) resetAt, 200.0, 3.0);
    orvale::LoudnessHistory::Point before, after;
    ASSERT_TRUE (history.read (resetAt - 5, before) && history.read (history.size() - 1, after));
    EXPECT_NEAR (before.values[orvale::LoudnessHistory::integrated], -30.0f, 0.2f);
    EXPECT_NEAR (after.values[orvale::LoudnessHistory::integrated], -20.0f, 0.2f);
}

TEST (ProcessorPipeline, TransportRestartsLoudnessOnlyWhenAskedTo)
{
    // Ten seconds at -30 LUFS, a stop, then ten at -20 from the same place:
    // measured as a whole the two gate to -22.6 LUFS.
    struct Case { bool resetOnTransport; float integrated; };

    for (auto c : { Case { true, -20.0f }, Case { false, -22.6f } })
    {
        Prepared host;
        FakePlayHead head;
        host.p.setPlayHead (&head);
        host.p.setResetOnTransport (c.resetOnTransport);
        vantor::test::SegmentedSine first (48000.0, { { -30.0, 10.0 } }), second (48000.0, { { -20.0, 10.0 } });

        playPaced (host, first, &head, 10.0);

        for (int i = 0; i < 10; ++i)
        {
            head.set (20.0, false);
            host.processConstant (0.0f);
        }

        playPaced (host, second, &head, 10.0);
        EXPECT_NEAR (host.drainNewest().metering.lufsIntegrated, c.integrated, 0.15f) << c.resetOnTransport;
        host.p.setPlayHead (nullptr);
    }
}

TEST (ProcessorPipeline, TheStandaloneMetersItsInputAndPlaysNothing)
{
    // What the Standalone wrapper creates, and what a plug-in host creates.
    for (auto type : { juce::AudioProcessor::wrapperType_Standalone, juce::AudioProcessor::wrapperType_VST3 })
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
        Prepared host;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        ASSERT_EQ (host.p.wrapperType, type);

        juce::AudioBuffer<float> block (2, 512);
        bool outputsSilent = true;
        vantor::test::SegmentedSine signal (48000.0, { { -14.0, 1.0 } });

        while (signal.fill (block, 512) > 0)
        {
            host.process (block);
            outputsSilent = outputsSilent && block.getMagnitude (0, 512) == 0.0f;
        }

        EXPECT_EQ (outputsSilent, type == juce::AudioProcessor::wrapperType_Standalone) << (int) type;

        // The block was measured all the same: its peak reached the meters.
        juce::Thread::sleep (60);
        host.processConstant (0.0f, 64);
        EXPECT_NEAR (host.drainNewest().metering.samplePeakDbfs, -14.0f, 0.1f) << (int) type;
    }
}

namespace
{
/** Plays signal through the host no faster than `speed` times real time,
    and never more than a second ahead of the analysis worker (its queue
    holds two), calling onBlock after every block with the seconds played. */
void playAtMost (Prepared& host, vantor::test::SegmentedSine& signal, double speed, const std::function<void (double)>& onBlock,
                 FakePlayHead* head = nullptr, double headStart = 0.0)
{
    juce::AudioBuffer<float> block;
    const double start = juce::Time::getMillisecondCounterHiRes();
    const auto& history = host.p.getLoudnessHistory();
    const auto pointsBefore = history.size();
    double played = 0.0;

    while (true)
    {
        if (head != nullptr)
            head->set (headStart + played, true);

        const int n = signal.fill (block, 512);

        if (n == 0)
            break;

        host.process (block);
        played += n / 48000.0;
        onBlock (played);
        const double due = start + played * 1000.0 / speed;

        while (juce::Time::getMillisecondCounterHiRes() < due
               || (double) (history.size() - pointsBefore) < (played - 1.0) * 10.0)
            juce::Thread::sleep (1);
    }
}

std::vector<juce::StringArray> csvRows (const juce::String& csv)
{
    std::vector<juce::StringArray> rows;

    for (const auto& line : juce::StringArray::fromLines (csv.trimEnd()))
        rows.push_back (juce::StringArray::fromTokens (line, ",", {}));

    return rows;
}
} // namespace

TEST (ProcessorPipeline, TenMinutesAtSixteenTimesRealTimeGiveSixThousandPointsThatMatchTheLiveReadings)
{
    Prepared host;
    std::vector<vantor::test::Segment> segments;

    for (double level : { -30.0, -18.0, -24.0, -14.0, -26.0, -20.0, -32.0, -16.0, -22.0, -19.0 })
        segments.push_back ({ level, 60.0 });

    vantor::test::SegmentedSine programme (48000.0, segments);

    // The readings a user saw, each at the moment of audio it was shown at,
    // in the steady middle of every minute.
    struct Seen { double seconds; float momentary, shortTerm, integrated; };
    std::vector<Seen> seen;
    double lastLook = 0.0;

    playAtMost (host, programme, 16.0, [&] (double played)
    {
        if (played - lastLook < 2.0)
            return;

        lastLook = played;
        const auto ui = host.drainNewest();
        const double t = (double) ui.samplePosition / 48000.0;
        const double intoMinute = std::fmod (t, 60.0);

        if (ui.samplePosition > 0 && intoMinute > 10.0 && intoMinute < 55.0)
            seen.push_back ({ t, ui.metering.lufsMomentary, ui.metering.lufsShortTerm, ui.metering.lufsIntegrated });
    });

    const auto& history = host.p.getLoudnessHistory();
    ASSERT_TRUE (vantor::test::waitUntil ([&] { return history.size() >= 6000; }, 20000));
    juce::Thread::sleep (100);
    EXPECT_EQ (history.size(), 6000);
    EXPECT_EQ (host.p.getRealtimeMonitoring().analysisQueueOverflows.load(), 0u);

    const auto rows = csvRows (orvale::ReportExporter::historyCsv (history));
    ASSERT_EQ (rows.size(), 6001u);
    EXPECT_EQ (rows[1][0], "0.1");
    EXPECT_EQ (rows[6000][0], "600.0");

    ASSERT_GT (seen.size(), 150u);

    for (const auto& s : seen)
    {
        // The point that ends at or just before the moment shown.
        const auto& row = rows[(size_t) std::floor (s.seconds * 10.0)];
        SCOPED_TRACE ("at " + juce::String (s.seconds, 2) + " s: " + row.joinIntoString (","));
        EXPECT_EQ (row[7], "1");
        EXPECT_NEAR (row[1].getFloatValue(), s.momentary, 0.1f);
        EXPECT_NEAR (row[2].getFloatValue(), s.shortTerm, 0.1f);
        EXPECT_NEAR (row[3].getFloatValue(), s.integrated, 0.1f);
    }
}

TEST (ProcessorPipeline, ATransportStopLeavesAGapAndAMarkAndAJumpAMark)
{
    Prepared host;
    FakePlayHead head;
    host.p.setPlayHead (&head);
    host.p.setResetOnTransport (false);
    const auto& history = host.p.getLoudnessHistory();

    vantor::test::SegmentedSine first (48000.0, { { -20.0, 10.0 } });
    playAtMost (host, first, 8.0, [] (double) {}, &head, 0.0);

    // Five seconds stopped: the host goes on calling with silence.
    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();

    const double stopStart = juce::Time::getMillisecondCounterHiRes();

    for (int i = 0; i < (int) std::lround (5.0 * 48000.0 / 512.0); ++i)
    {
        head.set (10.0, false);
        host.process (silence);

        while (juce::Time::getMillisecondCounterHiRes() < stopStart + (i + 1) * (1000.0 * 512.0 / 48000.0) / 8.0)
            juce::Thread::sleep (1);
    }

    // Playing again from where it stopped, then a jump back to the start.
    vantor::test::SegmentedSine second (48000.0, { { -20.0, 5.0 } }), third (48000.0, { { -20.0, 5.0 } });
    playAtMost (host, second, 8.0, [] (double) {}, &head, 10.0);
    playAtMost (host, third, 8.0, [] (double) {}, &head, 0.0);
    ASSERT_TRUE (vantor::test::waitUntil ([&] { return history.size() >= 249; }, 10000));
    host.p.setPlayHead (nullptr);

    std::vector<orvale::LoudnessHistory::Point> points ((size_t) history.size());

    for (size_t i = 0; i < points.size(); ++i)
        ASSERT_TRUE (history.read ((std::int64_t) i, points[i]));

    auto firstWith = [&] (std::uint8_t flag, size_t from)
    {
        for (size_t i = from; i < points.size(); ++i)
            if ((points[i].flags & flag) != 0)
                return (int) i;

        return -1;
    };

    // The stop is marked where the audio stopped, give or take the worker's
    // lag behind the host; nothing was measured while it stood.
    const int stop = firstWith (orvale::LoudnessHistory::stopMark, 0);
    EXPECT_NEAR (stop, 100, 4);

    for (int i = 0; i < 95; ++i)
        EXPECT_TRUE (points[(size_t) i].isMeasured()) << i;

    for (int i = 106; i < 145; ++i)
        EXPECT_FALSE (points[(size_t) i].isMeasured()) << i;

    for (int i = 155; i < 195; ++i)
        EXPECT_TRUE (points[(size_t) i].isMeasured()) << i;

    // The jump back is marked where it happened, about 20 s in.
    EXPECT_NEAR (firstWith (orvale::LoudnessHistory::jumpMark, 0), 200, 4);
    EXPECT_EQ (firstWith (orvale::LoudnessHistory::stopMark, (size_t) stop + 1), -1);
}
