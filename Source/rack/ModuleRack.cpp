/*
 * Builds the main analyser rack: a top bar, a left dock holding the meters side panel, a centre
 * grid of module tiles with reference and expanded views, a right dock with the spectrograph tile,
 * and a render host drawn on top. configure must run once the processor, preferences and engine
 * exist. It restores the side panel, then session state (the processor's copy, else the
 * preferences' copy, else a first-run look), and pushes a first scene. Each audio snapshot goes
 * through handleSnapshot into the feeds, the top bar and a new render scene carrying per-layer
 * version counters. beginShutdown sets an atomic flag that later entry points check, and drops
 * every outside pointer.
 */
#include "rack/ModuleRack.h"

#include "ui/BeneathPainter.h"

#include "rack/LayoutDialog.h"
#include "rack/LayoutScrim.h"

#include "metering/PlatformTargets.h"

#include "ui/UIThemeTokens.h"
#include "ui/VantorTypography.h"
#include "ui/DrawnText.h"

#include <cmath>

namespace orvale
{
namespace
{
/** How often the spectrograph's picture is repainted: the scroll reads as
    smooth at 30 frames a second; the high-quality mode doubles it. */
int spectrogramRateHz (bool flStudio, SpectrogramQuality quality) noexcept
{
    // With flStudio set the rate stays 30 even in HQ mode.
    return ! flStudio && quality == SpectrogramQuality::HQ ? 60 : 30;
}
} // namespace

namespace
{
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }
} // namespace

ModuleRack::ModuleRack()
{
    setOpaque (true);
    setWantsKeyboardFocus (true);
    // The matching removeListener is in the destructor.
    ThemeManager::instance().addListener (this);

    addAndMakeVisible (topBar);
    addAndMakeVisible (leftDock);
    addAndMakeVisible (centrePanel);
    addAndMakeVisible (rightDock);
    for (auto* splitter : { &leftSplitter, &rightSplitter })
        splitter->setTooltip ("Drag to resize the panel; double-click for the width that follows the window");

    addAndMakeVisible (leftSplitter);
    addAndMakeVisible (rightSplitter);
    addAndMakeVisible (renderHost);
    // Kept above the other children so the rendered layers cover the tiles;
    // setFlStudioCompatibilityMode reverses this.
    renderHost.setAlwaysOnTop (true);

    leftDock.addAndMakeVisible (sidePanel);
    rightDock.addAndMakeVisible (spectrogramTile);

    for (auto id : ModuleRegistry::gridModules)
        centrePanel.addAndMakeVisible (tileFor (id));

    // Added hidden; the main view and expanded mode decide when they show.
    centrePanel.addChildComponent (referenceView);
    centrePanel.addChildComponent (expandedView);
    centrePanel.addAndMakeVisible (separatorLayer);

    configureTopBar();
    configureTiles();
    options.onSpectrogramSchemeChosen = [this] (SpectrogramColourMap::Scheme scheme)
    {
        if (preferences != nullptr)
            preferences->setSpectrogramColourScheme (scheme, true);
    };
    configureLayoutDialog();

    // The detailed view holds a single widget, the stats rail, under the key meters.main.
    sidePanel.setWidgets ({ { "meters.main", &statsRail } });
    // The rack paints the side panel's background into its own cache (rebuildBackgroundCache), so
    // the panel skips it.
    sidePanel.setBackgroundDrawnByOwner (true);
    sidePanel.onStateChanged = [this] (const MetersSidePanel::State& s) { onSidePanelStateChanged (s); };

    expandedView.onBack = [this] { exitExpandedMode(); };
    expandedView.onOptions = [this] { openOptionsSheet (mode.expandedModule(), expandedView.getOptionsButton()); };
    sidePanel.onOptionsRequested = [this] (juce::Point<int> where)
    {
        // The menu point is in side-panel coordinates; adding the panel's position and its dock's
        // position turns an 8x8 anchor around it into rack coordinates, since the dock is a direct
        // child of the rack.
        launchOptionsSheet (ModuleId::Meters, juce::Rectangle<int> (where.x - 4, where.y - 4, 8, 8) + sidePanel.getParentComponent()->getPosition() + sidePanel.getPosition());
    };

    docks.onLayoutChanged = [this] { resized(); };
    docks.onWidthsChosen = [this] { queueSessionStatePersist(); };
    docks.onRightWidthChosen = [this] (int px)
    {
        if (preferences != nullptr)
            preferences->setSpectrogramPanelWidthPx (px, true);
    };
    // Width the docks may share: the rack width less 16 px.
    docks.contentWidth = [this] { return getWidth() - 16; };

    // The views' hover readouts become the rack's bubble.
    for (auto* view : views)
        view->hover.onChange = [this, view] (const HoverReadout::Info& h) { showReadout (*view, h.visible, h.position, h.text); };

    // The debounced persister calls writeSessionState when it fires.
    persister.write = [this] { writeSessionState(); };
    setEnabledMask (mode.mask(), false);
    statsRail.setExpandedMode (true);
    statsRail.setWideTileMode (false);
    applyThemeState();
}

