/*
 * Tests OrvaleAudioProcessor through the calls a host makes: bus layout checks, prepareToPlay
 * clamping, processBlock pass-through, transport snapshots built from a play head, shutdown
 * ordering, state chunk save and restore, and editor creation. Helpers in the anonymous namespace
 * build one-bus layouts, repeatable noise buffers and an editor owner that behaves like a host
 * wrapper. Audio-thread rules are checked with AllocationGuard and LockCountGuard, whose counts
 * must read zero across the guarded calls, and each guard is created only after a warm-up block.
 * Every test that sets a play head clears it with setPlayHead(nullptr) before the local head goes
 * out of scope.
 */
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "core/DebugLog.h"
#include "support/AllocationGuard.h"
#include "support/LockCountGuard.h"
#include "support/Screenshots.h"
#include "support/TestHost.h"

#include <gtest/gtest.h>

#include <thread>

using orvale::ShutdownReason;

namespace
{
using Set = juce::AudioChannelSet;

// Builds a layout with exactly one input bus and one output bus, so each case in
// AcceptsOnlyStereoInAndOut varies only the channel sets of those two buses.
juce::AudioProcessor::BusesLayout layout (const Set& in, const Set& out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}

using vantor::test::FakePlayHead;

/** Owns an editor the way a host wrapper does: tells the processor first. */
struct HostedEditor
{
    explicit HostedEditor (juce::AudioProcessor& p) : processor (p), editor (p.createEditorIfNeeded()) {}
    // The destructor body runs before the unique_ptr member is destroyed, so editorBeingDeleted is
    // told while the editor still exists; a null editor skips the call.
    ~HostedEditor()
    {
        if (editor != nullptr)
            processor.editorBeingDeleted (editor.get());
    }

    juce::AudioProcessor& processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

// The same seed gives the same samples, so a test can rebuild identical input. nextFloat's [0, 1)
// range mapped through * 2 - 1 gives samples in [-1, 1). The channel count is taken as given, so
// one-channel buffers can be fed to a processor configured for stereo.
juce::AudioBuffer<float> noiseBlock (int channels, int samples, int seed)
{
    juce::Random rng (seed);
    juce::AudioBuffer<float> b (channels, samples);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, rng.nextFloat() * 2.0f - 1.0f);

    return b;
}
} // namespace

// Only stereo in and stereo out is accepted; mixed mono and stereo, disabled buses and 5.1 are all
// refused.
TEST (PluginProcessor, AcceptsOnlyStereoInAndOut)
{
    OrvaleAudioProcessor p;
    EXPECT_TRUE (p.isBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    EXPECT_FALSE (p.isBusesLayoutSupported (layout (Set::mono(), Set::mono())));
    EXPECT_FALSE (p.isBusesLayoutSupported (layout (Set::stereo(), Set::mono())));
    EXPECT_FALSE (p.isBusesLayoutSupported (layout (Set::mono(), Set::stereo())));
    EXPECT_FALSE (p.isBusesLayoutSupported (layout (Set::disabled(), Set::disabled())));
    EXPECT_FALSE (p.isBusesLayoutSupported (layout (Set::create5point1(), Set::create5point1())));
}

// The processor exposes no parameters and a single "Default" program, and its value-tree root is
// typed PARAMETERS, which the state tests below rely on.
TEST (PluginProcessor, HostFacingProperties)
{
    OrvaleAudioProcessor p;
    EXPECT_EQ (p.getName(), "Orvale");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_EQ (p.getParameters().size(), 0);
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (p.getValueTreeState().state.getType().toString(), "PARAMETERS");
}

// The second beginShutdown call, with a different reason, leaves HostUnload in place. The first
// call also suspends the processor and clears the UI session string set just before.
TEST (PluginProcessor, SecondShutdownKeepsTheFirstReason)
{
    OrvaleAudioProcessor p;
    p.setUiSessionState ("{\"layout\":1}");
    EXPECT_EQ (p.getUiSessionState(), "{\"layout\":1}");

    p.beginShutdown (ShutdownReason::HostUnload);
    p.beginShutdown (ShutdownReason::ProcessorDestroyed);

    EXPECT_TRUE (p.getShutdownController().isShuttingDown());
    EXPECT_EQ (p.getShutdownController().getReason(), ShutdownReason::HostUnload);
    EXPECT_TRUE (p.isSuspended());
    EXPECT_TRUE (p.getUiSessionState().isEmpty());
}

// With nothing in flight, a negative timeout must report drained (true) without waiting; the 50 ms
// bound leaves room for scheduler jitter.
TEST (PluginProcessor, DrainWaitWithNegativeTimeoutReturnsAtOnce)
{
    OrvaleAudioProcessor p;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (p.waitForProcessBlockDrain (-5));
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 50.0);
}

