/*
 * Builds the plug-in window around the rack, sizes it from stored preferences and derives a UI
 * scale from that size. A timer drains the processor's UI snapshot ring into the rack and drops to
 * a slower resting rate during quiet spells. When a tick drained nothing, a snapshot built from a
 * new transport version goes to the rack instead. The EditorServices object is created after the
 * overlay callbacks are wired, and it drives the about overlay, the crash prompt and the toasts
 * back through the View methods here. Shutdown can start from the destructor, from the processor's
 * notice, or when a tick sees the processor shutting down; it stops the timer and tooltips, then
 * tells the rack and the services to begin their own shutdown.
 */
#include "PluginEditor.h"
#include "core/DebugLog.h"
#include "services/ReportExporter.h"
#include "PluginProcessor.h"

#include "ui/ThemeManager.h"
#include "ui/UIThemeTokens.h"
#include "ui/VantorTypography.h"

namespace
{
// Window sizes treated as presets. A stored size equal to one of these is not restored as a size;
// the stored UI scale rebuilds the window instead.
constexpr std::array<std::pair<int, int>, 5> presetSizes { { { 1050, 650 }, { 1250, 760 }, { 1450, 860 }, { 1400, 900 }, { 1680, 1080 } } };

// The percent scale this size stands for against the 840 x 540 base, taken from the tighter axis:
// 1250 x 760 gives min(1.488, 1.407), so 141 percent. Like every scale here, it is clamped to
// 50–200.
int scaleForSize (int width, int height)
{
    const double s = std::min ((double) width / OrvaleAudioProcessorEditor::baseWidth, (double) height / OrvaleAudioProcessorEditor::baseHeight);
    return juce::jlimit (50, 200, juce::roundToInt (s * 100.0));
}
} // namespace