ModuleRack::~ModuleRack()
{
    // The timer stops first so no tick runs during teardown; reclaiming controls before closing
    // the call-out keeps them out of a sheet deleted later.
    stopTimer();
    options.reclaim();
    closeOptionsSheet();
    ThemeManager::instance().removeListener (this);
}

void ModuleRack::configureTopBar()
{
    std::vector<ModuleTopBar::ModuleEntry> tabs;

    for (auto id : ModuleRegistry::tabOrder)
        tabs.push_back ({ (int) id, ModuleRegistry::entry (id).tabLabel, ModuleRegistry::entry (id).description });

    topBar.setModules (tabs);
    topBar.setSubtitleText ("Precision Audio Intelligence");
    topBar.onModuleToggled = [this] (int id, bool on) { handleToggle ((ModuleId) id, on); };
    topBar.onModuleClicked = [this] (int id)
    {
        // Clicks on an id the registry rejects, or on an inactive module, are ignored.
        if (ModuleRegistry::isValid (id) && isModuleActive ((ModuleId) id))
            setHoveredModule ((ModuleId) id);
    };
    topBar.onLayoutClicked = [this] (juce::Component&) { showLayoutDialog(); };
    // The targets button toggles between the module grid and the reference view.
    topBar.onTargetsClicked = [this] (juce::Component&) { setMainView (mode.mainView() == MainView::Modules ? MainView::Reference : MainView::Modules, true); };
    topBar.setTargetsCaption ("Targets");
    topBar.onResetClicked = [this] { resetLoudness(); };
    sidePanel.getDashboard().onReset = [this] { resetLoudness(); };
    referenceView.onExportReport = [this]
    {
        if (onExportReportRequested)
            onExportReportRequested();
    };
    referenceView.getStandardsPanel().onChoiceChanged = [this]
    {
        // A new delivery standard changes the integrated window used by the dashboard and the
        // graph.
        updateIntegratedWindow();
        queueSessionStatePersist();
    };
}

void ModuleRack::configureTiles()
{
    for (auto id : ModuleRegistry::gridModules)
    {
        auto& tile = tileFor (id);
        tile.setPersistentHeader (true);
        // The expand button and a header double-click both expand the tile.
        tile.onExpandClicked = [this, id] { enterExpandedMode (id, ExpandedOrigin::User); };
        tile.onHeaderDoubleClicked = [this, id] { enterExpandedMode (id, ExpandedOrigin::User); };
        tile.onDragStarted = [this, id] { beginTileInteraction (id); };
        tile.onDragMoved = [this] (juce::Point<int> o) { updateTileInteraction (o); };
        tile.onDragEnded = [this] (juce::Point<int> o) { endTileInteraction (o); };
        tile.onOptionsClicked = [this, id] { openOptionsSheet (id, tileFor (id).getOptionsButton()); };
        // Leaving a tile clears the hover rather than moving it.
        tile.onHoverChanged = [this, id] (bool h) { setHoveredModule (h ? std::optional<ModuleId> (id) : std::nullopt); };
    }

    spectrogramTile.onOptionsClicked = [this] { openOptionsSheet (ModuleId::Spectrograph, spectrogramTile.getOptionsButton()); };

    spectrogramTile.setPersistentHeader (true);
    // The spectrograph tile lives in the right dock, outside the grid, and cannot be expanded.
    spectrogramTile.setExpandButtonEnabled (false);
}

