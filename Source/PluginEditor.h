#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/TransportSnapshot.h"
#include "core/UiSnapshot.h"
#include "core/VantorDiagnostics.h"
#include "core/VantorShutdownController.h"
#include "rack/ModuleRack.h"
#include "services/AboutOverlay.h"
#include "services/CrashPromptOverlay.h"
#include "ui/FileAnalysisOverlay.h"
#include "ui/FrameTimer.h"
#include "services/EditorServices.h"
#include "services/Preferences.h"
#include "spectral/VisualizerEngine.h"
#include "ui/OrvaleLookAndFeel.h"

class OrvaleAudioProcessor;

/** The plug-in's editor window: it sizes the window and its UI scale from
    the preferences, drains the processor's UI ring 30 times a second into
    the rack, shows short toasts and shuts everything down in order when the
    host unloads or the window closes. The rack does all visible work. */
class OrvaleAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   public juce::FileDragAndDropTarget,
                                   private orvale::FrameTimer,
                                   private orvale::EditorServices::View
{
public:
    static constexpr int baseWidth = 840;
    static constexpr int baseHeight = 540;
    static constexpr int minWidth = 420, minHeight = 270, maxWidth = 1680, maxHeight = 1080;
    static constexpr int maxDrainPerTick = 32;
    /** Readouts reach the views this often; after `restAfterMs` of a stopped
        transport and digital silence (nothing on screen changes) the editor
        looks for new ones at `restingTickHz` only, until one shows sound or
        play again. */
    static constexpr int activeTickHz = 30, restingTickHz = 10;
    static constexpr double restAfterMs = 1000.0;

    explicit OrvaleAudioProcessorEditor (OrvaleAudioProcessor&);
    ~OrvaleAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    /** The pointer over the editor or any part of it: tooltips are watched
        for only then (a tooltip window asks the display server where the
        pointer is ten times a second, whoever looks). */
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    bool isWatchingTooltips() const noexcept { return tooltipWindow != nullptr; }

    /** Called on the message thread when the processor begins its shutdown;
        from then on the editor no longer touches the processor. */
    void notifyHostShutdown();
    bool hasHostShutdownNotice() const noexcept { return hostShutdownNoticed; }
    void beginShutdown (orvale::ShutdownReason reason);
    bool isShuttingDown() const noexcept { return shutdownController.isShuttingDown(); }

    void applyUiScalePercent (int percent, bool persist);
    int getUiScalePercent() const noexcept { return uiScalePercent; }
    bool applyEditorSize (int width, int height);
    void resetWindowToDefaultSize();
    void showToast (const juce::String& text, int durationMs) override;
    bool isToastVisible() const noexcept { return toast.isVisible(); }

    /** One UI tick, as the timer takes it. */
    void timerCallback() override;

    /** Measures a whole file on the offline analyser's thread and shows the
        result card (a file measured before comes from the cache at once).
        A new request replaces a running one. */
    void analyseFile (const juce::File& file);
    /** "Analyse file…": an asynchronous chooser, then analyseFile. */
    void chooseFileToAnalyse();
    orvale::FileAnalysisOverlay& getFileAnalysis() noexcept { return fileAnalysis; }

    /** Writes the live session's report beside target (its name without the
        extension is the base of every file) and says how it went in a toast;
        true when every file was written. */
    bool exportReport (const juce::File& target);
    /** "Export report…": an asynchronous save dialog, then exportReport. */
    void chooseReportDestination();

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    orvale::ModuleRack& getRack() noexcept { return rack; }
    orvale::EditorServices& getServices() noexcept { return *services; }
    orvale::AboutOverlay& getAboutOverlay() noexcept { return aboutOverlay; }
    orvale::CrashPromptOverlay& getCrashPrompt() noexcept { return crashPrompt; }
    const juce::String& getToastText() const noexcept { return toastText; }
    const orvale::UiSnapshot& getLastSnapshot() const noexcept { return lastSnapshot; }
    /** Snapshots handed to the rack by the last tick (drained and built from
        the transport). */
    int getDeliveriesLastTick() const noexcept { return deliveriesLastTick; }
    bool isResting() const noexcept { return getTimerInterval() == 1000 / restingTickHz; }

    /** FL Studio, by the host's file name or path. */
    static bool isFlStudioHost (const juce::File& hostFile);

private:
    void launchChooser (const juce::String& title, const juce::File& initial, const juce::String& patterns, int mode,
                        std::function<void (OrvaleAudioProcessorEditor&, const juce::File&)> onChosen);
    void applyInitialWindowSizingPolicy();
    void syncUiScaleFromCurrentBounds (bool persist);
    void captureManualResizeState();
    void updateToastLife();
    void handleNewSnapshot (const orvale::UiSnapshot& snapshot);
    void deriveUiScale();

    // What the services show.
    void showCrashPrompt (const orvale::CrashInfo& info) override;
    void hideCrashPrompt() override;
    void setCrashPromptBusy (bool busy) override;
    void setAboutSwitches (bool autoSend, bool usageData) override;
    void showAbout (bool show) override;

    OrvaleAudioProcessor& processor;
    orvale::OrvaleLookAndFeel lookAndFeel;
    orvale::ModuleRack rack;
    orvale::UiSnapshot lastSnapshot;
    bool hasLastSnapshot = false;
    std::uint64_t lastTransportVersion = 0;
    orvale::TransportSnapshot lastTransport;
    orvale::Preferences preferences;
    juce::int64 sessionStartMs = 0;
    orvale::VantorShutdownController shutdownController;
    orvale::diagnostics::LifetimeTracker lifetime { "Editor" };
    static constexpr int tooltipDelayMs = 700;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    juce::Label toast;
    juce::String toastText;
    juce::int64 toastExpiryMs = 0;
    orvale::AboutOverlay aboutOverlay;
    orvale::CrashPromptOverlay crashPrompt;
    orvale::FileAnalysisOverlay fileAnalysis;
    std::unique_ptr<juce::FileChooser> fileChooser;
    std::unique_ptr<orvale::EditorServices> services;
    orvale::VisualizerEngine visualizerEngine;
    bool programmaticResize = false, constructed = false, hostShutdownNoticed = false;
    int uiScalePercent = 100;
    int drainedThisSecond = 0, deliveriesThisSecond = 0, deliveriesLastTick = 0;
    double countWindowStartMs = -1.0;
    double quietSinceMs = -1.0;

    void updateTickRate (bool quiet, double nowMs);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvaleAudioProcessorEditor)
};