// Order matters here. Sizing runs before any child is added, the rack is configured before the
// services exist, and the services are built over this editor only after the overlay callbacks
// above them are set.
OrvaleAudioProcessorEditor::OrvaleAudioProcessorEditor (OrvaleAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    // Taken before anything else. The services receive it, and the destructor stores it as the
    // last launch time, or the current time if it stayed zero.
    sessionStartMs = juce::Time::currentTimeMillis();
    setLookAndFeel (&lookAndFeel);
    setOpaque (true);
    setResizable (true, true);
    // These limits are exactly 50 and 200 percent of the 840 x 540 base, which is the same range
    // every scale is clamped to.
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    // Sets the window size and uiScalePercent from the preferences. Any resized call this triggers
    // records nothing, because constructed is still false.
    applyInitialWindowSizingPolicy();

    addAndMakeVisible (rack);

    // The host application file, or the running executable when that path does not exist. Its name
    // feeds the host check and the services' start.
    auto host = juce::File::getSpecialLocation (juce::File::hostApplicationPath);

    if (! host.exists())
        host = juce::File::getSpecialLocation (juce::File::currentExecutableFile);

    visualizerEngine.setRingBuffer (&p.getAudioRing());
    // The processor starts unwatched and runs larger analysis passes; an open editor asks for
    // watched analysis, and the destructor turns it back off.
    p.getRealTimeAnalyser().setWatched (true);
    rack.configure (p, preferences, visualizerEngine);
    rack.setFlStudioCompatibilityMode (isFlStudioHost (host));
    rack.onResetWindowSizeRequested = [this] { resetWindowToDefaultSize(); };
    rack.onUiScaleChosen = [this] (int percent)
    {
        applyUiScalePercent (percent, true);
        preferences.flush();
    };
    rack.setUiScalePercent (uiScalePercent);

    // Over the rack, hidden until wanted; they take every click while shown.
    addChildComponent (aboutOverlay);
    addChildComponent (crashPrompt);
    addChildComponent (fileAnalysis);
    fileAnalysis.onChooseFile = [this] { chooseFileToAnalyse(); };
    // The services are created further down, after this callback is set, so they are checked here.
    // Only a card that was still analysing cancels the analyser's current job.
    fileAnalysis.onDismissed = [this] (bool wasAnalysing)
    {
        if (auto* analyser = services != nullptr && wasAnalysing ? services->getOfflineAnalyser() : nullptr)
            analyser->cancelCurrent();
    };
    rack.getTopBar().onAnalyseClicked = [this] { chooseFileToAnalyse(); };
    rack.onExportReportRequested = [this] { chooseReportDestination(); };
    // Receives this editor as its View, so it is built only after the overlays it drives through
    // that View have been added.
    services = std::make_unique<orvale::EditorServices> (p, preferences, static_cast<orvale::EditorServices::View&> (*this),
                                                         orvale::EditorServices::Settings::fromEnvironment (preferences), sessionStartMs);
    rack.setAnalytics (services->getAnalytics());
    // These callbacks use services without a check; it is set just above and is never reset in
    // this file.
    rack.getTopBar().onAboutRequested = [this] { services->showAboutOverlay (true); };
    aboutOverlay.onClose = [this] { services->showAboutOverlay (false); };
    aboutOverlay.onAutoSendChanged = [this] (bool on) { services->aboutAutoSendChanged (on); };
    aboutOverlay.onAnalyticsChanged = [this] (bool on) { services->aboutUsageDataChanged (on); };
    crashPrompt.onSend = [this] { services->startCrashSend (false); };
    crashPrompt.onSkip = [this] { services->skipCrashReport(); };
    crashPrompt.onAlwaysSend = [this] { services->startCrashSend (true); };
    crashPrompt.onOpenFolder = [this] { services->openCrashFolder(); };

    // The toast never takes clicks, so it cannot block the controls beneath it.
    toast.setInterceptsMouseClicks (false, false);
    toast.setColour (juce::Label::backgroundColourId, juce::Colour::fromFloatRGBA (0.08f, 0.08f, 0.08f, 0.85f));
    toast.setColour (juce::Label::textColourId, juce::Colours::white);
    toast.setJustificationType (juce::Justification::centred);
    toast.setFont (orvale::VantorTypography::uiLabel (13.0f));
    addChildComponent (toast);
    // Without a tooltip window no tooltip written for a control ever shows;
    // it is made when the pointer comes over the editor (any part of it).
    addMouseListener (this, true);
    services->start (host.getFileName());

    // Said once per process: the preferences file was kept aside, or its
    // changes cannot be saved.
    if (const auto notice = orvale::Preferences::takeNotice(); notice.isNotEmpty())
        showToast (notice, 8000);

    // Readouts reach the views thirty times a second: as often as the bars
    // and scopes are drawn; every record between two ticks is folded in.
    startTimerHz (activeTickHz);
    // Until this is set, captureManualResizeState ignores resizes, so sizes set while building
    // never count as the user's own.
    constructed = true;
    // Called directly so the first layout runs with constructed set, which records the size
    // reached as the last user size and scale.
    resized();
}

// Shutdown comes first: it stops the timer, so no tick touches the processor or the rack while the
// rest is taken down.
OrvaleAudioProcessorEditor::~OrvaleAudioProcessorEditor()
{
    beginShutdown (orvale::ShutdownReason::EditorClosed);
    preferences.setLastLaunchTimeMs (sessionStartMs != 0 ? sessionStartMs : juce::Time::currentTimeMillis(), true);
    preferences.flush();
    visualizerEngine.setRingBuffer (nullptr);
    processor.getRealTimeAnalyser().setWatched (false);
    // The look-and-feel is a member, so it is detached here before that member is destroyed, as
    // JUCE requires.
    setLookAndFeel (nullptr);
}

// Lower-cased matching: any of the name tokens inside the file name without its extension, or else
// either substring anywhere in the full path.
bool OrvaleAudioProcessorEditor::isFlStudioHost (const juce::File& hostFile)
{
    const auto name = hostFile.getFileNameWithoutExtension().toLowerCase();
    const auto path = hostFile.getFullPathName().toLowerCase();

    for (const char* token : { "fl studio", "fl64", "fl32", "fruity" })
        if (name.contains (token))
            return true;

    return path.contains ("image-line") || path.contains ("fl studio");
}