// The play head parks the audio thread inside processBlock for 200 ms. While it waits, the
// in-flight count is 1 and a zero-timeout drain reports false; beginShutdown must block until that
// call is done, so the count reads 0 as soon as it returns.
TEST (PluginProcessor, ShutdownWaitsForACallbackInFlight)
{
    OrvaleAudioProcessor p;
    p.prepareToPlay (48000.0, 512);

    // A play head that stalls inside processBlock stands in for a slow callback.
    struct SlowPlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            // entered is set before the sleep so the main thread knows processBlock is already
            // inside the callback when it checks the in-flight count.
            entered = true;
            juce::Thread::sleep (200);
            return {};
        }
        mutable std::atomic<bool> entered { false };
    } head;

    p.setPlayHead (&head);
    std::thread audio ([&]
    {
        auto block = noiseBlock (2, 512, 1);
        juce::MidiBuffer midi;
        p.processBlock (block, midi);
    });

    // Checking before the callback is entered could see a count of 0 simply because the thread has
    // not reached processBlock yet.
    while (! head.entered)
        juce::Thread::yield();

    EXPECT_EQ (p.getProcessBlocksInFlight(), 1);
    EXPECT_FALSE (p.waitForProcessBlockDrain (0));

    p.beginShutdown (ShutdownReason::HostUnload);
    EXPECT_EQ (p.getProcessBlocksInFlight(), 0);
    audio.join();
    p.setPlayHead (nullptr);
}

// Sizes 1, 17, 512 and 4096 cover a single sample, an odd count, and blocks at and above the
// prepared 512. The copy is taken before processing because processBlock works in place, and the
// output must match it bit for bit.
TEST (PluginProcessor, PassesAudioThroughUnchanged)
{
    OrvaleAudioProcessor p;
    p.setPlayConfigDetails (2, 2, 48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;

    for (int n : { 1, 17, 512, 4096 })
    {
        auto block = noiseBlock (2, n, n);
        const auto original = block;
        p.processBlock (block, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (block.getSample (c, i), original.getSample (c, i)) << "n=" << n;
    }
}

TEST (PluginProcessor, TransportSnapshotAdvancesEveryBlock)
{
    OrvaleAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    FakePlayHead head;
    p.setPlayHead (&head);
    juce::MidiBuffer midi;
    auto block = noiseBlock (2, 256, 3);

    // Before any block the snapshot has version 0, carries the prepared rate, and uses -1 for
    // timeSamples.
    EXPECT_EQ (p.getTransportSnapshotVersion(), 0u);
    const auto initial = p.getLatestTransportSnapshot();
    EXPECT_FALSE (initial.hasHostPosition);
    EXPECT_EQ (initial.sampleRate, 48000.0);
    EXPECT_EQ (initial.timeSamples, -1);

    // No position from the host: the version still advances, the beat is
    // derived from the stored position and tempo.
    p.processBlock (block, midi);
    // With no host position the defaults are 120 BPM at beat 0, and the version counts blocks
    // processed, here 1.
    auto s = p.getLatestTransportSnapshot();
    EXPECT_EQ (s.version, 1u);
    EXPECT_FALSE (s.hasHostPosition);
    EXPECT_EQ (s.bpm, 120.0);
    EXPECT_EQ (s.ppqPosition, 0.0);

    // A host in 3/4 at 90 BPM, playing from 10 s.
    juce::AudioPlayHead::PositionInfo info;
    info.setBpm (90.0);
    info.setTimeInSeconds (10.0);
    info.setTimeInSamples (480000);
    info.setPpqPosition (15.0);
    info.setIsPlaying (true);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 3, 4 });
    head.position = info;
    p.processBlock (block, midi);

    // Each field the host supplied is copied into the snapshot, and the version is now 2.
    s = p.getLatestTransportSnapshot();
    EXPECT_EQ (s.version, 2u);
    EXPECT_TRUE (s.hasHostPosition);
    EXPECT_EQ (s.timeSeconds, 10.0);
    EXPECT_EQ (s.timeSamples, 480000);
    EXPECT_EQ (s.ppqPosition, 15.0);
    EXPECT_EQ (s.bpm, 90.0);
    EXPECT_TRUE (s.isPlaying);
    EXPECT_EQ (s.timeSignatureNumerator, 4);
    EXPECT_EQ (s.timeSignatureDenominator, 4);

    // The host goes quiet again: the stored tempo and position carry on.
    head.position = {};
    p.processBlock (block, midi);
    s = p.getLatestTransportSnapshot();
    EXPECT_EQ (s.version, 3u);
    EXPECT_FALSE (s.hasHostPosition);
    EXPECT_EQ (s.bpm, 90.0);
    // 10 s at 90 BPM gives 10 × 90 / 60 = 15 beats, computed from the stored seconds and tempo
    // because the host gave no ppq this block.
    EXPECT_DOUBLE_EQ (s.ppqPosition, 10.0 * 90.0 / 60.0);
    EXPECT_TRUE (s.isPlaying);

    p.setPlayHead (nullptr);
}

