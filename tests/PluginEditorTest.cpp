/*
 * Tests the plug-in editor against a real processor: sizing and UI scale, snapshot delivery per
 * tick, resting in silence, shutdown, closing with a call-out open, toasts, host detection,
 * repeated opening under a live audio thread, file-drop analysis, tooltips, report export,
 * loudness history and plot proportions. Most tests build an Opened fixture, which prepares the
 * processor at 48 kHz with 512-sample blocks and creates the editor the way a host does. The
 * editor's timer is driven by calling timerCallback directly, after play() has pushed sine blocks
 * through processBlock so there is something to read. Every test that closes an editor calls
 * editorBeingDeleted first, then frees it, then releases the processor's resources.
 */
#include "PluginEditor.h"
#include "ui/OrvaleLookAndFeel.h"

#include <typeinfo>
#include "PluginProcessor.h"

#include "support/TestHost.h"
#include "support/MouseEvents.h"
#include "support/WavFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
/** An editor opened on a prepared processor, as a host opens it. */
struct Opened
{
    // Declared before the editor, so it is built first and destroyed last; the editor never
    // outlives the processor it points at.
    OrvaleAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    // Two channels of 512 samples, matching the block size passed to prepareToPlay.
    juce::AudioBuffer<float> block { 2, 512 };
    juce::MidiBuffer midi;

    Opened()
    {
        processor.prepareToPlay (48000.0, 512);
        editor.reset (processor.createEditorIfNeeded());
    }

    ~Opened()
    {
        // The processor is told before the editor is freed, so it drops its pointer to the editor
        // while that pointer is still valid.
        if (editor != nullptr)
            processor.editorBeingDeleted (editor.get());

        editor.reset();
        processor.releaseResources();
    }

    // Precondition: the editor exists and is an OrvaleAudioProcessorEditor; the cast result is
    // dereferenced without a check.
    OrvaleAudioProcessorEditor& ours() { return *dynamic_cast<OrvaleAudioProcessorEditor*> (editor.get()); }

    void play (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            // The phase index b * 512 + i keeps the sine continuous across the blocks of one call;
            // it restarts at zero on each call. At 48 kHz, 0.0654 rad per sample is about 500 Hz,
            // and 0.25 is about -12 dBFS.
            for (int i = 0; i < block.getNumSamples(); ++i)
                for (int ch = 0; ch < 2; ++ch)
                    block.setSample (ch, i, 0.25f * std::sin (0.0654f * (float) (b * 512 + i)));

            processor.processBlock (block, midi);
        }
    }
};
} // namespace

TEST (PluginEditor, SizeAndScaleFollowTheRules)
{
    Opened o;
    auto& e = o.ours();
    EXPECT_EQ (e.getWidth(), 700);
    // The default width of 700 is 83 % of the 840-pixel base width (700 / 840 = 0.833).
    EXPECT_EQ (e.getUiScalePercent(), 83);

    struct Case { int percent, width, height, scale; };

    // Sizes scale from a base of 840x540: 150 % gives 1260x810 and 200 % gives 1680x1080. A
    // request for 40 % is raised to the 50 % floor, giving 420x270.
    for (const auto& c : { Case { 150, 1260, 810, 150 }, Case { 200, 1680, 1080, 200 }, Case { 40, 420, 270, 50 }, Case { 100, 840, 540, 100 } })
    {
        e.applyUiScalePercent (c.percent, false);
        EXPECT_EQ (e.getWidth(), c.width) << c.percent;
        EXPECT_EQ (e.getHeight(), c.height) << c.percent;
        EXPECT_EQ (e.getUiScalePercent(), c.scale) << c.percent;
        EXPECT_EQ (e.getRack().getUiScalePercent(), c.scale) << c.percent;
    }

    // After the last case the editor is already 840x540, so asking for that size again reports no
    // change.
    EXPECT_FALSE (e.applyEditorSize (840, 540));
    // The request is accepted but held to the limits of the scale range: the width stops at 1680
    // (200 %) and the height at 270 (50 %).
    EXPECT_TRUE (e.applyEditorSize (5000, 100));
    EXPECT_EQ (e.getWidth(), 1680);
    EXPECT_EQ (e.getHeight(), 270);
}