//==============================================================================
void OrvaleAudioProcessorEditor::deriveUiScale()
{
    // The scale follows the window, never the reverse. The current size gives the percent, and the
    // rack and the tooltip scale both take it (the tooltip as a fraction, so 141 becomes 1.41).
    uiScalePercent = scaleForSize (getWidth(), getHeight());
    rack.setUiScalePercent (uiScalePercent);
    lookAndFeel.setTooltipScale ((float) uiScalePercent / 100.0f);
}

// Clamps to the limits, then resizes under the programmatic flag so resized does not record the
// change as manual. Returns false when the clamped size is already current, and also when the size
// reached differs from the one asked for. For example, 2000 x 200 is asked for as 1680 x 270.
bool OrvaleAudioProcessorEditor::applyEditorSize (int width, int height)
{
    width = juce::jlimit (minWidth, maxWidth, width);
    height = juce::jlimit (minHeight, maxHeight, height);

    if (width == getWidth() && height == getHeight())
        return false;

    const juce::ScopedValueSetter<bool> guard (programmaticResize, true);
    setSize (width, height);
    return getWidth() == width && getHeight() == height;
}

// A stored size that equals a preset is replaced by the size the stored scale gives, and that size
// is stored. Any other stored size is restored, clamped, and the scale is derived from it,
// overriding the stored scale. For example, a stored 1250 x 760 with 100 percent opens at 840 x
// 540.
void OrvaleAudioProcessorEditor::applyInitialWindowSizingPolicy()
{
    uiScalePercent = juce::jlimit (50, 200, preferences.getUiScalePercent());
    const int w = preferences.getLastUserWidth(), h = preferences.getLastUserHeight();
    const bool storedPreset = std::any_of (presetSizes.begin(), presetSizes.end(), [&] (auto s) { return s.first == w && s.second == h; });

    if (storedPreset)
    {
        // A preset size is not restored: the stored scale decides the size.
        applyUiScalePercent (uiScalePercent, false);
        preferences.setLastUserSize (getWidth(), getHeight(), false);
        return;
    }

    const juce::ScopedValueSetter<bool> guard (programmaticResize, true);
    setSize (juce::jlimit (minWidth, maxWidth, w), juce::jlimit (minHeight, maxHeight, h));
    deriveUiScale();
}

// The percent sets the size: 150 gives 1260 x 810. The scale is then re-derived from the real
// bounds, so a size the host refused or that was clamped leaves the scale actually shown.
void OrvaleAudioProcessorEditor::applyUiScalePercent (int percent, bool persist)
{
    const double s = juce::jlimit (50, 200, percent) / 100.0;
    applyEditorSize (juce::roundToInt (baseWidth * s), juce::roundToInt (baseHeight * s));
    syncUiScaleFromCurrentBounds (persist);
}

void OrvaleAudioProcessorEditor::syncUiScaleFromCurrentBounds (bool persist)
{
    deriveUiScale();

    if (persist)
    {
        preferences.setUiScalePercent (uiScalePercent, false);
        preferences.setLastUserSize (getWidth(), getHeight(), false);
    }
}

// Returns to 840 x 540, which derives 100 percent; the scale and size are stored and flushed at
// once.
void OrvaleAudioProcessorEditor::resetWindowToDefaultSize()
{
    applyEditorSize (baseWidth, baseHeight);
    syncUiScaleFromCurrentBounds (true);
    preferences.flush();
}

// Only a resize from outside, by the user's corner or the host, after construction is recorded.
// Both places where this editor sets a size do so under programmaticResize.
void OrvaleAudioProcessorEditor::captureManualResizeState()
{
    if (! constructed || programmaticResize)
        return;

    preferences.setLastUserSize (getWidth(), getHeight(), false);
    syncUiScaleFromCurrentBounds (true);
}

//==============================================================================
void OrvaleAudioProcessorEditor::showToast (const juce::String& text, int durationMs)
{
    // Ignored during shutdown and for empty text. A new toast replaces the text of one still
    // showing and restarts its clock.
    if (isShuttingDown() || text.isEmpty())
        return;

    toastText = text;
    toast.setText (text, juce::dontSendNotification);
    toast.setVisible (true);
    toast.toFront (false);
    // Every toast lasts at least 1.5 s, so a 500 ms request gets 1500 ms.
    toastExpiryMs = juce::Time::currentTimeMillis() + std::max (durationMs, 1500);
}