//==============================================================================
void ModuleRack::configure (OrvaleAudioProcessor& p, Preferences& prefs, VisualizerEngine& engine)
{
    processor = &p;
    preferences = &prefs;
    visualizerEngine = &engine;

    docks.setRightWidth (prefs.getSpectrogramPanelWidthPx());

    // The user's choice, which this instance may not have read yet if it
    // was made in another one.
    p.setResetOnTransport (prefs.isLoudnessResetOnTransport());
    // The processor is updated first and then read back, so the reference view follows the value
    // the processor actually holds.
    referenceView.setRestartsWithTransport (p.isResetOnTransport());

    rendererPreference = prefs.getRendererPreference();
    diagnosticsHud = prefs.isRendererDiagnosticsHudEnabled();
    renderHost.setUiScalePercent (uiScalePercent);
    renderHost.setTargetFps (60);
    renderHost.setRendererPreference (rendererPreference, diagnosticsHud, true);

    ThemeManager::instance().setTheme (prefs.getUiTheme(), true);
    applyThemeState();

    feeds.connect (p.getEditorFeeds(), &engine);
    spectrogramView.setUiUpdateRateHz (spectrogramRateHz (flStudioCompatibility, p.getSpectrogramQuality()));
    spectrogramView.setColourScheme (prefs.getSpectrogramColourScheme());
    options.showViewSettings (prefs.getSpectrogramColourScheme());

    // A stale index is clamped so previewChoices is always indexed in bounds.
    targetPresetIndex = juce::jlimit (0, PlatformTargets::numPreviewChoices - 1, targetPresetIndex);
    topBar.setTargetsCaption ("Targets");
    updateTargetsPreview();
    updateIntegratedWindow();

    {
        // While restoring is set, onSidePanelStateChanged neither writes preferences nor queues a
        // persist, so loading the saved panel state does not write it straight back.
        const juce::ScopedValueSetter<bool> guard (restoring, true);
        setEnabledMask (prefs.getModuleMask(), false);

        MetersSidePanel::State s;
        s.isOpen = prefs.isMetersPanelOpen();
        s.isCollapsed = prefs.isMetersPanelCollapsed();
        // The stored preset is clamped to the enum's 0..2; any positive mode means Detailed.
        s.widthPreset = (MetersSidePanel::WidthPreset) juce::jlimit (0, 2, prefs.getMetersPanelWidthPreset());
        s.widthPx = prefs.getMetersPanelWidthPx();
        s.mode = prefs.getMetersPanelMode() > 0 ? MetersSidePanel::SidePanelMetersView::Detailed : MetersSidePanel::SidePanelMetersView::Dashboard;
        s.widgetOrder = prefs.getMetersPanelWidgetOrder();
        applySidePanelState (s);
    }

    // The project's copy, else the last instance's, else the first-run look.
    if (! restoreSessionState (p.getUiSessionState(), "processor") && ! restoreSessionState (prefs.getUiSessionState(), "preferences"))
        applyInitialUiStateFallback();

    // The processor's copy is rewritten from what is now applied, whichever source it came from.
    p.setUiSessionState (serialiseSessionState());
    resized();
    sendRenderScene ({});
}