// The host gives only a sample position, 96000. On the next block, with no host position, the
// stored seconds are derived from that count: 96000 / 48000 Hz = 2.0 s.
TEST (PluginProcessor, HostReportingOnlySamplesMovesTheStoredPosition)
{
    OrvaleAudioProcessor p;
    p.setPlayConfigDetails (2, 2, 48000.0, 256);
    p.prepareToPlay (48000.0, 256);
    FakePlayHead head;
    p.setPlayHead (&head);
    juce::MidiBuffer midi;
    auto block = noiseBlock (2, 256, 4);

    juce::AudioPlayHead::PositionInfo info;
    info.setTimeInSamples (96000);
    head.position = info;
    p.processBlock (block, midi);

    head.position = {};
    p.processBlock (block, midi);
    EXPECT_DOUBLE_EQ (p.getLatestTransportSnapshot().timeSeconds, 2.0);
    p.setPlayHead (nullptr);
}

// Every combination of four rates, four block sizes and one or two channels gets a fresh
// processor. The buses are configured for two channels, so the one-channel case also passes a
// buffer narrower than the layout.
TEST (PluginProcessor, ProcessBlockDoesNotAllocate)
{
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (int n : { 1, 64, 512, 4096 })
        {
            for (int channels : { 1, 2 })
            {
                OrvaleAudioProcessor p;
                p.setPlayConfigDetails (2, 2, rate, n);
                p.prepareToPlay (rate, n);
                FakePlayHead head;
                juce::AudioPlayHead::PositionInfo info;
                info.setTimeInSeconds (3.0);
                info.setIsPlaying (true);
                head.position = info;
                p.setPlayHead (&head);

                auto block = noiseBlock (channels, n, 5);
                auto larger = noiseBlock (channels, n * 2, 6);
                juce::MidiBuffer midi;
                // This unguarded first call is a warm-up, so one-time work on the first block is
                // not counted.
                p.processBlock (block, midi);

                const vantor::test::AllocationGuard guard;
                p.processBlock (block, midi);
                // A buffer of 2n samples is larger than the prepared block size n and must still
                // be handled without allocating.
                p.processBlock (larger, midi);
                EXPECT_EQ (guard.getCount(), 0u) << rate << " Hz, " << n << " samples, " << channels << " ch";
                p.setPlayHead (nullptr);
            }
        }
    }
}