// Expiry is checked only on timer ticks, so a toast hides on the first tick after its time, up to
// 100 ms late at the resting rate.
void OrvaleAudioProcessorEditor::updateToastLife()
{
    if (toast.isVisible() && juce::Time::currentTimeMillis() >= toastExpiryMs)
        toast.setVisible (false);
}

//==============================================================================
void OrvaleAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto& t = orvale::ThemeManager::instance().getTokens();
    g.fillAll (t.background);
    // The header band is 88 px at 1680 x 1080, scaled by the tighter axis. At 840 x 540, s is 0.5,
    // so the band is 44 px and the divider is the row at y 43.
    const double s = std::min (getWidth() / 1680.0, getHeight() / 1080.0);
    const int band = std::min (getHeight(), juce::roundToInt (88.0 * s));
    g.setColour (t.headerBand);
    g.fillRect (0, 0, getWidth(), band);
    g.setColour (t.headerDivider);
    g.fillRect (0, band - 1, getWidth(), 1);
}

void OrvaleAudioProcessorEditor::resized()
{
    rack.setBounds (getLocalBounds());
    aboutOverlay.setBounds (getLocalBounds());
    crashPrompt.setBounds (getLocalBounds());
    fileAnalysis.setBounds (getLocalBounds());
    rack.setUiScalePercent (uiScalePercent);

    // The toast strip takes the same scale. At 840 x 540, s of 0.5 gives h 16, m 20 and p 3, so
    // the toast sits at (20, 527) and is 800 x 10.
    const double s = std::min (getWidth() / 1680.0, getHeight() / 1080.0);
    const int h = std::min (getHeight(), juce::roundToInt (32.0 * s));
    const int m = juce::roundToInt (40.0 * s), p = juce::roundToInt (6.0 * s);
    toast.setBounds (m, getHeight() - h + p, std::max (0, getWidth() - 2 * m), std::max (0, h - 2 * p));
    // Runs last, after layout; it returns at once during construction and for sizes the editor set
    // itself.
    captureManualResizeState();
}

//==============================================================================
void OrvaleAudioProcessorEditor::handleNewSnapshot (const orvale::UiSnapshot& snapshot)
{
    // The copy is kept for the transport-built snapshots, which borrow its metering, and for the
    // report's sample rate.
    lastSnapshot = snapshot;
    hasLastSnapshot = true;
    rack.handleSnapshot (snapshot);
}

// A loud or playing tick clears the quiet clock and restores the active rate. The first quiet tick
// stamps the clock, and once quiet has lasted 1000 ms the rate drops to 10 Hz. The isResting
// checks keep the timer from being restarted on every tick.
void OrvaleAudioProcessorEditor::updateTickRate (bool quiet, double nowMs)
{
    if (! quiet)
    {
        quietSinceMs = -1.0;

        if (isResting())
            startTimerHz (activeTickHz);

        return;
    }

    if (quietSinceMs < 0.0)
        quietSinceMs = nowMs;
    else if (nowMs - quietSinceMs >= restAfterMs && ! isResting())
        startTimerHz (restingTickHz);
}