//==============================================================================
void ModuleRack::resetLoudness()
{
    // After beginShutdown the processor pointer is gone and the views are winding down, so a late
    // reset does nothing.
    if (shuttingDown.load())
        return;

    if (processor != nullptr)
        processor->resetLoudnessIntegrators();

    // Besides the processor's integrators, the held-back feed data and each local readout are
    // cleared, so none shows a figure from before the reset.
    feeds.forgetHeldBack();
    sidePanel.getDashboard().showReset();
    sidePanel.getRail().showReset();
    statsRail.resetLocal();
    referenceView.resetMeasurement();
}

void ModuleRack::updateResetPlacement()
{
    // The dashboard's own button counts only when it and every parent up to
    // the rack are visible; otherwise the top bar carries one.
    bool dashboardShows = sidePanel.getState().isOpen && ! sidePanel.getState().isCollapsed;

    // Walks from the reset button up through its parents to the rack. Any hidden or zero-size
    // ancestor means the button cannot be seen. In detailed mode the hidden dashboard ends the
    // walk and the top bar shows its reset instead.
    for (juce::Component* c = &sidePanel.getDashboard().getResetButton(); dashboardShows && c != nullptr && c != this; c = c->getParentComponent())
        dashboardShows = c->isVisible() && ! c->getBounds().isEmpty();

    topBarReset = ! dashboardShows;
    topBar.setResetVisible (topBarReset);
}

void ModuleRack::handleSnapshot (const UiSnapshot& snapshot)
{
    if (shuttingDown.load())
        return;

    lastMetering = snapshot.metering;
    hasMetering = true;

    RackFeeds::Audience audience;
    // 60 Hz for the reference or an expanded view; otherwise 30 Hz with flStudio compatibility and
    // 45 Hz without.
    audience.rateHz = (mode.mainView() == MainView::Reference || mode.isExpanded()) ? 60.0 : (flStudioCompatibility ? 30.0 : 45.0);
    // The graph is fed only when it can be seen: its tile is visible, or it is the expanded
    // module.
    audience.graph = isModuleActive (ModuleId::Graph) && (graphTile.isVisible() || (mode.isExpanded() && mode.expandedModule() == ModuleId::Graph));
    audience.stereo = isModuleActive (ModuleId::Stereo);
    audience.waveform = isModuleActive (ModuleId::Waveform);
    audience.spectrograph = isModuleActive (ModuleId::Spectrograph);
    feeds.deliver (snapshot, audience);

    hostPlaying = snapshot.isPlaying;

    // A rate at or below 1 kHz counts as unknown and keeps the last good value.
    if (snapshot.sampleRate > 1000.0)
        sampleRate = snapshot.sampleRate;

    updateTopBarStatus();
    updateTargetsPreview();

    auto invalidation = render::LayerInvalidation::none();
    // The overlay always redraws, since the status and playing state may have changed.
    invalidation.overlay = true;
    invalidation.spectrum = isModuleActive (ModuleId::Spectrum);
    invalidation.waveform = isModuleActive (ModuleId::Waveform);
    invalidation.spectrogram = isModuleActive (ModuleId::Spectrograph);
    // A layer's version rises only when its module is active, so an inactive layer keeps its old
    // version.
    spectrumVersion += invalidation.spectrum ? 1 : 0;
    waveformVersion += invalidation.waveform ? 1 : 0;
    spectrogramVersion += invalidation.spectrogram ? 1 : 0;
    sendRenderScene (invalidation);
}

void ModuleRack::setHostPlaying (bool playing)
{
    hostPlaying = playing;

    if (isModuleActive (ModuleId::Waveform))
        waveformPanel.setHostPlaying (playing);

    updateTopBarStatus();
    auto invalidation = render::LayerInvalidation::none();
    invalidation.overlay = true;
    sendRenderScene (invalidation);
}