TEST (PluginProcessor, TransportResetsTakeNoLockOnTheAudioThread)
{
    OrvaleAudioProcessor p;
    p.setPlayConfigDetails (2, 2, 48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    FakePlayHead head;
    p.setPlayHead (&head);
    auto block = noiseBlock (2, 512, 8);
    juce::MidiBuffer midi;

    // The message thread holds the history lock as long as it likes (it
    // copies the history for a graph); the audio thread must never wait on it.
    head.set (5.0, true);
    // The first block at 5.0 s runs before any lock is counted, so the steps below start from a
    // known transport state.
    p.processBlock (block, midi);

    struct Step { double seconds; bool playing; const char* what; };

    // The steps move slightly forward, stop, restart at the same spot, jump back to 2.0 s and land
    // in the first 100 ms. Each block runs under a fresh lock counter that must read zero.
    for (auto step : { Step { 5.01, true, "playing" }, Step { 5.02, false, "stop" }, Step { 5.02, true, "start" },
                       Step { 2.0, true, "jump back" }, Step { 0.05, true, "first 100 ms" } })
    {
        head.set (step.seconds, step.playing);
        const vantor::test::LockCountGuard locks;
        p.processBlock (block, midi);
        EXPECT_EQ (locks.getCount(), 0u) << step.what;
    }

    p.setPlayHead (nullptr);
}

// Shows that LockCountGuard sees a juce::ScopedLock on a CriticalSection, so a zero count in the
// transport test means no lock was taken rather than a counter that missed one.
TEST (PluginProcessor, LockCounterSeesACriticalSection)
{
    juce::CriticalSection section;
    const vantor::test::LockCountGuard locks;
    {
        const juce::ScopedLock sl (section);
    }
    EXPECT_EQ (locks.getCount(), 1u);
}

// Rates are clamped to 8000–192000 Hz and a rate of 0 becomes 44100; a block size of 0 or below
// becomes 512. For example 4000 Hz becomes 8000, 400000 Hz becomes 192000, and 48000 with block -3
// keeps its rate but gets 512. The last known sample rate follows the clamped value.
TEST (PluginProcessor, PrepareClampsAndDefaults)
{
    struct Case { double rate; int block; double wantRate; int wantBlock; };

    for (auto c : { Case { 0.0, 0, 44100.0, 512 }, Case { 4000.0, 64, 8000.0, 64 },
                    Case { 400000.0, 128, 192000.0, 128 }, Case { 48000.0, -3, 48000.0, 512 } })
    {
        OrvaleAudioProcessor p;
        p.prepareToPlay (c.rate, c.block);
        EXPECT_TRUE (p.isPrepared());
        EXPECT_EQ (p.getPreparedSampleRate(), c.wantRate) << c.rate;
        EXPECT_EQ (p.getPreparedBlockSize(), c.wantBlock) << c.rate;
        EXPECT_EQ (p.getLastKnownSampleRate(), c.wantRate);
    }
}

// Once shutdown has begun, prepareToPlay is ignored and the processor stays unprepared.
TEST (PluginProcessor, NothingPreparesAfterShutdown)
{
    OrvaleAudioProcessor p;
    p.beginShutdown (ShutdownReason::HostQuit);
    p.prepareToPlay (48000.0, 512);
    EXPECT_FALSE (p.isPrepared());
}

TEST (PluginProcessor, StateRoundTripKeepsSessionAndTree)
{
    OrvaleAudioProcessor a;
    a.setUiSessionState ("{\"rack\":[1,2,3]}");
    a.getProjectState().setBpm (98.0);
    a.getProjectState().setTemplateId ("edm");
    a.getProjectState().addMarker (33.0, "Drop", "");
    a.getValueTreeState().state.getOrCreateChildWithName ("spectrogram", nullptr).setProperty ("quality", "hq", nullptr);

    juce::MemoryBlock chunk;
    // The chunk holds the UI session, the project state (bpm, template, markers) and the value
    // tree, so all three are checked on a fresh processor.
    a.getStateInformation (chunk);

    OrvaleAudioProcessor b;
    b.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ (b.getUiSessionState(), "{\"rack\":[1,2,3]}");
    EXPECT_EQ (b.getValueTreeState().state.getChildWithName ("spectrogram").getProperty ("quality").toString(), "hq");
    EXPECT_EQ (b.getProjectState().getBpm(), 98.0);
    EXPECT_EQ (b.getProjectState().getTemplateId(), "edm");
    ASSERT_EQ (b.getProjectState().getMarkersNode().getNumChildren(), 1);
    EXPECT_EQ (b.getProjectState().getMarkersNode().getChild (0).getProperty ("label").toString(), "Drop");
    // The chunk is UTF-8 JSON text whose first key is orvale_state; CRLF and LF line endings after
    // the opening brace are both accepted.
    EXPECT_TRUE (juce::String::fromUTF8 ((const char*) chunk.getData(), (int) chunk.getSize()).startsWith ("{\r\n  \"orvale_state\"")
                 || juce::String::fromUTF8 ((const char*) chunk.getData(), (int) chunk.getSize()).startsWith ("{\n  \"orvale_state\""));

    juce::MemoryBlock again;
    b.getStateInformation (again);
    // Saving the restored processor must give byte-identical output, so loading keeps everything
    // the saver writes.
    EXPECT_EQ (chunk, again);
}

TEST (PluginProcessor, HostileOrEmptyStateChangesNothing)
{
    OrvaleAudioProcessor p;
    p.setUiSessionState ("kept");

    // Null data, zero size, a top-level array and 300000 nested brackets must each leave the
    // processor unchanged. In the last chunk the apvts string cannot be parsed, yet its
    // ui_session_v1 is still applied while the tree keeps its PARAMETERS type.
    p.setStateInformation (nullptr, 10);
    p.setStateInformation ("x", 0);
    const juce::String array ("[1,2]");
    p.setStateInformation (array.toRawUTF8(), (int) array.getNumBytesAsUTF8());
    const auto deep = juce::String::repeatedString ("[", 300000);
    p.setStateInformation (deep.toRawUTF8(), (int) deep.getNumBytesAsUTF8());
    const juce::String badXml ("{\"apvts\":\"<PARAMETERS\",\"ui_session_v1\":\"new\"}");
    p.setStateInformation (badXml.toRawUTF8(), (int) badXml.getNumBytesAsUTF8());

    EXPECT_EQ (p.getUiSessionState(), "new");
    EXPECT_EQ (p.getValueTreeState().state.getType().toString(), "PARAMETERS");

    // A 50 MB chunk is refused unparsed and changes nothing but the resets.
    p.getProjectState().setBpm (101.0);
    // A zero-filled 50 MB block holds a valid JSON head followed by spaces; its bpm of 60 must not
    // be applied, and the call must finish within 5 s.
    juce::MemoryBlock huge (50 * 1024 * 1024, true);
    const juce::String head ("{\"orvale_state\": {\"bpm\": 60}, \"ui_session_v1\": \"x\"}");
    huge.copyFrom (head.toRawUTF8(), 0, head.getNumBytesAsUTF8());
    std::memset ((char*) huge.getData() + head.getNumBytesAsUTF8(), ' ', huge.getSize() - head.getNumBytesAsUTF8());
    const auto start = juce::Time::getMillisecondCounterHiRes();
    p.setStateInformation (huge.getData(), (int) huge.getSize());
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 5000.0);
    EXPECT_EQ (p.getProjectState().getBpm(), 101.0);
    EXPECT_EQ (p.getUiSessionState(), "new");
}