// When the processor has begun its shutdown, the editor starts its own, which stops this timer;
// until then, ticks during either shutdown return before touching the processor.
void OrvaleAudioProcessorEditor::timerCallback()
{
    deliveriesLastTick = 0;

    if (processor.getShutdownController().isShuttingDown() && ! shutdownController.isShuttingDown())
    {
        beginShutdown (orvale::ShutdownReason::HostUnload);
        return;
    }

    if (processor.getShutdownController().isShuttingDown() || shutdownController.isShuttingDown())
        return;

    orvale::UiSnapshot latest, delivered;
    int taken = 0;

    // At most 32 records are taken per tick; any more stay in the ring for the next tick.
    while (taken < maxDrainPerTick && processor.getUiSnapshotRing().pop (latest))
    {
        // The rack shows one record a tick: it stands for every record the
        // tick drained, so their peaks are folded into it.
        if (taken++ > 0)
            latest.metering.foldEarlierPeaks (delivered.metering);

        delivered = latest;

        // The visualizer takes every drained record, not only the one shown in the rack, and only
        // while the oscilloscope module is active.
        if (rack.isModuleActive (orvale::ModuleRack::ModuleId::Oscilloscope))
            visualizerEngine.ingestSnapshot (latest);
    }

    if (taken > 0)
    {
        handleNewSnapshot (delivered);
        ++deliveriesLastTick;
    }

    const double now = juce::Time::getMillisecondCounterHiRes();

    if (countWindowStartMs < 0.0 || now - countWindowStartMs >= 1000.0)
    {
        countWindowStartMs = now;
        drainedThisSecond = deliveriesThisSecond = 0;
    }

    drainedThisSecond += taken;
    deliveriesThisSecond += taken > 0 ? 1 : 0;

    // Quiet: nothing arrived, or what arrived is a stopped transport's
    // digital silence.
    const auto& m = delivered.metering;
    // -120 dBFS is the floor the processor publishes for a silent block, so both channels at or
    // below it while stopped count as digital silence.
    const bool quiet = taken == 0 || (! delivered.isPlaying && m.samplePeakLeftDbfs <= -120.0f && m.samplePeakRightDbfs <= -120.0f);
    updateTickRate (quiet, now);

    // The processor publishes a new version every processed block. The first always differs, since
    // versions start at 1 and this field starts at 0.
    if (processor.getTransportSnapshotVersion() != lastTransportVersion)
    {
        lastTransport = processor.getLatestTransportSnapshot();
        lastTransportVersion = lastTransport.version;
        services->noteTransport (lastTransport);

        orvale::UiSnapshot fromTransport;
        fromTransport.sampleRate = lastTransport.sampleRate;
        fromTransport.bpm = lastTransport.bpm;
        fromTransport.timeSeconds = lastTransport.timeSeconds;
        fromTransport.ppqPosition = lastTransport.ppqPosition;
        fromTransport.frameIndex = (std::int64_t) lastTransport.version;
        fromTransport.samplePosition = processor.getSamplesSinceTransportReset();
        fromTransport.isPlaying = lastTransport.isPlaying;
        fromTransport.hasHostTransport = lastTransport.hasHostPosition;

        // Metering and the reserved fields are carried over, so the rack keeps the last measured
        // readouts instead of a default-built snapshot's.
        if (hasLastSnapshot)
        {
            fromTransport.metering = lastSnapshot.metering;
            fromTransport.reservedA = lastSnapshot.reservedA;
            fromTransport.reservedB = lastSnapshot.reservedB;
            fromTransport.reservedFlag = lastSnapshot.reservedFlag;
        }

        lastSnapshot = fromTransport;
        hasLastSnapshot = true;

        // A tick that drained a record already gave the rack this moment; a
        // second record with the same time would be counted twice by the
        // views that integrate over time.
        if (taken == 0)
        {
            rack.handleSnapshot (fromTransport);
            ++deliveriesLastTick;
        }

        // The rack hears the host's play state on every new transport version, whichever path
        // delivered the snapshot.
        rack.setHostPlaying (fromTransport.isPlaying);
    }

    if (! isShuttingDown())
        updateToastLife();
}