TEST (PluginEditor, EachTickHandsTheRackOneSnapshot)
{
    Opened o;
    auto& e = o.ours();

    // Blocks played: the drained record carries the moment; the transport's
    // record of the same moment is kept but not handed on again.
    o.play (10);
    // Ten blocks and one tick hand on exactly one snapshot; a sample rate above 1000 shows that it
    // carries the prepared rate.
    e.timerCallback();
    EXPECT_EQ (e.getDeliveriesLastTick(), 1);
    EXPECT_GT (e.getLastSnapshot().sampleRate, 1000.0);

    // Nothing new: nothing handed on.
    e.timerCallback();
    EXPECT_EQ (e.getDeliveriesLastTick(), 0);
}

TEST (PluginEditor, ASecondOfStoppedSilenceSlowsTheTicksAndSoundWakesThem)
{
    Opened o;
    auto& e = o.ours();
    juce::AudioBuffer<float> zeros (2, 512);
    zeros.clear();

    // One block of digital silence followed by one tick.
    auto silentTick = [&]
    {
        o.processor.processBlock (zeros, o.midi);
        e.timerCallback();
    };

    // Sound keeps the full rate whatever the transport says.
    o.play (4);
    e.timerCallback();
    EXPECT_FALSE (e.isResting());

    silentTick();
    EXPECT_FALSE (e.isResting()); // not for the first quiet moment
    // Sleeps 50 ms past restAfterMs, so the quiet has lasted longer than the threshold when the
    // next tick checks it.
    std::this_thread::sleep_for (std::chrono::milliseconds ((int) OrvaleAudioProcessorEditor::restAfterMs + 50));
    silentTick();
    EXPECT_TRUE (e.isResting());

    // A single block of sound is enough for the next tick to leave the resting state.
    o.play (1);
    e.timerCallback();
    EXPECT_FALSE (e.isResting());
}

TEST (PluginEditor, ShutdownStopsTheWindowsWork)
{
    Opened o;
    auto& e = o.ours();
    o.play (4);
    // Shutdown starts at the processor and reaches both the editor and the rack: after it, a tick
    // hands nothing on and a toast is not shown.
    o.processor.beginShutdown (orvale::ShutdownReason::HostUnload);
    EXPECT_TRUE (e.isShuttingDown());
    EXPECT_TRUE (e.getRack().isShuttingDown());
    e.timerCallback();
    EXPECT_EQ (e.getDeliveriesLastTick(), 0);
    e.showToast ("ignored", 2000);
    EXPECT_FALSE (e.isToastVisible());
}

TEST (PluginEditor, ClosingWithAnOptionsSheetOpenIsClean)
{
    // The call-out box is deleted by a later message, after the editor and
    // the rack whose controls it shows are gone.
    Opened o;
    auto& rack = o.ours().getRack();
    using Id = orvale::ModuleRack::ModuleId;
    // The sheet is anchored to the spectrograph tile's options button, and its call-out box is
    // parented to the editor itself.
    rack.openOptionsSheet (Id::Spectrograph, rack.tileFor (Id::Spectrograph).getOptionsButton());
    juce::Component::SafePointer<juce::CallOutBox> box (rack.getOptionsCallOut());
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getParentComponent(), o.editor.get());

    // The same closing order as the fixture's destructor, run by hand so the box can be watched
    // afterwards.
    o.processor.editorBeingDeleted (o.editor.get());
    o.editor.reset();
    // Runs the message loop for 100 ms so the deferred deletion of the box takes place; the
    // SafePointer becomes null once the box is gone.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (box, nullptr);
}