TEST (PluginProcessor, ShutdownOnTheMessageThreadNotifiesTheEditor)
{
    OrvaleAudioProcessor p;
    HostedEditor hosted (p);
    auto& editor = hosted.editor;
    ASSERT_NE (editor, nullptr);
    // A first opening (preferences at their defaults) is 700 x 450.
    EXPECT_EQ (editor->getWidth(), 700);
    EXPECT_EQ (editor->getHeight(), 450);

    auto* ours = dynamic_cast<OrvaleAudioProcessorEditor*> (editor.get());
    ASSERT_NE (ours, nullptr);
    // The notice appears only through beginShutdown, so it is absent beforehand.
    EXPECT_FALSE (ours->hasHostShutdownNotice());

    p.beginShutdown (ShutdownReason::HostUnload);
    EXPECT_TRUE (ours->hasHostShutdownNotice());
}

TEST (PluginProcessor, EditorShowsTheRackOverTheWholeWindow)
{
    OrvaleAudioProcessor p;
    HostedEditor hosted (p);
    auto* ours = dynamic_cast<OrvaleAudioProcessorEditor*> (hosted.editor.get());
    ASSERT_NE (ours, nullptr);
    // The rack fills the editor's whole local bounds, and a first opening uses an 83 percent UI
    // scale.
    EXPECT_EQ (ours->getRack().getBounds(), ours->getLocalBounds());
    EXPECT_EQ (ours->getUiScalePercent(), 83);

    const auto image = ours->createComponentSnapshot (ours->getLocalBounds());
    // The snapshot is saved for inspection before a pixel near the top-left corner is checked.
    vantor::test::saveScreenshot (image, "editor-first-open");
    // The top bar's brand row, not the bare background.
    EXPECT_NE (image.getPixelAt (10, 10), juce::Colour (0xff0f1318));
}