//==============================================================================
void OrvaleAudioProcessorEditor::analyseFile (const juce::File& file)
{
    // There is no analyser without services or once shutdown has begun, and the call then does
    // nothing.
    auto* analyser = services != nullptr && ! isShuttingDown() ? services->getOfflineAnalyser() : nullptr;

    if (analyser == nullptr)
        return;

    const auto name = file.getFileName();
    // The card judges against whatever standard the reference view's standards panel has selected
    // at this moment.
    fileAnalysis.setStandard (rack.getReferenceView().getStandardsPanel().getStandard());
    fileAnalysis.setBounds (getLocalBounds());
    fileAnalysis.showAnalysing (name);

    // The analyser drops its callbacks when it is shut down with the editor;
    // the safe pointers cover a card that went first.
    juce::Component::SafePointer<orvale::FileAnalysisOverlay> card (&fileAnalysis);
    // The result and failure callbacks act only while the card is still analysing, so a card
    // dismissed in the meantime keeps its state.
    analyser->analyseFile (
        file,
        [card, name] (const orvale::AnalysisResult& result, bool fromCache)
        {
            if (card != nullptr && card->getState() == orvale::FileAnalysisOverlay::State::Analysing)
            {
                card->showResult (name, result, fromCache);

                // What the card says, for whoever follows the log (the
                // window's check reads it back after a real drop).
                juce::String line = card->getFigureTexts().joinIntoString (", ");

                for (const auto& row : card->getTargetRows())
                    if (row.platform.startsWith ("Spotify"))
                        line << "; " << row.platform << " " << row.change;

                if (const auto& verdict = card->getVerdict())
                    line << "; " << verdict->standardName << " " << verdict->overallText();

                orvale::DebugLog::get().pushEntry ("FileAnalysis", line.toRawUTF8());
            }
        },
        [card] (float proportion)
        {
            if (card != nullptr)
                card->setProgress (proportion);
        },
        {},
        [card, name] (const juce::String& reason)
        {
            if (card != nullptr && card->getState() == orvale::FileAnalysisOverlay::State::Analysing)
                card->showFailure (name, reason);
        });
}

void OrvaleAudioProcessorEditor::chooseFileToAnalyse()
{
    if (isShuttingDown())
        return;

    // The format manager exists only to build the dialog's wildcard of readable audio types.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    launchChooser (juce::String::fromUTF8 ("Analyse file\xe2\x80\xa6"), {}, formats.getWildcardForAllFormats(),
                   juce::FileBrowserComponent::openMode, [] (OrvaleAudioProcessorEditor& e, const juce::File& f) { e.analyseFile (f); });
}

void OrvaleAudioProcessorEditor::launchChooser (const juce::String& title, const juce::File& initial, const juce::String& patterns, int mode,
                                                std::function<void (OrvaleAudioProcessorEditor&, const juce::File&)> onChosen)
{
    // One dialog at a time: a new one replaces one still open. The editor
    // may be gone by the time the user answers.
    fileChooser = std::make_unique<juce::FileChooser> (title, initial, patterns);
    juce::Component::SafePointer<OrvaleAudioProcessorEditor> self (this);
    // File selection is always added to the mode. A cancelled dialog yields an empty file, which
    // is ignored, as is any answer that arrives after the editor is gone.
    fileChooser->launchAsync (mode | juce::FileBrowserComponent::canSelectFiles,
                              [self, onChosen = std::move (onChosen)] (const juce::FileChooser& chooser)
                              {
                                  if (self != nullptr && chooser.getResult() != juce::File())
                                      onChosen (*self, chooser.getResult());
                              });
}

bool OrvaleAudioProcessorEditor::exportReport (const juce::File& target)
{
    orvale::ReportExporter::Summary summary;
    summary.metering = rack.getLastMetering();
    summary.playedSeconds = rack.getReferenceView().getPlayedSeconds();
    summary.sampleRate = lastSnapshot.sampleRate;
    summary.verdict = rack.getReferenceView().getStandardsPanel().getVerdict();

    // The graph as it looks, or, while it is hidden, drawn at a size of its own.
    auto& graph = rack.getGraphView();
    const auto bounds = graph.getBounds();

    // A hidden graph has empty bounds. It is given 1200 x 360 just for the snapshot, which is
    // taken at scale 2, and its old bounds are put back afterwards.
    if (bounds.isEmpty())
        graph.setSize (1200, 360);

    const auto image = graph.createComponentSnapshot (graph.getLocalBounds(), true, 2.0f);

    if (bounds.isEmpty())
        graph.setBounds (bounds);

    // The files go in the target's folder, with the target's name minus its extension as their
    // base: choosing mix.json gives the base mix.
    const auto error = orvale::ReportExporter::writeAll (target.getParentDirectory(), target.getFileNameWithoutExtension(), summary,
                                                         processor.getLoudnessHistory(), image);

    // A non-empty error string means the report failed; it is shown for 6 s and the result is
    // false.
    if (error.isNotEmpty())
    {
        showToast ("Report not saved: " + error, 6000);
        return false;
    }

    showToast ("Report saved: " + target.getFileNameWithoutExtension() + ".json, .csv, -history.csv and .png", 4000);
    return true;
}