void ModuleRack::sendRenderScene (const render::LayerInvalidation& invalidation)
{
    if (shuttingDown.load())
        return;

    render::RenderScene scene;
    scene.bounds = renderHost.getLocalBounds();
    scene.scale = (float) uiScalePercent / 100.0f;
    // The sequence grows with every scene sent, including ones that change nothing else.
    scene.sequence = ++sceneSequence;
    scene.themeVersion = themeVersion;
    scene.layoutVersion = layoutVersion;
    scene.hostPlaying = hostPlaying;
    scene.invalidation = invalidation;
    scene.spectrum = { spectrumTile.getBounds(), spectrumVersion, spectrumTile.isVisible() };
    scene.waveform = { waveformTile.getBounds(), waveformVersion, waveformTile.isVisible() };
    scene.spectrogram = { spectrogramTile.getBounds(), spectrogramVersion, spectrogramTile.isVisible() };
    renderHost.setScene (scene);
}

void ModuleRack::updateTopBarStatus()
{
    // 48000 Hz shows as "48.0 kHz"; an unknown rate shows "-- kHz".
    const auto rateText = sampleRate > 1000.0 ? juce::String (sampleRate / 1000.0, 1) + " kHz" : juce::String ("-- kHz");
    topBar.setStatusText (juce::String (hostPlaying ? "LIVE" : "IDLE") + juce::String::fromUTF8 (" \xe2\x80\xa2 ") + rateText);
}

void ModuleRack::setTargetPresetIndex (int index)
{
    targetPresetIndex = juce::jlimit (0, PlatformTargets::numPreviewChoices - 1, index);
    updateTargetsPreview();
    updateIntegratedWindow();
}

std::optional<juce::Range<double>> ModuleRack::integratedWindow() const
{
    // The chosen standard's tolerance; without one (or for a standard that
    // does not judge integrated loudness) the previewed platform's target,
    // within a loudness unit.
    if (const auto& standard = referenceView.getStandardsPanel().getStandard())
        if (const auto window = DeliveryStandards::integratedWindow (*standard))
            return window;

    // A target of -14 gives the window -15 to -13.
    const auto& choice = PlatformTargets::previewChoices[(size_t) targetPresetIndex];
    const double target = PlatformTargets::presetById (choice.presetId).target;
    return juce::Range<double> (target - 1.0, target + 1.0);
}

void ModuleRack::updateIntegratedWindow()
{
    const auto window = integratedWindow();
    sidePanel.getDashboard().setIntegratedWindow (window);
    // The graph's target line sits at the window's centre: -14 for -15..-13.
    graphView.setTargetLufs (window ? std::optional<float> ((float) window->getStart() + (float) window->getLength() * 0.5f) : std::nullopt);
}

juce::String ModuleRack::buildTargetsPreviewText() const
{
    // Before the first snapshot the preview gets no measured loudness rather than a zero.
    return PlatformTargets::previewText (targetPresetIndex, hasMetering ? std::optional<float> (lastMetering.lufsIntegrated) : std::nullopt);
}

void ModuleRack::updateTargetsPreview()
{
    topBar.setTargetsPreviewText (buildTargetsPreviewText());
}

void ModuleRack::setUiScalePercent (int percent)
{
    // The scale is kept within 50–200 %, so 250 becomes 200.
    uiScalePercent = juce::jlimit (50, 200, percent);

    if (layoutDialog != nullptr)
        layoutDialog->selectUiScale (uiScalePercent);

    renderHost.setUiScalePercent (uiScalePercent);
    sendRenderScene ({});
}

void ModuleRack::setFlStudioCompatibilityMode (bool on)
{
    if (on == flStudioCompatibility)
        return;

    flStudioCompatibility = on;
    // In compatibility mode the render host goes to the back instead of staying on top, and
    // timerCallback skips the hover animation.
    renderHost.setAlwaysOnTop (! on);

    if (on)
        renderHost.toBack();

    clearHover();
    applyBubbleVisualState();

    // processor is null before configure and after shutdown; Standard quality sets the rate then.
    spectrogramView.setUiUpdateRateHz (spectrogramRateHz (on, processor != nullptr ? processor->getSpectrogramQuality() : SpectrogramQuality::Standard));
    updateTimerScheduling();
}

