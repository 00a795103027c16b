#include "PluginEditor.h"
#include "PluginProcessor.h"

#include "rack/ModuleRack.h"
#include "support/MouseEvents.h"
#include "support/TestHost.h"
#include "support/WavFiles.h"
#include "ui/RepaintThrottle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>

// The editor in a real window while an audio thread plays, as a host runs
// it: every module painting from what the audio thread writes, the window
// resized, closed, opened again and closed while a dropped file is measured. Run under ThreadSanitizer, any report fails it (and any JUCE
// assertion in every tree); it needs an X display, which run.sh gives the
// threaded tests with Xvfb.

// Xlib's own, declared here: its header's macros clash with JUCE's names.
extern "C"
{
struct _XDisplay;
using XErrorHandlerFunction = int (*) (_XDisplay*, void*);
XErrorHandlerFunction XSetErrorHandler (XErrorHandlerFunction);
}

namespace
{
/** JUCE installs no X error handler in a plug-in (a host brings its own),
    and Xlib's default one ends the process: Xvfb without a window manager
    refuses some window properties a desktop has. */
void ignoreXErrors()
{
    XSetErrorHandler ([] (_XDisplay*, void*) { return 0; });
}

/** Plays a music-like stereo programme (bass, mids, noise, a slow swell) in
    real time until stopped, as a host's audio thread does. */
class PlayingThread
{
public:
    explicit PlayingThread (OrvaleAudioProcessor& p) : processor (p), thread ([this] { run(); }) {}

    ~PlayingThread()
    {
        stop = true;
        thread.join();
    }

    std::int64_t framesPlayed() const noexcept { return frames.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        juce::Random rng (7);
        std::int64_t frame = 0;

        while (! stop.load())
        {
            for (int i = 0; i < block.getNumSamples(); ++i, ++frame)
            {
                const double t = (double) frame / 48000.0;
                const double swell = 0.55 + 0.35 * std::sin (juce::MathConstants<double>::twoPi * 0.2 * t);
                const double common = 0.45 * std::sin (juce::MathConstants<double>::twoPi * 55.0 * t)
                                      + 0.2 * std::sin (juce::MathConstants<double>::twoPi * 440.0 * t);
                block.setSample (0, i, (float) (swell * (common + 0.05 * (rng.nextFloat() - 0.5f))));
                block.setSample (1, i, (float) (swell * (0.9 * common + 0.05 * (rng.nextFloat() - 0.5f))));
            }

            processor.processBlock (block, midi);
            frames = frame;
            // About real time: 512 frames are 10.7 ms at 48 kHz.
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    }

    OrvaleAudioProcessor& processor;
    std::atomic<bool> stop { false };
    std::atomic<std::int64_t> frames { 0 };
    std::thread thread;
};

/** The editor in a desktop window of its own, as a host shows it. */
struct Window
{
    explicit Window (OrvaleAudioProcessor& p) : processor (p)
    {
        editor.reset (processor.createEditorIfNeeded());

        if (editor == nullptr)
            return;

        window = std::make_unique<juce::DocumentWindow> ("Vantor v2", juce::Colours::black, 0, true);
        window->setUsingNativeTitleBar (false);
        window->setTitleBarHeight (0);
        window->setContentNonOwned (editor.get(), true);
        window->setTopLeftPosition (0, 0);
        window->setVisible (true);
    }

    ~Window()
    {
        if (window != nullptr)
            window->clearContentComponent();

        window.reset();

        if (editor != nullptr)
            processor.editorBeingDeleted (editor.get());

        editor.reset();
    }

    OrvaleAudioProcessorEditor& ours() { return *dynamic_cast<OrvaleAudioProcessorEditor*> (editor.get()); }

    OrvaleAudioProcessor& processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<juce::DocumentWindow> window;
};
} // namespace

TEST (EditorWindow, EveryModulePaintsWhileAudioPlaysThroughAResizeAReopeningAndADroppedFile)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (run.sh runs the threaded tests under Xvfb)";

    ignoreXErrors();

    const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("window", {});
    ASSERT_TRUE (dir.createDirectory());
    const auto longFile = vantor::test::writeWav (dir.getChildFile ("long.wav"), vantor::test::stereoSine (-20.0, 60.0, 997.0));

    OrvaleAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    {
        PlayingThread audio (processor);

        {
            // Every module on, painting at the size engineers keep, then the
            // window made small under them.
            Window w (processor);
            ASSERT_NE (w.editor, nullptr);
            auto& editor = w.ours();
            editor.getRack().setEnabledMask (0x7F, false);
            editor.setSize (1250, 760);
            ASSERT_TRUE (vantor::test::waitUntil ([&] { return editor.isShowing(); }, 5000));
            EXPECT_TRUE (processor.getRealTimeAnalyser().isWatched());
            const auto before = audio.framesPlayed();
            vantor::test::runMessagesFor (1500);
            editor.setSize (700, 450);
            vantor::test::runMessagesFor (500);
            EXPECT_GT (audio.framesPlayed(), before);
            // What the window shows is what the audio thread plays (peaks
            // of about -6 dBFS), not a stale or empty reading.
            EXPECT_GT (editor.getLastSnapshot().metering.samplePeakDbfs, -20.0f);
        }

        EXPECT_FALSE (processor.getRealTimeAnalyser().isWatched());

        {
            // Opened again, a file dropped on it, closed while it is measured.
            Window w (processor);
            ASSERT_NE (w.editor, nullptr);
            auto& editor = w.ours();
            ASSERT_TRUE (vantor::test::waitUntil ([&] { return editor.isShowing(); }, 5000));
            editor.filesDropped ({ longFile.getFullPathName() }, 10, 10);
            EXPECT_TRUE (editor.getFileAnalysis().isVisible());
            ASSERT_TRUE (vantor::test::waitUntil ([&] { return editor.getFileAnalysis().getProgress() > 0.0f; }, 20000));
        }

        // Whether the measurement ended before the window closed depends on
        // the machine (PluginEditor.ClosingDuringAnAnalysisCancelsIt checks
        // the cancel itself); here the window went while it could run.
        vantor::test::runMessagesFor (300);
        EXPECT_FALSE (processor.getRealTimeAnalyser().isWatched());
    }

    processor.releaseResources();
    dir.deleteRecursively();
}

namespace
{
/** A window that counts its paints. */
struct CountingView : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::black);
        ++paints;
    }

    std::atomic<int> paints { 0 };
};

void pumpFor (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}
} // namespace

TEST (EditorWindow, AViewIsPaintedAgainOnlyWhenItsContentChangesAndAHeldBackChangeIsPaintedLater)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display";

    ignoreXErrors();
    CountingView view;
    view.setOpaque (true);
    view.setSize (200, 120);
    view.addToDesktop (0);
    view.setVisible (true);
    pumpFor (300);

    orvale::RepaintThrottle throttle (10.0);
    const auto a = orvale::ContentKey().add (1.0f).value(), b = orvale::ContentKey().add (2.0f).value(), c = orvale::ContentKey().add (3.0f).value();
    ASSERT_TRUE (throttle.request (view, a));

    // The window system may still expose the new window: wait until the
    // paints rest before counting.
    int afterFirst = view.paints.load();

    for (int settled = 0, i = 0; settled < 3 && i < 40; ++i)
    {
        pumpFor (100);
        const int now = view.paints.load();
        settled = now == afterFirst ? settled + 1 : 0;
        afterFirst = now;
    }

    EXPECT_GE (afterFirst, 1);

    // The same content, asked for over 0.6 s: a throttle that repainted it
    // would paint about six times at its 10 Hz; one late expose is allowed.
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_FALSE (throttle.request (view, a));
        pumpFor (30);
    }

    EXPECT_LE (view.paints.load() - afterFirst, 1);

    // A change right after a paint waits for the rate, and is painted when asked again.
    juce::Thread::sleep (120);
    ASSERT_TRUE (throttle.request (view, c));
    ASSERT_FALSE (throttle.isHeldBack());
    EXPECT_TRUE (throttle.request (view, b));
    EXPECT_TRUE (throttle.isHeldBack());
    pumpFor (150);
    EXPECT_TRUE (throttle.request (view, b));
    EXPECT_FALSE (throttle.isHeldBack());
    EXPECT_TRUE (throttle.shows (b));
    pumpFor (200);
    EXPECT_GT (view.paints.load(), afterFirst);

    view.removeFromDesktop();
}

TEST (EditorWindow, AClickedTileLetsGoOfTheHoverWhenThePointerLeavesTheWindow)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display";

    using Id = orvale::ModuleId;
    ignoreXErrors();
    orvale::ModuleRack rack;
    rack.setSize (1250, 760);
    rack.setEnabledMask (0x0F, false);
    rack.addToDesktop (0);
    rack.setVisible (true);
    pumpFor (200);

    // A click gives the tile the keyboard focus.
    auto& tile = rack.tileFor (Id::Spectrum);
    vantor::test::MouseDriver mouse (tile);
    mouse.enter (tile, { 40.0f, 40.0f });
    mouse.press (tile, { 40.0f, 40.0f });
    mouse.release (tile, { 40.0f, 40.0f }, false);
    ASSERT_TRUE (tile.hasKeyboardFocus (true));
    ASSERT_EQ (rack.getHoveredModule(), Id::Spectrum);

    // The pointer leaves the window from this tile: the focus stays, the
    // emphasis and the header go.
    mouse.exit (tile, { -40.0f, -40.0f });
    EXPECT_FALSE (rack.getHoveredModule().has_value());
    EXPECT_TRUE (vantor::test::waitUntil ([&] { return rack.getTimerRateHz() == 0; }));
    EXPECT_NEAR (tile.getBubbleGlow(), 0.0f, 0.002f);
    EXPECT_FALSE (tile.isOverlayVisible());
    EXPECT_TRUE (tile.hasKeyboardFocus (true));

    rack.beginShutdown();
    rack.removeFromDesktop();
}