TEST (PluginProcessor, ShutdownClosesTheDebugLogAndLeavesNoActors)
{
    // The count is read before the processor exists so the final check compares against whatever
    // was already running. Constructing the processor initialises the debug log, HostQuit shutdown
    // stops it, and destruction must return the actor count to this value.
    const int actorsBefore = orvale::diagnostics::BackgroundRegistry::get().getActiveActorCount();
    {
        OrvaleAudioProcessor p;
        EXPECT_TRUE (orvale::DebugLog::get().isInitialised());
        p.prepareToPlay (48000.0, 512);
        p.beginShutdown (ShutdownReason::HostQuit);
        EXPECT_FALSE (orvale::DebugLog::get().isRunning());
    }
    EXPECT_EQ (orvale::diagnostics::BackgroundRegistry::get().getActiveActorCount(), actorsBefore);
}

// A chunk with an empty apvts string still applies its project fields and UI session, and its
// single marker becomes one marker child.
TEST (PluginProcessor, ChunkFromAnotherProjectIsApplied)
{
    OrvaleAudioProcessor p;
    const juce::String chunk (R"({"orvale_state": {"bpm": 98.5, "template_id": "verse-chorus",
        "markers": [{"id": "0123456789abcdef0123456789abcdef", "bar": 17, "label": "Bridge", "note": "quiet"}]},
        "apvts": "", "ui_session_v1": "{\"layout\": \"vantor-host\"}"})");
    p.setStateInformation (chunk.toRawUTF8(), (int) chunk.getNumBytesAsUTF8());
    EXPECT_EQ (p.getProjectState().getBpm(), 98.5);
    EXPECT_EQ (p.getProjectState().getTemplateId(), "verse-chorus");
    EXPECT_EQ (p.getProjectState().getMarkersNode().getNumChildren(), 1);
    EXPECT_EQ (p.getUiSessionState(), "{\"layout\": \"vantor-host\"}");
}

// In these cases isUsableStateXml accepts the XML only when the root tag is PARAMETERS, however
// deep the children nest. A chunk whose apvts has a FOREIGN root is not applied: the tree keeps
// its PARAMETERS type and spectrogram quality stays Standard, though the XML asks for hq.
TEST (PluginProcessor, ForeignStateXmlIsIgnored)
{
    struct Case { const char* xml; bool usable; };

    for (auto c : { Case { "<PARAMETERS><spectrogram quality=\"hq\"/></PARAMETERS>", true },
                    Case { "<FOREIGN><spectrogram quality=\"hq\"/></FOREIGN>", false },
                    Case { "<PARAMETERS><a><b c=\"1\"/></a></PARAMETERS>", true } })
    {
        auto xml = juce::parseXML (juce::String (c.xml));
        ASSERT_NE (xml, nullptr) << c.xml;
        EXPECT_EQ (OrvaleAudioProcessor::isUsableStateXml (*xml), c.usable) << c.xml;
    }

    OrvaleAudioProcessor p;
    const juce::String chunk ("{\"apvts\": \"<FOREIGN><spectrogram quality=\\\"hq\\\"/></FOREIGN>\"}");
    p.setStateInformation (chunk.toRawUTF8(), (int) chunk.getNumBytesAsUTF8());
    EXPECT_EQ (p.getValueTreeState().state.getType().toString(), "PARAMETERS");
    EXPECT_EQ (p.getSpectrogramQuality(), orvale::SpectrogramQuality::Standard);
}