//==============================================================================
void ModuleRack::applySidePanelState (const MetersSidePanel::State& s)
{
    sidePanel.setState (s);
    const auto& applied = sidePanel.getState();
    // The docks read the panel width only after setState has clamped it.
    docks.followSidePanelWidth();
    statsRail.setExpandedMode (true);
    statsRail.setWideTileMode (false);
    // The Meters tab shows as enabled only while the full panel is visible, not when it is folded
    // or closed.
    topBar.setModuleEnabled ((int) ModuleId::Meters, applied.isOpen && ! applied.isCollapsed);
}

void ModuleRack::onSidePanelStateChanged (const MetersSidePanel::State& s)
{
    statsRail.setExpandedMode (true);
    statsRail.setWideTileMode (false);

    // The preference writes pass false and are skipped while restoring, so applying saved values
    // does not write them back.
    if (preferences != nullptr && ! restoring)
    {
        preferences->setMetersPanelOpen (s.isOpen, false);
        preferences->setMetersPanelCollapsed (s.isCollapsed, false);
        preferences->setMetersPanelWidthPreset ((int) s.widthPreset, false);
        preferences->setMetersPanelWidthPx (s.widthPx, false);
        preferences->setMetersPanelMode ((int) s.mode, false);
        preferences->setMetersPanelWidgetOrder (s.widgetOrder, false);
    }

    topBar.setModuleEnabled ((int) ModuleId::Meters, s.isOpen && ! s.isCollapsed);
    resized();

    if (! restoring)
        queueSessionStatePersist();
}

void ModuleRack::showReadout (juce::Component& view, bool visible, juce::Point<float> position, const juce::String& text)
{
    const auto before = readoutBubble();
    readoutVisible = visible;
    readoutText = visible ? text : juce::String();

    // The point is converted from the view's coordinates to the rack's; a hidden readout keeps its
    // last position.
    if (visible)
        readoutPosition = getLocalPoint (&view, position);

    // Only where the bubble was and is: a hover moves it at the pointer's rate.
    repaint (before.getUnion (readoutBubble()).expanded (2.0f).getSmallestIntegerContainer());
}

juce::Rectangle<float> ModuleRack::readoutBubble() const
{
    if (! readoutVisible || readoutText.isEmpty())
        return {};

    // As wide as its text: a readout of every series is longer than one.
    const float width = std::min ((float) getWidth() - 8.0f, VantorTypography::uiLabel (11.6f).getStringWidthFloat (readoutText) + 16.0f);
    // Placed 8 px right of and 30 px above the pointer, pulled back inside the right and bottom
    // edges, and kept at least 4 px from the left and top.
    const float x = std::min ((float) getWidth() - width - 4.0f, readoutPosition.x + 8.0f);
    const float y = std::min ((float) getHeight() - 26.0f, readoutPosition.y - 30.0f);
    return { std::max (4.0f, x), std::max (4.0f, y), std::max (0.0f, width), 22.0f };
}

void ModuleRack::updateTimerScheduling()
{
    if (shuttingDown.load())
    {
        stopTimer();
        timerRateHz = 0;
        return;
    }

    // 60 Hz while the hover animates (never with flStudio compatibility), 30 Hz while a session
    // write is pending, otherwise stopped.
    const int wanted = ! flStudioCompatibility && hover.isAnimating() ? 60 : (persister.isPending() ? 30 : 0);

    // Nothing to do when the rate is unchanged and the timer's running state already matches it:
    // stopped for 0, running otherwise.
    if (wanted == timerRateHz && (wanted == 0) != isTimerRunning())
        return;

    timerRateHz = wanted;

    if (wanted == 0)
    {
        stopTimer();
        return;
    }

    startTimerHz (wanted);
    // Resetting the tick time keeps the first dt from spanning the idle gap.
    lastTimerTickMs = nowMs();
}