void OrvaleAudioProcessorEditor::chooseReportDestination()
{
    if (isShuttingDown())
        return;

    // The default name carries the local date and time to the minute and is offered in the user's
    // documents folder.
    const auto name = "Vantor report " + juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H-%M");
    launchChooser (juce::String::fromUTF8 ("Export report\xe2\x80\xa6"),
                   juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (name + ".json"), "*.json",
                   juce::FileBrowserComponent::saveMode, [] (OrvaleAudioProcessorEditor& e, const juce::File& f) { e.exportReport (f); });
}

bool OrvaleAudioProcessorEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Any single file: one that cannot be read says why on the card.
    return files.size() == 1 && ! isShuttingDown();
}

void OrvaleAudioProcessorEditor::filesDropped (const juce::StringArray& files, int, int)
{
    if (files.size() == 1)
        analyseFile (juce::File (files[0]));
}

void OrvaleAudioProcessorEditor::mouseEnter (const juce::MouseEvent&)
{
    // The listener added in the constructor covers every nested child, so entering any of them
    // lands here. The window is made once, and never after shutdown.
    if (tooltipWindow == nullptr && ! shutdownController.isShuttingDown())
        tooltipWindow = std::make_unique<juce::TooltipWindow> (this, tooltipDelayMs);
}

void OrvaleAudioProcessorEditor::mouseExit (const juce::MouseEvent& e)
{
    // Moving from one part to another leaves one inside the editor; only a
    // pointer outside it has left.
    if (! getLocalBounds().contains (e.getEventRelativeTo (this).getPosition()))
        tooltipWindow.reset();
}

//==============================================================================
void OrvaleAudioProcessorEditor::beginShutdown (orvale::ShutdownReason reason)
{
    // The controller decides whether a shutdown starts; when it refuses, nothing below runs.
    if (! shutdownController.beginShutdown (reason))
        return;

    // The timer stops first, so no tick drains or delivers while the rack and services are taken
    // down.
    stopTimer();
    tooltipWindow.reset();
    rack.beginShutdown();

    if (services != nullptr)
        services->beginShutdown();
}

//==============================================================================
void OrvaleAudioProcessorEditor::showCrashPrompt (const orvale::CrashInfo& info)
{
    crashPrompt.setBounds (getLocalBounds());
    crashPrompt.showPrompt (info);

    if (toast.isVisible())
        toast.toFront (false);
}

void OrvaleAudioProcessorEditor::hideCrashPrompt()
{
    crashPrompt.setVisible (false);
}

void OrvaleAudioProcessorEditor::setCrashPromptBusy (bool busy)
{
    crashPrompt.setBusy (busy);
}

void OrvaleAudioProcessorEditor::setAboutSwitches (bool autoSend, bool usageData)
{
    aboutOverlay.setAutoSendEnabled (autoSend);
    aboutOverlay.setAnalyticsEnabled (usageData);
}

void OrvaleAudioProcessorEditor::showAbout (bool show)
{
    aboutOverlay.setBounds (getLocalBounds());
    aboutOverlay.showOverlay (show);

    // When shown, the overlay comes to the front and takes focus. When hidden, it goes behind the
    // rack, and the editor takes keyboard focus back if it is on screen.
    if (show)
    {
        aboutOverlay.toFront (true);
    }
    else
    {
        aboutOverlay.toBack();

        if (isShowing())
            grabKeyboardFocus();
    }

    repaint();
}

void OrvaleAudioProcessorEditor::notifyHostShutdown()
{
    // Marks that the processor announced its shutdown, then shuts the editor down with the
    // host-unload reason.
    hostShutdownNoticed = true;
    beginShutdown (orvale::ShutdownReason::HostUnload);
}