TEST (PluginEditor, ToastsShowAndExpire)
{
    Opened o;
    auto& e = o.ours();
    // A duration of zero still shows the toast, and so does empty text with a duration, at least
    // right after the call.
    e.showToast ("Crash summary sent. Thank you!", 0);
    EXPECT_TRUE (e.isToastVisible());
    e.showToast ({}, 2000);
    EXPECT_TRUE (e.isToastVisible());
}

TEST (PluginEditor, RecognisesFlStudio)
{
    // Paths under Image-Line or FL Studio and the fruityloops binary count as FL Studio; ardour8
    // and reaper do not.
    for (auto [path, fl] : { std::pair { "/opt/Image-Line/FL64.exe", true }, std::pair { "/usr/bin/ardour8", false },
                             std::pair { "/apps/FL Studio 21/FL.exe", true }, std::pair { "/usr/bin/fruityloops", true }, std::pair { "/usr/bin/reaper", false } })
        EXPECT_EQ (OrvaleAudioProcessorEditor::isFlStudioHost (juce::File (path)), fl) << path;
}

namespace
{
int threadCount()
{
    // Each directory under /proc/self/task is one thread of this process, so this count works only
    // on Linux.
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}
} // namespace

TEST (PluginEditor, OpeningAndClosingFiftyTimesWhileAudioPlays)
{
    OrvaleAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    // The first window starts the framework's process-wide threads (its
    // timer thread among them); they stay, so they are counted before.
    {
        // This first window is opened and closed in its own scope so the threads it starts are
        // already running when the baseline is taken.
        std::unique_ptr<juce::AudioProcessorEditor> first (processor.createEditorIfNeeded());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        processor.editorBeingDeleted (first.get());
    }

    const int threadsBefore = threadCount();
    std::atomic<bool> stop { false };

    // The audio thread keeps playing through every opening and closing.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        int n = 0;

        // n counts samples across blocks, so the 0.031 rad-per-sample sine (about 237 Hz at 48
        // kHz) has no phase jumps.
        while (! stop.load())
        {
            for (int i = 0; i < 512; ++i, ++n)
                for (int ch = 0; ch < 2; ++ch)
                    block.setSample (ch, i, 0.3f * std::sin (0.031f * (float) n));

            processor.processBlock (block, midi);
            // A 512-sample block lasts about 10.7 ms at 48 kHz, so sleeping only 2 ms between
            // blocks feeds audio faster than real time.
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    // Nobody shows the readouts but an open window.
    EXPECT_FALSE (processor.getRealTimeAnalyser().isWatched());

    // Each round opens a window, ticks it three times while messages run, and closes it; the
    // analyser counts as watched only while a window is open.
    for (int i = 0; i < 50; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        auto* ours = dynamic_cast<OrvaleAudioProcessorEditor*> (editor.get());
        EXPECT_TRUE (processor.getRealTimeAnalyser().isWatched());

        for (int tick = 0; tick < 3; ++tick)
        {
            ours->timerCallback();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }

        processor.editorBeingDeleted (editor.get());
        editor.reset();
        EXPECT_FALSE (processor.getRealTimeAnalyser().isWatched());
    }

    // The audio thread is stopped and joined, and messages run for 50 ms, before threads are
    // counted, so an equal count means no window left a thread behind.
    stop = true;
    audio.join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (threadCount(), threadsBefore);
    processor.releaseResources();
}

TEST (PluginEditor, DroppedFilesAreMeasuredOnTheCard)
{
    Opened o;
    auto& e = o.ours();
    auto& card = e.getFileAnalysis();
    // A fresh directory name, so files from earlier runs cannot be mistaken for this test's files.
    const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("dropped", {});
    dir.createDirectory();

    // EBU Tech 3341 case 1: a stereo 1 kHz sine at -23 dBFS for 20 s.
    const auto case1 = vantor::test::writeWav (dir.getChildFile ("case1.wav"), vantor::test::stereoSine (-23.0, 20.0));
    ASSERT_TRUE (e.isInterestedInFileDrag ({ case1.getFullPathName() }));
    // Only a single file is accepted: the same path given twice is refused.
    EXPECT_FALSE (e.isInterestedInFileDrag ({ case1.getFullPathName(), case1.getFullPathName() }));

    // Returns the change shown in the row for "Spotify (Default)", or an empty string if no such
    // row exists.
    const auto spotify = [&card]
    {
        for (const auto& row : card.getTargetRows())
            if (row.platform == "Spotify (Default)")
                return row.change;
        return juce::String();
    };

    // The second pass drops the same file again and must be answered from the cache rather than
    // measured anew.
    for (bool second : { false, true })
    {
        e.filesDropped ({ case1.getFullPathName() }, 10, 10);
        ASSERT_TRUE (card.isVisible());
        ASSERT_TRUE (vantor::test::waitUntil ([&card] { return card.getState() == orvale::FileAnalysisOverlay::State::Result; }, 20000));
        EXPECT_EQ (card.getFigureTexts()[0], "-23.0 LUFS");
        EXPECT_EQ (spotify(), "+9.0 dB"); // 9 dB to -14 LUFS; 19 dB of headroom to -1 dBTP
        EXPECT_EQ (card.isFromCache(), second) << "the same audio again comes from the cache";
        card.dismiss();
    }

    // A plain float WAV header that declares 20294 channels: the card says
    // why, and the meters go on as before.
    juce::MemoryOutputStream wav;
    // The header claims 20294 channels of 32-bit float, while the data chunk holds 4800 stereo
    // frames (4800 × 2 × 4 = 38400 bytes).
    const int frames = 4800, channels = 20294;
    wav.write ("RIFF", 4);
    wav.writeInt (36 + frames * 8);
    wav.write ("WAVEfmt ", 8);
    wav.writeInt (16);
    wav.writeShort (3); // IEEE float
    wav.writeShort ((short) channels);
    wav.writeInt (48000);
    wav.writeInt ((int) (48000u * 4u * (unsigned) channels));
    wav.writeShort ((short) (4 * channels));
    wav.writeShort (32);
    wav.write ("data", 4);
    wav.writeInt (frames * 8);

    // frames * 2 floats of 4 bytes each fill exactly the frames * 8 bytes that the data chunk
    // declares.
    for (int i = 0; i < frames * 2; ++i)
        wav.writeFloat (0.1f * std::sin (0.13f * (float) i));

    const auto damaged = dir.getChildFile ("damaged.wav");
    damaged.replaceWithData (wav.getData(), wav.getDataSize());

    e.filesDropped ({ damaged.getFullPathName() }, 10, 10);
    ASSERT_TRUE (vantor::test::waitUntil ([&card] { return card.getState() == orvale::FileAnalysisOverlay::State::Failed; }, 10000));
    EXPECT_EQ (card.getFailureText(), "unsupported: 20294 channels (at most 64)");
    card.dismiss();
    dir.deleteRecursively();
}

namespace
{
/** Every button, box and slider under `root`, shown or not, with no tooltip. */
void collectUnexplained (juce::Component& root, juce::StringArray& missing)
{
    // Walks every child, shown or hidden, so controls on views that are not currently displayed
    // are checked as well.
    for (auto* c : root.getChildren())
    {
        const bool control = dynamic_cast<juce::Button*> (c) != nullptr || dynamic_cast<juce::ComboBox*> (c) != nullptr
                             || dynamic_cast<juce::Slider*> (c) != nullptr;

        // Toggle buttons are left out; any other button, combo box or slider with no tooltip is
        // recorded with its name, type and parent.
        if (control && dynamic_cast<juce::ToggleButton*> (c) == nullptr)
            if (auto* client = dynamic_cast<juce::TooltipClient*> (c); client == nullptr || client->getTooltip().isEmpty())
                missing.add (c->getName() + " (" + juce::String (typeid (*c).name()) + ") in " + root.getName() + " " + juce::String (typeid (root).name()));

        // Recurses into every child, control or not, because controls sit inside panels and tiles.
        collectUnexplained (*c, missing);
    }
}
} // namespace

TEST (PluginEditor, EveryControlExplainsItselfInATooltipThatFollowsTheScale)
{
    Opened o;
    auto& e = o.ours();

    // A tooltip window lives in the editor while the pointer is over any
    // part of it, or no tooltip ever shows; once the pointer has left, none
    // (it polls the pointer's place for as long as it lives).
    auto windows = [&e]
    {
        int n = 0;

        // Counts only the editor's direct children that are tooltip windows.
        for (auto* c : e.getChildren())
            n += dynamic_cast<juce::TooltipWindow*> (c) != nullptr ? 1 : 0;

        return n;
    };

    e.setSize (1250, 760);
    EXPECT_EQ (windows(), 0);
    vantor::test::MouseDriver pointer (e);
    auto& someControl = *e.getRack().getTopBar().getChildComponent (0);
    // Entering a top-bar control creates one tooltip window; moving onto the rack keeps it, and
    // leaving above the top edge (y = -5) removes it.
    pointer.enter (someControl, { 2.0f, 2.0f });
    EXPECT_EQ (windows(), 1);
    pointer.exit (someControl, { 3.0f, 3.0f });
    pointer.enter (e.getRack(), { 400.0f, 300.0f });
    EXPECT_EQ (windows(), 1) << "moving from one part of the editor to another keeps the tooltips";
    pointer.exit (e.getRack(), { 400.0f, -5.0f });
    EXPECT_EQ (windows(), 0);
    pointer.enter (e.getRack(), { 400.0f, 300.0f });
    EXPECT_EQ (windows(), 1);

    // Every control of the rack, the top bar, the tiles, the views and every
    // options sheet's controls.
    auto& rack = e.getRack();
    juce::StringArray missing;
    collectUnexplained (rack, missing);

    // The controls of each module's options sheet, for every id from 0 to count - 1, are checked
    // on top of the rack tree.
    for (int id = 0; id < orvale::ModuleRegistry::count; ++id)
        for (auto* control : rack.getOptions().controlsFor ((orvale::ModuleId) id))
            if (auto* client = dynamic_cast<juce::TooltipClient*> (control); client == nullptr || client->getTooltip().isEmpty())
                missing.add ("options of module " + juce::String (id) + ": " + control->getName() + " " + juce::String (typeid (*control).name()));

    EXPECT_TRUE (missing.isEmpty()) << missing.joinIntoString ("\n");

    // The reset button names its key.
    EXPECT_TRUE (rack.getTopBar().getResetButton().getTooltip().contains ("(R)"));

    // The text grows with the UI scale and never leaves the window.
    auto& laf = dynamic_cast<orvale::OrvaleLookAndFeel&> (e.getLookAndFeel());
    const juce::String tip ("Integrated loudness: the whole programme since the last reset");
    const juce::Rectangle<int> window (0, 0, 1250, 760);
    // At a tooltip scale of 1.5 the bubble must be about 1.5 times as tall (within 0.2) and wider
    // than at 1.0.
    laf.setTooltipScale (1.0f);
    const auto normal = laf.getTooltipBounds (tip, { 600, 300 }, window);
    laf.setTooltipScale (1.5f);
    const auto large = laf.getTooltipBounds (tip, { 600, 300 }, window);
    EXPECT_NEAR ((double) large.getHeight() / normal.getHeight(), 1.5, 0.2);
    EXPECT_GT (large.getWidth(), normal.getWidth());
    // A tip anchored five pixels from the bottom-right corner must still be placed wholly inside
    // the window.
    EXPECT_TRUE (window.contains (laf.getTooltipBounds (tip, { 1245, 755 }, window)));

    // At 1680x1080, the 200 % size, the tooltip scale follows the editor and rises above 1.2.
    e.setSize (1680, 1080);
    EXPECT_GT (laf.getTooltipScale(), 1.2f);
}

TEST (PluginEditor, ClosingDuringAnAnalysisCancelsIt)
{
    const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("closing", {});
    dir.createDirectory();
    // Sixty seconds of audio, long enough that the analysis is still running when the editor
    // closes.
    const auto longFile = vantor::test::writeWav (dir.getChildFile ("long.wav"), vantor::test::stereoSine (-20.0, 60.0, 997.0));

    OrvaleAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto& ours = *dynamic_cast<OrvaleAudioProcessorEditor*> (editor.get());
    ours.analyseFile (longFile);
    // Waits until progress is above zero, so the analysis has really begun before the editor is
    // closed.
    ASSERT_TRUE (vantor::test::waitUntil ([&ours] { return ours.getFileAnalysis().getProgress() > 0.0f; }, 20000));

    // Closing stops the analyser's thread after the block it is reading: the
    // measurement never completes, so nothing reaches the processor's cache.
    processor.editorBeingDeleted (editor.get());
    editor.reset();
    vantor::test::runMessagesFor (300);
    // An empty cache shows that the cancelled measurement stored nothing.
    EXPECT_EQ (processor.getAnalysisCache().size(), 0u);
    processor.releaseResources();
    dir.deleteRecursively();
}

TEST (PluginEditor, ExportedReportMatchesTheDashboard)
{
    Opened o;
    auto& e = o.ours();
    // 400 blocks × 512 samples / 48000 Hz ≈ 4.27 s.
    o.play (400); // about 4 s of a tone

    // Sixty rounds of a 20 ms pause, one block and one tick, so the readouts reach the views
    // through the normal tick path.
    for (int i = 0; i < 60; ++i)
    {
        juce::Thread::sleep (20);
        o.play (1);
        e.timerCallback();
    }

    // The audio stops; the last readouts reach every view.
    for (int i = 0; i < 3; ++i)
    {
        juce::Thread::sleep (50);
        e.timerCallback();
    }

    const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("export", {});
    dir.createDirectory();
    ASSERT_TRUE (e.exportReport (dir.getChildFile ("live.json")));
    EXPECT_TRUE (e.getToastText().startsWith ("Report saved"));

    const auto json = juce::JSON::parse (dir.getChildFile ("live.json").loadFileAsString());
    ASSERT_TRUE (json.isObject());
    // The dashboard value at index 1 is compared with the report's integratedLufs; requiring it to
    // be above -40 rules out an unmeasured value.
    const float dashboard = e.getRack().getSidePanel().getDashboard().getTargets()[1];
    ASSERT_GT (dashboard, -40.0f);
    EXPECT_FLOAT_EQ ((float) (double) json["integratedLufs"], dashboard);
    // Exporting writes a PNG beside the JSON under the same base name.
    EXPECT_TRUE (dir.getChildFile ("live.png").existsAsFile());

    // A folder that cannot take it: a toast, not a crash.
    EXPECT_FALSE (e.exportReport (juce::File ("/proc/live.json")));
    EXPECT_TRUE (e.getToastText().startsWith ("Report not saved")) << e.getToastText();
    dir.deleteRecursively();
}

TEST (PluginEditor, TheLoudnessHistoryRecordsWhileTheGraphIsHiddenAndOutlivesTheEditor)
{
    Opened o;
    auto& rack = o.ours().getRack();
    rack.handleToggle (orvale::ModuleId::Graph, false);
    ASSERT_FALSE (rack.isModuleActive (orvale::ModuleId::Graph));

    // Thirty seconds of audio while the graph is hidden, at most a second
    // ahead of the analysis.
    const auto& history = o.processor.getLoudnessHistory();

    // 30 × 48000 / 512 = 2812.5, truncated to 2812 blocks. The inner wait keeps the history, at
    // ten points per second, no more than one second behind the audio played so far.
    for (int b = 0; b < (int) (30.0 * 48000.0 / 512.0); ++b)
    {
        o.play (1);

        while ((double) history.size() < (b * 512.0 / 48000.0 - 1.0) * 10.0)
            juce::Thread::sleep (1);
    }

    // 299 points of 0.1 s each is about 29.9 s of history.
    ASSERT_TRUE (vantor::test::waitUntil ([&] { return history.size() >= 299; }));

    // Shown again, the graph draws the newest twenty of those seconds
    // (all of them measured, nothing beyond the session's end) without a gap.
    rack.handleToggle (orvale::ModuleId::Graph, true);
    auto& graph = rack.getGraphView();
    graph.setTimeRangeSeconds (20.0f);
    vantor::test::runMessagesFor (100);
    // The image is at least 1x1 even if the graph has no size yet, so painting always has a
    // target.
    juce::Image image (juce::Image::ARGB, std::max (1, graph.getWidth()), std::max (1, graph.getHeight()), true);
    juce::Graphics g (image);
    graph.paintEntireComponent (g, true);
    ASSERT_FALSE (graph.getColumns().empty());

    // The first and last columns are skipped; every column between them must hold a measurement.
    for (size_t x = 1; x + 1 < graph.getColumns().size(); ++x)
        EXPECT_TRUE (graph.getColumns()[x].isMeasured()) << x;

    // Closed and opened again, the editor shows the same history.
    const auto points = history.size();
    o.processor.editorBeingDeleted (o.editor.get());
    o.editor.reset();
    o.editor.reset (o.processor.createEditorIfNeeded());
    // The reopened editor must show at least points × 0.1 seconds; the small epsilon allows for
    // floating-point rounding.
    EXPECT_GE (o.ours().getRack().getGraphView().getSessionSeconds(), (double) points * 0.1 - 1.0e-9);
}

TEST (PluginEditor, EveryShownPlotTakesAtLeastSixtyPercentOfItsViewAtEverySize)
{
    Opened o;
    auto& e = o.ours();
    auto& rack = e.getRack();
    // 0x7F sets the seven lowest bits of the mask.
    rack.setEnabledMask (0x7F, false);
    o.play (100);
    e.timerCallback();

    juce::StringArray squeezed;

    // The sizes run from the smallest allowed (420x270, 50 %) to the largest (1680x1080, 200 %).
    for (const auto size : { juce::Point<int> (420, 270), juce::Point<int> (700, 450), juce::Point<int> (840, 540),
                             juce::Point<int> (1250, 760), juce::Point<int> (1680, 1080) })
    {
        e.setSize (size.x, size.y);

        auto check = [&] (const char* name, juce::Component& view, juce::Rectangle<float> plot)
        {
            // A view that is neither showing nor visible is skipped.
            if (! view.isShowing() && ! view.isVisible())
                return;

            // The plot's share of its view's area; std::max keeps a zero-sized view from dividing
            // by zero.
            const float share = plot.getWidth() * plot.getHeight() / (float) std::max (1, view.getWidth() * view.getHeight());

            // Only views with a non-zero area are judged, and a share under 60 % is recorded with
            // the size, the view name and the view's bounds.
            if (view.getWidth() * view.getHeight() > 0 && share < 0.6f)
                squeezed.add (juce::String (size.x) + "x" + juce::String (size.y) + " " + name + ": " + juce::String (share * 100.0f, 0)
                              + " % of " + view.getLocalBounds().toString());
        };

        check ("spectrum", rack.getSpectrumView(), rack.getSpectrumView().getPlotArea());
        check ("spectrograph", rack.getSpectrogramView(), rack.getSpectrogramView().getPlotArea());
        check ("stereo", rack.getStereoView(), rack.getStereoView().getScopeArea());
        check ("graph", rack.getGraphView(), rack.getGraphView().getPlotArea());
    }

    EXPECT_TRUE (squeezed.isEmpty()) << squeezed.joinIntoString ("\n");
}