void ModuleRack::timerCallback()
{
    if (shuttingDown.load())
        return;

    const double now = nowMs();
    // A negative lastTimerTickMs means no tick has happened yet, so one 60 Hz frame is assumed.
    const double dt = lastTimerTickMs < 0.0 ? 1.0 / 60.0 : (now - lastTimerTickMs) / 1000.0;
    lastTimerTickMs = now;
    // The reset button's placement is rechecked on every tick.
    updateResetPlacement();

    if (! flStudioCompatibility)
    {
        const bool wasAnimating = hover.isAnimating();

        // wasAnimating forces one more update on the step where the animation settles, so its
        // final state is drawn.
        if (hover.step (dt) || wasAnimating)
        {
            applyBubbleVisualState();
            auto invalidation = render::LayerInvalidation::none();
            invalidation.overlay = true;
            sendRenderScene (invalidation);
        }
    }

    flushSessionStateDebounced();
    // Rescheduling after each tick lets the timer slow down or stop once the animation ends and no
    // write is pending.
    updateTimerScheduling();
}

//==============================================================================
bool ModuleRack::keyPressed (const juce::KeyPress& key)
{
    // Key code and text character are both checked, so the letter in either case and either form
    // is caught.
    const bool r = key.getKeyCode() == 'r' || key.getKeyCode() == 'R' || key.getTextCharacter() == 'r' || key.getTextCharacter() == 'R';

    // R resets only with no modifier held and while the layout dialog is closed.
    if (r && ! key.getModifiers().isAnyModifierKeyDown() && ! isLayoutDialogVisible())
    {
        resetLoudness();
        return true;
    }

    if (key != juce::KeyPress::escapeKey)
        return false;

    // Escape undoes one thing per press, in this order: the layout dialog, the reference view, a
    // tile drag, the options sheet, then expanded mode.
    if (isLayoutDialogVisible())
    {
        closeLayoutDialog();
        return true;
    }

    if (mode.mainView() == MainView::Reference)
    {
        setMainView (MainView::Modules, true);
        return true;
    }

    if (tileDrag.isRunning())
    {
        cancelTileInteraction();
        return true;
    }

    if (optionsCallOut != nullptr)
    {
        closeOptionsSheet();
        return true;
    }

    if (mode.isExpanded())
    {
        exitExpandedMode();
        return true;
    }

    return false;
}

void ModuleRack::applyThemeState()
{
    // Marks the cached background stale and bumps themeVersion, so the next scene carries the
    // change to the renderer.
    backgroundDirty = true;
    BeneathPainter::backgroundChanged (*this);
    ++themeVersion;
    options.restyle();
    applyBubbleVisualState();

    if (processor != nullptr)
        spectrogramView.setUiUpdateRateHz (spectrogramRateHz (flStudioCompatibility, processor->getSpectrogramQuality()));

    sendRenderScene ({});
    repaint();
}

void ModuleRack::beginShutdown()
{
    bool expected = false;

    // Only the first call proceeds; compare_exchange_strong makes any later call, from any thread,
    // return at once.
    if (! shuttingDown.compare_exchange_strong (expected, true))
        return;

    // The call-out box deletes its sheet later, on the message loop; the
    // controls it borrowed come back now, so nothing can reach them through a
    // sheet outliving this rack.
    options.reclaim();
    closeOptionsSheet();
    closeLayoutDialog();
    cancelTileInteraction();

    // A change made just before the window closed is written now, not lost
    // (to the processor only while it is not shutting down itself).
    flushPendingSessionState();
    stopTimer();
    timerRateHz = 0;
    renderHost.setRendererPreference (render::RendererPreference::Off, false, true);
    setMainCanvasModulesActive (false);
    spectrogramView.setActive (false);

    // Nothing may reach the processor once it is shutting down.
    feeds.connect ({}, nullptr);
    // The pointers are cleared last, after every step above that still used them.
    processor = nullptr;
    preferences = nullptr;
    visualizerEngine = nullptr;
    analytics = nullptr;
}

//==============================================================================
void ModuleRack::rebuildBackgroundCache()
{
    RackBackground::Panels panels;

    if (leftDock.isVisible())
    {
        panels.leftDock = leftDock.getBounds().toFloat();

        // The side panel's bounds are relative to the dock, so the dock's position is added.
        if (sidePanel.getState().isOpen)
            panels.sidePanel = sidePanel.getBounds().toFloat() + leftDock.getPosition().toFloat();
    }

    if (rightDock.isVisible())
        panels.rightDock = rightDock.getBounds().toFloat();

    if (centrePanel.isVisible())
        panels.centre = centrePanel.getBounds().toFloat();

    // A zero-size rack still gets a 1x1 image, the same size paint compares against.
    backgroundCache = RackBackground::render (std::max (1, getWidth()), std::max (1, getHeight()), tokens(), panels);
    backgroundDirty = false;
}

void ModuleRack::paint (juce::Graphics& g)
{
    // Rebuilt when marked dirty, when the cache is not valid, or when the rack's size no longer
    // matches the cached image.
    if (backgroundDirty || ! backgroundCache.isValid() || backgroundCache.getWidth() != std::max (1, getWidth())
        || backgroundCache.getHeight() != std::max (1, getHeight()))
        rebuildBackgroundCache();

    // The views are opaque but sit in translucent cards, so JUCE would paint
    // the background under every frame a view draws; they cover it anyway.
    for (int i = 0; i < ModuleRegistry::count; ++i)
    {
        auto& content = tileFor ((ModuleId) i).getContent();
        // A tile's content is clipped out only if it is opaque and it and every ancestor up to the
        // rack are visible and untransformed; otherwise the background is painted beneath it as
        // usual.
        bool shown = content.isOpaque();

        for (auto* c = &content; shown && c != nullptr && c != this; c = c->getParentComponent())
            shown = c->isVisible() && c->getTransform().isIdentity();

        // isParentOf guards against a content that is not inside this rack, where getLocalArea
        // would give a wrong area.
        if (shown && isParentOf (&content))
            g.excludeClipRegion (getLocalArea (&content, content.getLocalBounds()));
    }

    g.drawImageAt (backgroundCache, 0, 0);
}

void ModuleRack::paintOverChildren (juce::Graphics& g)
{
    const auto& t = tokens();

    if (readoutVisible && readoutText.isNotEmpty())
    {
        const auto bubble = readoutBubble();
        g.setColour (t.surface.withAlpha (0.96f));
        g.fillRoundedRectangle (bubble, 5.0f);
        g.setColour (juce::Colours::black.withAlpha (0.38f));
        // Offset by 1 px downward to read as a shadow under the bubble.
        g.drawRoundedRectangle (bubble.translated (0.0f, 1.0f), 5.0f, 1.0f);
        g.setColour (t.accent.withAlpha (0.28f));
        g.drawRoundedRectangle (bubble.reduced (0.5f), 5.0f, 0.9f);
        g.setColour (t.textPrimary.withAlpha (0.96f));
        g.setFont (VantorTypography::uiLabel (11.6f));
        DrawnText::draw (g, readoutText, bubble.withTrimmedLeft (6.0f), juce::Justification::centredLeft, true);
    }

    if (tileDrag.isRunning())
    {
        // During a tile drag the drop target is tinted and outlined, and the ghost gets a faint
        // frame even when no image was captured.
        const auto target = dropTargetBounds().toFloat();
        g.setColour (t.accent.withAlpha (0.12f));
        g.fillRect (target);
        g.setColour (t.accent.withAlpha (0.85f));
        g.drawRect (target, 2.0f);

        const auto ghost = dragGhostBounds();

        if (dragGhostImage.isValid())
        {
            // The opacity is restored right after, so later drawing is not faded.
            g.setOpacity (0.55f);
            g.drawImage (dragGhostImage, ghost.toFloat());
            g.setOpacity (1.0f);
        }

        g.setColour (t.textPrimary.withAlpha (0.5f));
        g.drawRect (ghost.toFloat(), 1.0f);
    }
}

} // namespace orvale
