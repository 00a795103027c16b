#include "rack/ModuleRack.h"

#include "rack/LayoutDialog.h"
#include "rack/LayoutScrim.h"

#include "core/SafeJson.h"
#include "services/VantorAnalytics.h"

#include "ui/UIThemeTokens.h"
#include "ui/VantorTypography.h"

#include <cmath>

namespace orvale
{
namespace
{
const ThemeTokens& tokens() { return ThemeManager::instance().getTokens(); }
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }
} // namespace

const std::array<ModuleRack::TargetPreset, 5> ModuleRack::kTargetsPresets { {
    { "spotify", "Spotify", -14.0f },
    { "apple_music", "Apple Music", -16.0f },
    { "youtube", "YouTube", -14.0f },
    { "club", "CLUB", -6.0f },
    { "cd", "CD", -9.0f },
} };

ModuleRack::ModuleRack()
{
    setOpaque (true);
    setWantsKeyboardFocus (true);
    ThemeManager::instance().addListener (this);

    addAndMakeVisible (topBar);
    addAndMakeVisible (leftDock);
    addAndMakeVisible (centrePanel);
    addAndMakeVisible (rightDock);
    addAndMakeVisible (leftSplitter);
    addAndMakeVisible (rightSplitter);
    addAndMakeVisible (renderHost);
    renderHost.setAlwaysOnTop (true);

    leftDock.addAndMakeVisible (sidePanel);
    rightDock.addAndMakeVisible (spectrogramTile);

    for (auto* t : { &stereoTile, &oscTile, &spectrumTile, &waveformTile, &graphTile })
        centrePanel.addAndMakeVisible (t);

    centrePanel.addChildComponent (referenceView);
    centrePanel.addChildComponent (expandedView);
    centrePanel.addAndMakeVisible (separatorLayer);

    configureTopBar();
    configureTiles();
    configureOptionsControls();
    configureLayoutDialog();

    sidePanel.setWidgets ({ { "meters.main", &statsRail } });
    sidePanel.setBackgroundDrawnByOwner (true);
    sidePanel.onStateChanged = [this] (const MetersSidePanel::State& s) { onSidePanelStateChanged (s); };

    expandedView.onBack = [this] { exitExpandedMode(); };
    expandedView.onOptions = [this] { openOptionsSheet (expandedModule, expandedView.getOptionsButton()); };
    sidePanel.onOptionsRequested = [this] (juce::Point<int> where)
    {
        launchOptionsSheet (ModuleId::Meters, juce::Rectangle<int> (where.x - 4, where.y - 4, 8, 8) + sidePanel.getParentComponent()->getPosition() + sidePanel.getPosition());
    };

    leftSplitter.onPress = [this]
    {
        if (! sidePanel.getState().isOpen)
            return;

        metersWidthCustomised = true;

        if (sidePanel.getState().isCollapsed)
            sidePanel.setCollapsed (false);

        leftPressWidth = sidePanel.getCurrentWidth();
    };
    leftSplitter.onDrag = [this] (int dx)
    {
        if (sidePanel.getState().isOpen)
            sidePanel.setWidthPx (leftPressWidth + dx);
    };
    leftSplitter.onRelease = [this]
    {
        metersWidthCustomised = true;
        queueSessionStatePersist();
    };
    leftSplitter.onDoubleClick = [this]
    {
        metersWidthCustomised = false;
        sidePanel.resetWidthToDefault();
        queueSessionStatePersist();
        resized();
    };

    rightSplitter.onPress = [this]
    {
        rightDockWidthCustomised = true;
        rightPressWidth = laidOutRightWidth > 0 ? laidOutRightWidth : rightDockWidthPx;
    };
    rightSplitter.onDrag = [this] (int dx)
    {
        const auto& s = sidePanel.getState();
        const int cw = std::max (1, getWidth() - 16);
        const int left = ! s.isOpen ? 0 : (s.isCollapsed ? 40 : sidePanel.getCurrentWidth());
        const int maxRight = s.isOpen && ! s.isCollapsed ? 520 : 640;
        const int gaps = s.isOpen && ! s.isCollapsed ? 24 : 12;
        const int room = std::max (576, cw - gaps - left);
        const int maxWidth = std::min (room - 420, maxRight);
        const int want = rightPressWidth - dx;
        rightDockWidthPx = want < 156 ? 156 : std::min (want, maxWidth);
        resized();
    };
    rightSplitter.onRelease = [this]
    {
        rightDockWidthCustomised = true;

        if (preferences != nullptr)
            preferences->setSpectrogramPanelWidthPx (rightDockWidthPx, true);

        queueSessionStatePersist();
    };
    rightSplitter.onDoubleClick = [this]
    {
        rightDockWidthCustomised = false;
        rightDockWidthPx = 360;

        if (preferences != nullptr)
            preferences->setSpectrogramPanelWidthPx (360, true);

        queueSessionStatePersist();
        resized();
    };

    // The views' hover readouts become the rack's bubble.
    waveformPanel.onHover = [this] (bool visible, juce::Point<float> p, const juce::String& text) { showReadout (waveformPanel, visible, p, text); };
    graphView.onHover = [this] (bool visible, juce::Point<float> p, const juce::String& text) { showReadout (graphView, visible, p, text); };
    spectrumView.hover.onChange = [this] (const HoverReadout::Info& h) { showReadout (spectrumView, h.visible, h.position, h.text); };
    spectrogramView.hover.onChange = [this] (const HoverReadout::Info& h) { showReadout (spectrogramView, h.visible, h.position, h.text); };

    setEnabledMask (enabledMask, false);
    statsRail.setExpandedMode (true);
    statsRail.setWideTileMode (false);
    applyThemeState();
}

ModuleRack::~ModuleRack()
{
    stopTimer();
    reclaimOptionsControls();
    closeOptionsSheet();
    ThemeManager::instance().removeListener (this);
}

void ModuleRack::configureTopBar()
{
    topBar.setModules ({ { 5, "Meters" }, { 0, "Stereo" }, { 1, "Oscilloscope" }, { 2, "Spectrum" }, { 3, "Waveform" }, { 6, "Graph" }, { 4, "Spectro" } });
    topBar.setSubtitleText ("Precision Audio Intelligence");
    topBar.onModuleToggled = [this] (int id, bool on) { handleToggle ((ModuleId) id, on); };
    topBar.onModuleClicked = [this] (int id)
    {
        if (id >= 0 && id <= 6 && isModuleActive ((ModuleId) id))
            setHoveredModule ((ModuleId) id);
    };
    topBar.onLayoutClicked = [this] (juce::Component&) { showLayoutDialog(); };
    topBar.onTargetsClicked = [this] (juce::Component&) { setMainView (mainView == MainView::Modules ? MainView::Reference : MainView::Modules, true); };
    topBar.setTargetsCaption ("Targets");
    topBar.onResetClicked = [this] { resetLoudness(); };
    sidePanel.getDashboard().onReset = [this] { resetLoudness(); };
    referenceView.onExportReport = [this]
    {
        if (onExportReportRequested)
            onExportReportRequested();
    };
}

void ModuleRack::configureTiles()
{
    for (auto id : { ModuleId::Stereo, ModuleId::Oscilloscope, ModuleId::Spectrum, ModuleId::Waveform, ModuleId::Graph })
    {
        auto& tile = tileFor (id);
        tile.setPersistentHeader (true);
        tile.onExpandClicked = [this, id] { enterExpandedMode (id, ExpandedOrigin::User); };
        tile.onHeaderDoubleClicked = [this, id] { enterExpandedMode (id, ExpandedOrigin::User); };
        tile.onDragStarted = [this, id] { beginTileInteraction (id); };
        tile.onDragMoved = [this] (juce::Point<int> o) { updateTileInteraction (o); };
        tile.onDragEnded = [this] (juce::Point<int> o) { endTileInteraction (o); };
        tile.onOptionsClicked = [this, id] { openOptionsSheet (id, tileFor (id).getOptionsButton()); };
        tile.onHoverChanged = [this, id] (bool h) { setHoveredModule (h ? std::optional<ModuleId> (id) : std::nullopt); };
    }

    spectrogramTile.onOptionsClicked = [this] { openOptionsSheet (ModuleId::Spectrograph, spectrogramTile.getOptionsButton()); };

    spectrogramTile.setPersistentHeader (true);
    spectrogramTile.setExpandButtonEnabled (false);
}

//==============================================================================
juce::String ModuleRack::moduleTitle (ModuleId id)
{
    switch (id)
    {
        case ModuleId::Stereo: return "Stereo";
        case ModuleId::Oscilloscope: return "Oscilloscope";
        case ModuleId::Spectrum: return "Spectrum";
        case ModuleId::Waveform: return "Waveform";
        case ModuleId::Spectrograph: return "Spectrograph";
        case ModuleId::Meters: return "Meters";
        case ModuleId::Graph: return "Graph";
    }

    return "Module";
}

juce::String ModuleRack::analyticsName (ModuleId id)
{
    switch (id)
    {
        case ModuleId::Stereo: return "stereo";
        case ModuleId::Oscilloscope: return "oscilloscope";
        case ModuleId::Spectrum: return "spectrum";
        case ModuleId::Waveform: return "waveform";
        case ModuleId::Spectrograph: return "spectrograph";
        case ModuleId::Meters: return "meters";
        case ModuleId::Graph: return "graph";
    }

    return "unknown";
}

ModuleTile& ModuleRack::tileFor (ModuleId id)
{
    switch (id)
    {
        case ModuleId::Oscilloscope: return oscTile;
        case ModuleId::Spectrum: return spectrumTile;
        case ModuleId::Waveform: return waveformTile;
        case ModuleId::Spectrograph: return spectrogramTile;
        case ModuleId::Graph: return graphTile;
        case ModuleId::Stereo:
        case ModuleId::Meters:
        default: return stereoTile;
    }
}

bool ModuleRack::isGridModule (ModuleId id) noexcept
{
    return id == ModuleId::Stereo || id == ModuleId::Oscilloscope || id == ModuleId::Spectrum || id == ModuleId::Waveform || id == ModuleId::Graph;
}

//==============================================================================
void ModuleRack::configure (OrvaleAudioProcessor& p, Preferences& prefs, VisualizerEngine& engine)
{
    processor = &p;
    preferences = &prefs;
    visualizerEngine = &engine;

    rightDockWidthPx = prefs.getSpectrogramPanelWidthPx();
    rightDockWidthCustomised = std::abs (360 - rightDockWidthPx) > 1;

    // The user's choice, which this instance may not have read yet if it
    // was made in another one.
    p.setResetOnTransport (prefs.isLoudnessResetOnTransport());
    referenceView.setRestartsWithTransport (p.isResetOnTransport());

    rendererPreference = prefs.getRendererPreference();
    diagnosticsHud = prefs.isRendererDiagnosticsHudEnabled();
    renderHost.setUiScalePercent (uiScalePercent);
    renderHost.setTargetFps (60);
    renderHost.setRendererPreference (rendererPreference, diagnosticsHud, true);

    ThemeManager::instance().setTheme (prefs.getUiTheme(), true);
    applyThemeState();

    spectrumView.setAnalyser (&p.spectrumAnalyser);
    {
        const juce::ScopedValueSetter<bool> guard (suppressControlCallbacks, true);
        spectrumChannelBox.setSelectedId ((int) spectrumView.getChannelViewMode(), juce::dontSendNotification);
    }
    stereoView.setTapBuffer (&p.stereoTap);
    waveformPanel.setProcessor (&p);
    waveformPanel.setFifos (&p.levelFifo, &p.bandFifo);
    oscPanel.setVisualizerEngine (&engine);
    oscPanel.setStereoTap (&p.stereoTap);
    spectrogramView.setColumnBuffer (p.spectrogramColumns.get());
    spectrogramView.setEngine (p.spectrogramEngine.get());
    spectrogramView.setUiUpdateRateHz (flStudioCompatibility ? 45 : (p.getSpectrogramQuality() == SpectrogramQuality::HQ ? 90 : 60));
    spectrogramView.setColourScheme (prefs.getSpectrogramColourScheme());
    {
        const int scheme = (int) prefs.getSpectrogramColourScheme();
        spectrogramSchemeBox.setSelectedId (scheme >= 0 && scheme < SpectrogramColourMap::numSchemes ? scheme + 1 : 1, juce::dontSendNotification);
    }

    targetPresetIndex = juce::jlimit (0, 4, targetPresetIndex);
    topBar.setTargetsCaption ("Targets");
    updateTargetsPreview();

    {
        const juce::ScopedValueSetter<bool> guard (restoring, true);
        setEnabledMask (prefs.getModuleMask(), false);

        MetersSidePanel::State s;
        s.isOpen = prefs.isMetersPanelOpen();
        s.isCollapsed = prefs.isMetersPanelCollapsed();
        s.widthPreset = (MetersSidePanel::WidthPreset) juce::jlimit (0, 2, prefs.getMetersPanelWidthPreset());
        s.widthPx = prefs.getMetersPanelWidthPx();
        s.mode = prefs.getMetersPanelMode() > 0 ? MetersSidePanel::SidePanelMetersView::Detailed : MetersSidePanel::SidePanelMetersView::Dashboard;
        s.widgetOrder = prefs.getMetersPanelWidgetOrder();
        sidePanel.setState (s);
        metersWidthCustomised = std::abs (MetersSidePanel::widthForPreset (s.widthPreset) - sidePanel.getState().widthPx) > 1;
        statsRail.setExpandedMode (true);
        statsRail.setWideTileMode (false);
        topBar.setModuleEnabled ((int) ModuleId::Meters, sidePanel.getState().isOpen);
    }

    // The project's copy, else the last instance's, else the first-run look.
    if (! restoreSessionState (p.getUiSessionState(), "processor") && ! restoreSessionState (prefs.getUiSessionState(), "preferences"))
        applyInitialUiStateFallback();

    p.setUiSessionState (serialiseSessionState());
    resized();
    sendRenderScene ({});
}

//==============================================================================
void ModuleRack::setEnabledMask (std::uint8_t mask, bool persist)
{
    if (settingMask)
        return;

    const juce::ScopedValueSetter<bool> guard (settingMask, true);
    enabledMask = (std::uint8_t) (mask & storedMaskBits);
    ++layoutVersion;

    if (expanded && ! isModuleActive (expandedModule))
        exitExpandedMode();

    for (auto id : { ModuleId::Stereo, ModuleId::Oscilloscope, ModuleId::Spectrum, ModuleId::Waveform, ModuleId::Graph, ModuleId::Spectrograph })
        topBar.setModuleEnabled ((int) id, isModuleActive (id));

    topBar.setModuleEnabled ((int) ModuleId::Meters, sidePanel.getState().isOpen);

    const int active = topBar.getActiveModule();
    const bool activeValid = active >= 0 && active <= 6
                             && (active == (int) ModuleId::Meters ? sidePanel.getState().isOpen : isModuleActive ((ModuleId) active));

    if (! activeValid)
    {
        int next = -1;

        if (sidePanel.getState().isOpen)
            next = (int) ModuleId::Meters;
        else
            for (auto id : { ModuleId::Stereo, ModuleId::Oscilloscope, ModuleId::Spectrum, ModuleId::Waveform, ModuleId::Graph, ModuleId::Spectrograph })
                if (next < 0 && isModuleActive (id))
                    next = (int) id;

        topBar.setActiveModule (next);
    }

    if (expanded && expandedModule == ModuleId::Graph && shouldRenderGraphAsFooter())
        exitExpandedMode();

    applyVisibilityFromMask();
    cancelTileInteraction();

    if (persist)
    {
        if (preferences != nullptr)
            preferences->setModuleMask (enabledMask, true);

        queueSessionStatePersist();
    }

    if (! restoring)
        updateSingleModuleAutoExpand();

    resized();
}

void ModuleRack::handleToggle (ModuleId id, bool on)
{
    if (id == ModuleId::Meters)
    {
        sidePanel.setOpen (on);
    }
    else
    {
        const auto bit = bitOf (id);
        setEnabledMask ((std::uint8_t) (on ? (enabledMask | bit) : (enabledMask & ~bit)), true);
    }

    if (analytics != nullptr)
    {
        if (on)
            analytics->trackModuleEnabled (analyticsName (id));
        else
            analytics->trackModuleDisabled (analyticsName (id));
    }
}

void ModuleRack::applyActiveState (ModuleId id, bool on)
{
    switch (id)
    {
        case ModuleId::Stereo: stereoView.setActive (on); break;
        case ModuleId::Oscilloscope: oscPanel.setActive (on); break;
        case ModuleId::Spectrum: spectrumView.setActive (on); break;
        case ModuleId::Spectrograph: spectrogramView.setActive (on); break;
        case ModuleId::Waveform: waveformPanel.setActive (on); break;
        case ModuleId::Meters:
        case ModuleId::Graph: break;
    }
}

void ModuleRack::setMainCanvasModulesActive (bool on)
{
    for (auto id : { ModuleId::Stereo, ModuleId::Oscilloscope, ModuleId::Spectrum, ModuleId::Waveform, ModuleId::Graph })
        applyActiveState (id, on && isModuleActive (id));
}

void ModuleRack::applyVisibilityFromMask()
{
    const std::array<ModuleId, 5> grid { ModuleId::Stereo, ModuleId::Oscilloscope, ModuleId::Spectrum, ModuleId::Waveform, ModuleId::Graph };

    if (mainView == MainView::Reference)
    {
        clearHover();
        setMainCanvasModulesActive (false);
        spectrogramView.setActive (false);

        for (auto* t : { &stereoTile, &oscTile, &spectrumTile, &waveformTile, &spectrogramTile, &graphTile })
            t->setVisible (false);

        clearCenterHoverTransforms();

        referenceView.setVisible (true);
        expandedView.setVisible (false);
    }
    else
    {
        referenceView.setVisible (false);
        setMainCanvasModulesActive (true);
        spectrogramView.setActive (isModuleActive (ModuleId::Spectrograph));
        spectrogramTile.setHeaderVisible (true);
        spectrogramTile.setVisible (isModuleActive (ModuleId::Spectrograph));

        if (hoveredModule && (! isModuleActive (*hoveredModule) || (*hoveredModule == ModuleId::Graph && shouldRenderGraphAsFooter())))
            clearHover();

        if (! expanded)
        {
            for (auto id : grid)
            {
                auto& tile = tileFor (id);

                if (tile.getParentComponent() != &centrePanel)
                    centrePanel.addChildComponent (tile);

                tile.setHeaderVisible (true);
                tile.setVisible (isModuleActive (id));
            }

            expandedView.setVisible (false);
            applyCenterHoverTransforms();
        }
        else
        {
            for (auto id : grid)
            {
                auto& tile = tileFor (id);
                resetTileTransform (id);

                if (tile.getParentComponent() == &centrePanel)
                    tile.setVisible (false);
            }

            expandedView.setVisible (true);
        }
    }

    applyBubbleVisualState();
    updateTimerScheduling();
}

void ModuleRack::setMainView (MainView view, bool persist)
{
    if (view == mainView)
        return;

    mainView = view;
    ++layoutVersion;
    closeOptionsSheet();
    topBar.setTargetsViewActive (view == MainView::Reference);
    cancelTileInteraction();
    applyVisibilityFromMask();
    resized();

    if (persist)
        queueSessionStatePersist();

    if (analytics != nullptr)
        analytics->trackViewModeChanged (view == MainView::Reference ? "reference" : "modules");
}

void ModuleRack::setModuleExpandedMode (ModuleId id, bool on)
{
    switch (id)
    {
        case ModuleId::Stereo: stereoView.setExpandedMode (on); break;
        case ModuleId::Oscilloscope: oscPanel.setExpandedMode (on); break;
        case ModuleId::Spectrum: spectrumView.setExpandedMode (on); break;
        case ModuleId::Spectrograph: spectrogramView.setExpandedMode (on); break;
        case ModuleId::Meters: statsRail.setExpandedMode (on); break;
        case ModuleId::Graph: graphView.setExpandedMode (on); break;
        case ModuleId::Waveform: waveformPanel.setExpandedMode (on); break;
    }
}

bool ModuleRack::enterExpandedMode (ModuleId id, ExpandedOrigin origin)
{
    if (mainView == MainView::Reference || ! isGridModule (id) || ! isModuleActive (id))
        return false;

    if (id == ModuleId::Graph && activeModulesInOrder().size() > 1)
        return false;

    if (expanded && expandedModule == id)
    {
        expandedOrigin = origin;
        return true;
    }

    if (expanded)
    {
        auto& previous = tileFor (expandedModule);
        expandedView.setContent (nullptr);
        centrePanel.addChildComponent (previous);
        previous.setHeaderVisible (true);
        setModuleExpandedMode (expandedModule, false);
    }

    expanded = true;
    expandedModule = id;
    expandedOrigin = origin;
    auto& tile = tileFor (id);
    tile.setHeaderVisible (false);
    setModuleExpandedMode (id, true);
    expandedView.setTitle (moduleTitle (id).toUpperCase());
    expandedView.setContent (&tile);
    tile.setVisible (true);
    expandedView.setVisible (true);
    expandedView.toFront (false);
    closeOptionsSheet();
    clearHover();
    applyVisibilityFromMask();
    resized();

    if (isShowing())
        grabKeyboardFocus();

    queueSessionStatePersist();

    if (origin == ExpandedOrigin::User && analytics != nullptr)
        analytics->trackModuleExpanded (analyticsName (id));

    return true;
}

void ModuleRack::exitExpandedMode()
{
    if (! expanded)
        return;

    closeOptionsSheet();
    auto& tile = tileFor (expandedModule);
    expandedView.setContent (nullptr);
    centrePanel.addChildComponent (tile);
    tile.setHeaderVisible (true);
    setModuleExpandedMode (expandedModule, false);
    expanded = false;
    expandedOrigin = ExpandedOrigin::None;
    expandedView.setVisible (false);
    applyVisibilityFromMask();
    resized();
    const auto collapsed = expandedModule;
    updateSingleModuleAutoExpand();
    queueSessionStatePersist();

    if (analytics != nullptr)
        analytics->trackModuleCollapsed (analyticsName (collapsed));
}

std::vector<ModuleRack::ModuleId> ModuleRack::activeModulesInOrder() const
{
    std::vector<ModuleId> m;

    for (auto id : moduleOrder)
        if (isModuleActive (id))
            m.push_back (id);

    return m;
}

std::vector<ModuleRack::ModuleId> ModuleRack::activeGridModulesInOrder() const
{
    auto m = activeModulesInOrder();

    if (shouldRenderGraphAsFooter())
        m.erase (std::remove (m.begin(), m.end(), ModuleId::Graph), m.end());

    return m;
}

bool ModuleRack::shouldRenderGraphAsFooter() const
{
    return mainView == MainView::Modules && isModuleActive (ModuleId::Graph) && activeModulesInOrder().size() > 1;
}

bool ModuleRack::isRightDockVisible() const
{
    return mainView == MainView::Modules && isModuleActive (ModuleId::Spectrograph);
}

void ModuleRack::updateSingleModuleAutoExpand()
{
    const auto m = activeModulesInOrder();

    if (m.size() == 1)
    {
        if (! expanded || (expandedOrigin == ExpandedOrigin::Automatic && expandedModule != m[0]))
            enterExpandedMode (m[0], ExpandedOrigin::Automatic);

        return;
    }

    if (expanded && expandedOrigin == ExpandedOrigin::Automatic)
        exitExpandedMode();
    else if (! expanded)
        expandedOrigin = ExpandedOrigin::None;
}

//==============================================================================
bool ModuleRack::consumerDue (double& lastRunMs, double rateHz) const
{
    const double now = nowMs();

    if (lastRunMs >= 0.0 && now - lastRunMs < 1000.0 / rateHz)
        return false;

    lastRunMs = now;
    return true;
}

void ModuleRack::resetLoudness()
{
    if (shuttingDown.load())
        return;

    if (processor != nullptr)
        processor->resetLoudnessIntegrators();

    hasHeldBackMetering = false;
    sidePanel.getDashboard().showReset();
    statsRail.resetLocal();
    referenceView.resetMeasurement();
}

void ModuleRack::updateResetPlacement()
{
    // The dashboard's own button counts only when it and every parent up to
    // the rack are visible; otherwise the top bar carries one.
    bool dashboardShows = sidePanel.getState().isOpen && ! sidePanel.getState().isCollapsed;

    for (juce::Component* c = &sidePanel.getDashboard().getResetButton(); dashboardShows && c != nullptr && c != this; c = c->getParentComponent())
        dashboardShows = c->isVisible() && ! c->getBounds().isEmpty();

    topBarReset = ! dashboardShows;
    topBar.setResetVisible (topBarReset);
}

void ModuleRack::handleSnapshot (const UiSnapshot& snapshot)
{
    if (shuttingDown.load())
        return;

    const double rate = (mainView == MainView::Reference || expanded) ? 60.0 : (flStudioCompatibility ? 30.0 : 45.0);
    lastMetering = snapshot.metering;
    hasMetering = true;

    const auto& panel = sidePanel.getState();

    // A record the gate holds back still had its peaks: the next one shown
    // carries them.
    auto forPanel = snapshot.metering;

    if (hasHeldBackMetering)
        forPanel.foldEarlierPeaks (heldBackMetering);

    if (panel.isOpen && ! panel.isCollapsed && consumerDue (lastSidePanelMs, rate))
    {
        if (panel.mode == MetersSidePanel::SidePanelMetersView::Dashboard)
            sidePanel.setReadouts (forPanel);
        else
            statsRail.setStats (forPanel);

        hasHeldBackMetering = false;
    }
    else
    {
        heldBackMetering = forPanel;
        hasHeldBackMetering = panel.isOpen && ! panel.isCollapsed;
    }

    // Fed while hidden too: the measured playback time and the programme's
    // true peak are the session's, whether or not the view was open.
    referenceView.setSnapshot (snapshot);

    if (isModuleActive (ModuleId::Graph) && (graphTile.isVisible() || (expanded && expandedModule == ModuleId::Graph)) && consumerDue (lastGraphMs, rate))
        graphView.pushSnapshot (snapshot);

    if (isModuleActive (ModuleId::Stereo))
        stereoView.setSnapshot (snapshot);

    if (isModuleActive (ModuleId::Waveform))
    {
        waveformPanel.setSnapshot (snapshot);
        waveformPanel.setHostPlaying (snapshot.isPlaying);
    }

    if (isModuleActive (ModuleId::Spectrograph))
        spectrogramView.setSampleRate (snapshot.sampleRate);

    hostPlaying = snapshot.isPlaying;

    if (snapshot.sampleRate > 1000.0)
        sampleRate = snapshot.sampleRate;

    updateTopBarStatus();
    updateTargetsPreview();

    auto invalidation = render::LayerInvalidation::none();
    invalidation.overlay = true;
    invalidation.spectrum = isModuleActive (ModuleId::Spectrum);
    invalidation.waveform = isModuleActive (ModuleId::Waveform);
    invalidation.spectrogram = isModuleActive (ModuleId::Spectrograph);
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
    const auto rateText = sampleRate > 1000.0 ? juce::String (sampleRate / 1000.0, 1) + " kHz" : juce::String ("-- kHz");
    topBar.setStatusText (juce::String (hostPlaying ? "LIVE" : "IDLE") + juce::String::fromUTF8 (" \xe2\x80\xa2 ") + rateText);
}

void ModuleRack::setTargetPresetIndex (int index)
{
    targetPresetIndex = juce::jlimit (0, 4, index);
    updateTargetsPreview();
}

juce::String ModuleRack::buildTargetsPreviewText() const
{
    const auto& p = kTargetsPresets[(size_t) juce::jlimit (0, 4, targetPresetIndex)];
    const auto suffix = juce::String (p.label) + " (" + juce::String (p.lufs, 1) + " LUFS)";

    if (hasMetering && std::isfinite (lastMetering.lufsIntegrated))
    {
        const double gain = (double) p.lufs - (double) lastMetering.lufsIntegrated;
        juce::String action;

        if (gain > 0.05)
            action = "Turn up +" + juce::String (gain, 1) + " dB";
        else if (gain < -0.05)
            action = "Turn down " + juce::String (gain, 1) + " dB";
        else
            action = "No gain change";

        return "Preview: " + action + " to hit " + suffix;
    }

    return "Preview: " + suffix + juce::String::fromUTF8 (" \xe2\x80\xa2 waiting for integrated LUFS");
}

void ModuleRack::updateTargetsPreview()
{
    topBar.setTargetsPreviewText (buildTargetsPreviewText());
}

void ModuleRack::setUiScalePercent (int percent)
{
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
    renderHost.setAlwaysOnTop (! on);

    if (on)
        renderHost.toBack();

    clearHover();
    clearCenterHoverTransforms();
    applyBubbleVisualState();

    spectrogramView.setUiUpdateRateHz (on ? 45 : (processor != nullptr && processor->getSpectrogramQuality() == SpectrogramQuality::HQ ? 90 : 60));
    updateTimerScheduling();
}

//==============================================================================
void ModuleRack::onSidePanelStateChanged (const MetersSidePanel::State& s)
{
    statsRail.setExpandedMode (true);
    statsRail.setWideTileMode (false);

    if (preferences != nullptr && ! restoring)
    {
        preferences->setMetersPanelOpen (s.isOpen, false);
        preferences->setMetersPanelCollapsed (s.isCollapsed, false);
        preferences->setMetersPanelWidthPreset ((int) s.widthPreset, false);
        preferences->setMetersPanelWidthPx (s.widthPx, false);
        preferences->setMetersPanelMode ((int) s.mode, false);
        preferences->setMetersPanelWidgetOrder (s.widgetOrder, false);
    }

    topBar.setModuleEnabled ((int) ModuleId::Meters, s.isOpen);
    resized();

    if (! restoring)
        queueSessionStatePersist();
}

void ModuleRack::showReadout (juce::Component& view, bool visible, juce::Point<float> position, const juce::String& text)
{
    readoutVisible = visible;
    readoutText = visible ? text : juce::String();

    if (visible)
        readoutPosition = getLocalPoint (&view, position);

    repaint();
}

void ModuleRack::queueSessionStatePersist()
{
    if (restoring || shuttingDown.load())
        return;

    sessionPersistPending = true;
    sessionPersistDueMs = juce::Time::currentTimeMillis() + persistDebounceMs;
    updateTimerScheduling();
}

void ModuleRack::flushSessionStateDebounced()
{
    if (! sessionPersistPending || juce::Time::currentTimeMillis() < sessionPersistDueMs)
        return;

    sessionPersistPending = false;

    if (! shuttingDown.load())
        writeSessionState();
}

void ModuleRack::flushPendingSessionState()
{
    if (! sessionPersistPending)
        return;

    sessionPersistPending = false;
    writeSessionState();
}

void ModuleRack::writeSessionState()
{
    const auto text = serialiseSessionState();

    if (preferences != nullptr)
    {
        preferences->setSpectrogramPanelWidthPx (rightDockWidthPx, false);
        preferences->setUiSessionState (text, false);
        preferences->flush();
    }

    if (processor != nullptr && ! processor->shutdownController.isShuttingDown())
    {
        processor->setUiSessionState (text);
        processor->updateHostDisplay();
    }

    if (onSessionStateChanged)
        onSessionStateChanged();
}

juce::String ModuleRack::serialiseSessionState() const
{
    auto* root = new juce::DynamicObject();
    root->setProperty ("version", sessionVersion);
    root->setProperty ("enabledMask", (int) enabledMask);
    root->setProperty ("layout", serialiseLayoutState());
    root->setProperty ("expandedModuleId", expanded ? (int) expandedModule : -1);
    root->setProperty ("expandedOrigin", (int) expandedOrigin);
    root->setProperty ("referenceView", mainView == MainView::Reference);
    root->setProperty ("activeView", mainView == MainView::Reference ? "reference" : (expanded ? "expanded" : "grid"));
    root->setProperty ("targetPresetIndex", targetPresetIndex);
    root->setProperty ("rightDockWidthPx", rightDockWidthPx);

    const auto& panel = sidePanel.getState();
    auto* side = new juce::DynamicObject();
    side->setProperty ("isOpen", panel.isOpen);
    side->setProperty ("isCollapsed", panel.isCollapsed);
    side->setProperty ("widthPreset", (int) panel.widthPreset);
    side->setProperty ("widthPx", panel.widthPx);
    side->setProperty ("mode", (int) panel.mode);
    side->setProperty ("widgetOrder", panel.widgetOrder);
    root->setProperty ("sidePanel", juce::var (side));

    return juce::JSON::toString (juce::var (root), false, 15);
}

namespace
{
/** A number from outside, read as a double and clamped before it becomes an
    int; anything else gives the fallback. */
int clampedInt (const juce::var& v, int fallback, int lo, int hi)
{
    if (! (v.isInt() || v.isInt64() || v.isDouble() || v.isBool()))
        return fallback;

    const double d = (double) v;

    if (! std::isfinite (d))
        return fallback;

    return (int) std::llround (juce::jlimit ((double) lo, (double) hi, d));
}
} // namespace

bool ModuleRack::restoreSessionState (const juce::String& text, const char*)
{
    if (text.isEmpty() || text.length() > maxSessionTextLength)
        return false;

    juce::var doc;

    if (SafeJson::parse (text, doc).failed() || ! doc.isObject())
        return false;

    auto* obj = doc.getDynamicObject();

    if (obj == nullptr || ! (obj->hasProperty ("enabledMask") || obj->hasProperty ("layout") || obj->hasProperty ("sidePanel")
                             || obj->hasProperty ("activeView") || obj->hasProperty ("referenceView")))
        return false;

    if (obj->hasProperty ("version"))
    {
        const auto& v = obj->getProperty ("version");
        const double d = (v.isInt() || v.isInt64() || v.isDouble()) ? (double) v : -1.0;

        if (! (d >= 0.0 && d <= sessionVersion))
            return false;
    }

    const bool wasRestoring = restoring;
    restoring = true;
    cancelTileInteraction();

    auto state = sidePanel.getState();

    if (auto* side = obj->getProperty ("sidePanel").getDynamicObject())
    {
        if (side->hasProperty ("isOpen"))
            state.isOpen = (bool) side->getProperty ("isOpen");

        if (side->hasProperty ("isCollapsed"))
            state.isCollapsed = (bool) side->getProperty ("isCollapsed");

        if (side->hasProperty ("widthPreset"))
            state.widthPreset = (MetersSidePanel::WidthPreset) clampedInt (side->getProperty ("widthPreset"), (int) state.widthPreset, 0, 2);

        state.widthPx = side->hasProperty ("widthPx") ? clampedInt (side->getProperty ("widthPx"), MetersSidePanel::widthForPreset (state.widthPreset), 0, 100000)
                                                      : MetersSidePanel::widthForPreset (state.widthPreset);

        if (state.widthPx < 41)
            state.widthPx = 40;

        if (side->hasProperty ("mode"))
            state.mode = clampedInt (side->getProperty ("mode"), 0, -1000, 1000) > 0 ? MetersSidePanel::SidePanelMetersView::Detailed
                                                                                   : MetersSidePanel::SidePanelMetersView::Dashboard;

        if (side->getProperty ("widgetOrder").isString())
            state.widgetOrder = side->getProperty ("widgetOrder").toString().substring (0, 1024);
    }

    setEnabledMask ((std::uint8_t) clampedInt (obj->getProperty ("enabledMask"), enabledMask, 0, 255), false);

    rightDockWidthPx = clampedInt (obj->getProperty ("rightDockWidthPx"), rightDockWidthPx, 156, 2400);
    rightDockWidthCustomised = std::abs (rightDockWidthPx - 360) > 1;

    sidePanel.setState (state);
    metersWidthCustomised = std::abs (MetersSidePanel::widthForPreset (sidePanel.getState().widthPreset) - sidePanel.getState().widthPx) > 1;
    statsRail.setExpandedMode (true);
    statsRail.setWideTileMode (false);
    topBar.setModuleEnabled ((int) ModuleId::Meters, sidePanel.getState().isOpen);

    restoreLayoutState (obj->getProperty ("layout").isString() ? obj->getProperty ("layout").toString() : juce::String());

    const bool reference = (obj->getProperty ("referenceView").isBool() && (bool) obj->getProperty ("referenceView"))
                           || (obj->getProperty ("activeView").isString() && obj->getProperty ("activeView").toString().equalsIgnoreCase ("reference"));
    setMainView (reference ? MainView::Reference : MainView::Modules, false);

    targetPresetIndex = clampedInt (obj->getProperty ("targetPresetIndex"), targetPresetIndex, 0, 4);

    const int expandedId = clampedInt (obj->getProperty ("expandedModuleId"), -1, -1, 7);

    if (expandedId >= 0 && expandedId <= 6 && mainView == MainView::Modules && expandedId != (int) ModuleId::Spectrograph
        && expandedId != (int) ModuleId::Meters && isModuleActive ((ModuleId) expandedId))
        enterExpandedMode ((ModuleId) expandedId, (ExpandedOrigin) clampedInt (obj->getProperty ("expandedOrigin"), 0, 0, 2));

    if (mainView == MainView::Modules)
        updateSingleModuleAutoExpand();

    updateTargetsPreview();
    resized();
    restoring = wasRestoring;
    return true;
}

void ModuleRack::applyInitialUiStateFallback()
{
    const bool wasRestoring = restoring;
    restoring = true;
    setEnabledMask (0x05, false);

    auto state = sidePanel.getState();
    state.isOpen = true;
    state.isCollapsed = false;
    sidePanel.setState (state);
    metersWidthCustomised = std::abs (MetersSidePanel::widthForPreset (sidePanel.getState().widthPreset) - sidePanel.getState().widthPx) > 1;
    statsRail.setExpandedMode (true);
    statsRail.setWideTileMode (false);
    topBar.setModuleEnabled ((int) ModuleId::Meters, true);

    setMainView (MainView::Modules, false);
    spectrumView.setChannelViewMode (SimpleSpectrumComponent::ChannelViewMode::MidSide, true);
    updateSingleModuleAutoExpand();
    updateTargetsPreview();
    resized();
    restoring = wasRestoring;
}

void ModuleRack::updateTimerScheduling()
{
    if (shuttingDown.load())
    {
        stopTimer();
        timerRateHz = 0;
        return;
    }

    const int wanted = ! flStudioCompatibility && hoverEmphasis.isAnimating (0.0015f) ? 60 : (sessionPersistPending ? 30 : 0);

    if (wanted == timerRateHz && (wanted == 0) != isTimerRunning())
        return;

    timerRateHz = wanted;

    if (wanted == 0)
    {
        stopTimer();
        return;
    }

    startTimerHz (wanted);
    lastTimerTickMs = nowMs();
}

void ModuleRack::timerCallback()
{
    if (shuttingDown.load())
        return;

    const double now = nowMs();
    const double dt = lastTimerTickMs < 0.0 ? 1.0 / 60.0 : (now - lastTimerTickMs) / 1000.0;
    lastTimerTickMs = now;
    updateResetPlacement();

    if (! flStudioCompatibility)
    {
        const bool wasAnimating = hoverEmphasis.isAnimating (0.0015f);

        if (hoverEmphasis.step (dt) || wasAnimating)
        {
            refreshAnimatedLayout();
            applyBubbleVisualState();
            auto invalidation = render::LayerInvalidation::none();
            invalidation.overlay = true;
            sendRenderScene (invalidation);
        }
    }

    flushSessionStateDebounced();
    updateTimerScheduling();
}

//==============================================================================
void ModuleRack::restoreLayoutState (const juce::String& text)
{
    userPlacements = RackLayoutSolver::restoreLayoutState (text);

    // The stored cells give the grid order, so a dropped tile comes back where
    // it was dropped.
    std::vector<std::uint8_t> order;

    for (auto id : moduleOrder)
        order.push_back ((std::uint8_t) id);

    moduleOrder.clear();

    for (auto id : RackLayoutSolver::orderFromPlacements (order, userPlacements))
        moduleOrder.push_back ((ModuleId) id);

    resized();
}

bool ModuleRack::beginTileInteraction (ModuleId id)
{
    if (expanded || placements.empty() || (id == ModuleId::Graph && shouldRenderGraphAsFooter()))
        return false;

    interaction = LayoutInteraction { id, placements, placements, gridRows };
    repaint();
    return true;
}

void ModuleRack::updateTileInteraction (juce::Point<int> offset)
{
    if (! interaction)
        return;

    const double cellWidth = gridBounds.getWidth() / (double) std::max (1, gridColumns);
    const double cellHeight = gridBounds.getHeight() / (double) std::max (1, gridRows);
    const int dCol = juce::roundToInt (offset.x / (cellWidth > 1.0 ? cellWidth : 1.0));
    const int dRow = juce::roundToInt (offset.y / (cellHeight > 1.0 ? cellHeight : 1.0));
    auto copy = interaction->startPlacements;

    for (auto& p : copy)
        if (p.module == (std::uint8_t) interaction->module)
        {
            p.col = juce::jlimit (0, std::max (0, gridColumns - p.colSpan), p.col + dCol);
            p.row = std::max (0, p.row + dRow);
        }

    std::vector<std::uint8_t> order;

    for (auto id : moduleOrder)
        order.push_back ((std::uint8_t) id);

    interaction->previewPlacements = RackLayoutSolver::solvePackedLayout (copy, gridColumns, order, (std::uint8_t) interaction->module);
    interaction->previewRows = std::max (1, RackLayoutSolver::rowsOf (interaction->previewPlacements));
    repaint();
}

void ModuleRack::endTileInteraction (juce::Point<int> offset)
{
    if (! interaction)
        return;

    updateTileInteraction (offset);
    const auto done = *interaction;
    interaction.reset();

    const auto it = std::find_if (done.previewPlacements.begin(), done.previewPlacements.end(),
                                  [&] (const TilePlacement& p) { return p.module == (std::uint8_t) done.module; });

    if (it == done.previewPlacements.end())
    {
        resized();
        return;
    }

    // The cell under the dropped tile's preview decides its place in the grid
    // order, so the grid lays it out where it was dropped.
    const auto dropped = RackLayoutSolver::placementToBounds (gridBounds, gridColumns, done.previewRows, *it).getCentre();
    int target = -1;

    for (size_t i = 0; i < done.startPlacements.size(); ++i)
        if (RackLayoutSolver::placementToBounds (gridBounds, gridColumns, gridRows, done.startPlacements[i]).expanded (6).contains (dropped))
            target = (int) i;

    if (target < 0)
    {
        // Below or beside every cell: the end of the order.
        target = (int) done.startPlacements.size() - 1;
    }

    auto active = activeGridModulesInOrder();
    active.erase (std::remove (active.begin(), active.end(), done.module), active.end());
    active.insert (active.begin() + std::min ((int) active.size(), target), done.module);

    std::vector<ModuleId> newOrder (active.begin(), active.end());

    for (auto id : moduleOrder)
        if (std::find (newOrder.begin(), newOrder.end(), id) == newOrder.end())
            newOrder.push_back (id);

    moduleOrder = newOrder;
    resized();

    // Stored as the cells the grid now shows: restoring them gives the same order.
    for (const auto& p : placements)
        userPlacements[p.module] = { p.col, p.row, true };

    queueSessionStatePersist();
}

void ModuleRack::cancelTileInteraction()
{
    if (interaction)
    {
        interaction.reset();
        repaint();
    }
}

juce::Rectangle<int> ModuleRack::dropTargetBounds() const
{
    if (! interaction)
        return {};

    for (const auto& p : interaction->previewPlacements)
        if (p.module == (std::uint8_t) interaction->module)
            return RackLayoutSolver::placementToBounds (gridBounds, gridColumns, interaction->previewRows, p) + centrePanel.getPosition();

    return {};
}

juce::Rectangle<int> ModuleRack::getTileBoundsInRack (ModuleId id)
{
    auto& tile = tileFor (id);
    return getLocalArea (tile.getParentComponent(), tile.getBounds());
}

//==============================================================================
bool ModuleRack::keyPressed (const juce::KeyPress& key)
{
    const bool r = key.getKeyCode() == 'r' || key.getKeyCode() == 'R' || key.getTextCharacter() == 'r' || key.getTextCharacter() == 'R';

    if (r && ! key.getModifiers().isAnyModifierKeyDown() && ! isLayoutDialogVisible())
    {
        resetLoudness();
        return true;
    }

    if (key != juce::KeyPress::escapeKey)
        return false;

    if (isLayoutDialogVisible())
    {
        closeLayoutDialog();
        return true;
    }

    if (mainView == MainView::Reference)
    {
        setMainView (MainView::Modules, true);
        return true;
    }

    if (interaction)
    {
        cancelTileInteraction();
        return true;
    }

    if (optionsCallOut != nullptr)
    {
        closeOptionsSheet();
        return true;
    }

    if (expanded)
    {
        exitExpandedMode();
        return true;
    }

    return false;
}

void ModuleRack::applyThemeState()
{
    backgroundDirty = true;
    ++themeVersion;
    restyleOptionsControls();
    applyBubbleVisualState();

    if (processor != nullptr)
        spectrogramView.setUiUpdateRateHz (flStudioCompatibility ? 45 : (processor->getSpectrogramQuality() == SpectrogramQuality::HQ ? 90 : 60));

    sendRenderScene ({});
    repaint();
}

void ModuleRack::beginShutdown()
{
    bool expected = false;

    if (! shuttingDown.compare_exchange_strong (expected, true))
        return;

    // The call-out box deletes its sheet later, on the message loop; the
    // controls it borrowed come back now, so nothing can reach them through a
    // sheet outliving this rack.
    reclaimOptionsControls();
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
    spectrumView.setAnalyser (nullptr);
    stereoView.setTapBuffer (nullptr);
    waveformPanel.setFifos (nullptr, nullptr);
    waveformPanel.setProcessor (nullptr);
    oscPanel.setVisualizerEngine (nullptr);
    oscPanel.setStereoTap (nullptr);
    spectrogramView.setColumnBuffer (nullptr);
    spectrogramView.setEngine (nullptr);
    processor = nullptr;
    preferences = nullptr;
    visualizerEngine = nullptr;
    analytics = nullptr;
}

//==============================================================================
void ModuleRack::resized()
{
    backgroundDirty = true;
    const int W = getWidth(), H = getHeight();

    if (W < 1 || H < 1)
        return;

    const double s = juce::jlimit (0.8, 1.3, std::min (H / 1080.0, W / 1680.0));
    const int tb = juce::roundToInt (88.0 * s);
    const int th = juce::roundToInt (24.0 * s);

    for (auto* t : { &stereoTile, &oscTile, &spectrumTile, &waveformTile, &spectrogramTile, &graphTile })
        t->setHeaderHeight (th);

    const int eh = juce::roundToInt (1.8 * th);
    expandedView.setHeaderMetrics (expanded ? eh : th, expanded ? std::max (18.0f, 0.32f * (float) eh) : 13.0f * (float) s);

    topBar.setBounds (0, 0, W, tb);
    updateLayoutDialogBounds();

    if (H - tb <= 16 || W <= 16)
    {
        renderHost.setBounds ({});
        return;
    }

    auto c = juce::Rectangle<int> (8, tb + 8, W - 16, H - tb - 16);
    renderHost.setBounds (c);
    const auto& panel = sidePanel.getState();
    const bool expandedPanel = panel.isOpen && ! panel.isCollapsed;
    const bool rightShown = mainView == MainView::Modules && isModuleActive (ModuleId::Spectrograph) && c.getWidth() > 276;
    const int leftPreferred = expandedPanel && metersWidthCustomised ? sidePanel.getCurrentWidth() : -1;
    const int rightPreferred = rightShown && rightDockWidthCustomised ? rightDockWidthPx : -1;
    const auto [L, R] = RackLayoutSolver::computeDockSplitWidths (c.getWidth(), expandedPanel, rightShown, leftPreferred, rightPreferred);

    leftDock.setVisible (panel.isOpen);
    sidePanel.setVisible (panel.isOpen);

    if (expandedPanel)
    {
        // Limits follow the window; the stored width changes only when the
        // user drags the splitter (a computed width is a layout value).
        const int lo = juce::jlimit (40, 168, L);
        sidePanel.setWidthLimits (lo, std::max (lo, std::min (c.getWidth(), rightShown ? 312 : 336)), metersWidthCustomised);
    }

    if (panel.isOpen)
    {
        const int width = panel.isCollapsed ? juce::jlimit (std::min (c.getWidth(), 40), c.getWidth(), sidePanel.getCurrentWidth())
                                            : juce::jlimit (1, c.getWidth(), metersWidthCustomised ? sidePanel.getCurrentWidth() : L);
        leftDock.setBounds (c.removeFromLeft (width));
        sidePanel.setBounds (leftDock.getLocalBounds());
        const int gap = std::min (c.getWidth(), 12);
        auto gapArea = c.removeFromLeft (gap);
        leftSplitter.setVisible (c.getWidth() > 0);
        leftSplitter.setBounds (gapArea.withSizeKeepingCentre (std::min (gap, 7), gapArea.getHeight()));
    }
    else
    {
        leftDock.setBounds ({});
        sidePanel.setBounds ({});
        leftSplitter.setBounds ({});
        leftSplitter.setVisible (false);
    }

    if (rightShown)
    {
        const int r = std::max (1, R);
        laidOutRightWidth = r;

        if (rightDockWidthCustomised)
            rightDockWidthPx = r;

        rightDock.setVisible (true);
        rightDock.setBounds (c.removeFromRight (std::min (c.getWidth(), r)));
        spectrogramTile.setBounds (rightDock.getLocalBounds());
        spectrogramTile.setVisible (true);
        const int gap = std::min (c.getWidth(), 12);
        auto gapArea = c.removeFromRight (gap);
        rightSplitter.setVisible (c.getWidth() > 0);
        rightSplitter.setBounds (gapArea.withSizeKeepingCentre (std::min (gap, 7), gapArea.getHeight()));
    }
    else
    {
        laidOutRightWidth = 0;
        rightDock.setVisible (false);
        rightDock.setBounds ({});
        spectrogramTile.setBounds ({});
        rightSplitter.setBounds ({});
        rightSplitter.setVisible (false);
    }

    centrePanel.setBounds (c);
    const int cw = c.getWidth(), ch = c.getHeight();
    auto gridArea = juce::Rectangle<int> (0, 0, cw, ch);

    if (shouldRenderGraphAsFooter() && ! expanded)
    {
        if (ch >= 14)
        {
            const int f = std::min (ch - 13, juce::jlimit (160, 260, juce::roundToInt (0.22 * H)));
            graphTile.setVisible (true);
            graphTile.setHeaderVisible (true);
            resetTileTransform (ModuleId::Graph);
            graphTile.setBounds (0, ch - f, cw, f);
            gridArea = juce::Rectangle<int> (0, 0, cw, std::max (0, ch - f - 12));
        }
        else
        {
            graphTile.setBounds ({});
        }
    }

    gridBounds = gridArea;
    separatorLayer.setBounds (gridArea);

    if (mainView == MainView::Reference)
    {
        referenceView.setBounds (0, 0, cw, ch);
        referenceView.setVisible (true);
        separatorLayer.setVisible (false);
        expandedView.setVisible (false);
        sendRenderScene ({});
        return;
    }

    if (expanded)
    {
        separatorLayer.setVisible (false);
        graphTile.setVisible (expandedModule == ModuleId::Graph);
        expandedView.setBounds (0, 0, cw, ch);
        expandedView.toFront (false);
        sendRenderScene ({});
        return;
    }

    expandedView.setBounds ({});
    separatorLayer.setVisible (true);
    layoutGrid (gridBounds);
    updateGridSeparators();
    separatorLayer.toFront (false);
    applyCenterHoverTransforms();
    applyBubbleVisualState();
    sendRenderScene ({});
    repaint();
}

void ModuleRack::layoutGrid (juce::Rectangle<int> area)
{
    if (area.isEmpty())
        return;

    std::vector<std::uint8_t> modules;

    for (auto id : activeGridModulesInOrder())
        modules.push_back ((std::uint8_t) id);

    const auto layout = RackLayoutSolver::layoutGrid (modules, area.getWidth(), area.getHeight());
    applyPlacementsToTiles (area, layout.placements, layout.columns);
}

void ModuleRack::applyPlacementsToTiles (juce::Rectangle<int> area, const std::vector<TilePlacement>& p, int columns)
{
    gridColumns = std::max (1, columns);
    gridRows = RackLayoutSolver::rowsOf (p);
    placements = p;

    for (const auto& placement : placements)
    {
        auto& tile = tileFor ((ModuleId) placement.module);
        resetTileTransform ((ModuleId) placement.module);
        tile.setBounds (RackLayoutSolver::placementToBounds (area, gridColumns, gridRows, placement));
    }
}

void ModuleRack::updateGridSeparators()
{
    std::vector<juce::Rectangle<int>> rects;

    for (auto id : { ModuleId::Stereo, ModuleId::Oscilloscope, ModuleId::Spectrum, ModuleId::Waveform, ModuleId::Graph })
    {
        auto& tile = tileFor (id);

        if (tile.isVisible() && tile.getParentComponent() == &centrePanel)
            rects.push_back (tile.getBounds() - separatorLayer.getPosition());
    }

    separatorLayer.setLines (RackLayoutSolver::separatorLines (rects));
}

//==============================================================================
void ModuleRack::rebuildBackgroundCache()
{
    const int w = std::max (1, getWidth()), h = std::max (1, getHeight());
    const auto& t = tokens();
    backgroundCache = juce::Image (juce::Image::RGB, w, h, false);
    juce::Graphics g (backgroundCache);
    const float fw = (float) w, fh = (float) h;

    g.fillAll (t.background);
    juce::ColourGradient base (t.backgroundTop, 0.0f, 0.0f, t.backgroundBottom, 0.0f, fh, false);
    base.addColour (0.54, t.surface.darker (0.34f));
    g.setGradientFill (base);
    g.fillAll();

    for (int x = 0; x < w; x += 2)
    {
        g.setColour (juce::Colours::white.withAlpha (0.004f + 0.01f * (0.5f + 0.5f * std::sin (0.171f * (float) x))));
        g.fillRect (x, 0, 1, h);
    }

    for (int y = 0; y < h; y += 6)
    {
        g.setColour (juce::Colours::black.withAlpha (0.006f + 0.012f * (0.5f + 0.5f * std::sin (0.097f * (float) y + 0.9f))));
        g.fillRect (0, y, w, 1);
    }

    const auto glow = t.theme == Theme::LiquidGlass ? t.glow.withAlpha (0.11f) : t.accent.withAlpha (t.theme == Theme::Cinematic ? 0.09f : 0.055f);
    juce::ColourGradient radial (glow, fw * 0.5f, 0.34f * fh, juce::Colours::transparentBlack, fw * 0.5f, 0.34f * fh + 0.66f * fh, true);
    g.setGradientFill (radial);
    g.fillEllipse (juce::Rectangle<float> (1.3f * fw, 1.02f * fh).withCentre ({ fw * 0.5f, fh * 0.5f }));

    juce::ColourGradient vignette (juce::Colours::transparentBlack, fw * 0.5f, 0.3f * fh, juce::Colours::black.withAlpha (0.46f), fw * 0.5f, 0.3f * fh + 0.7f * fh, true);
    g.setGradientFill (vignette);
    g.fillEllipse (juce::Rectangle<float> (1.72f * fw, 1.26f * fh).withCentre ({ fw * 0.5f, fh * 0.5f }));

    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.016f), 0.0f, 0.0f, juce::Colours::white.withAlpha (0.0f), 0.0f, 0.22f * fh, false));
    g.fillAll();

    // The docks and the centre are plain, translucent panels that change only
    // with the layout: they are laid into this image rather than blended over
    // it on every frame.
    if (leftDock.isVisible())
    {
        LeftDockPanel::paintDock (g, leftDock.getBounds().toFloat(), true);

        if (sidePanel.getState().isOpen)
            MetersSidePanel::paintBackground (g, sidePanel.getBounds().toFloat() + leftDock.getPosition().toFloat());
    }

    if (rightDock.isVisible())
        LeftDockPanel::paintDock (g, rightDock.getBounds().toFloat(), false);

    if (centrePanel.isVisible())
        CenterDynamicPanel::paintPanel (g, centrePanel.getBounds().toFloat());

    backgroundDirty = false;
}

void ModuleRack::paint (juce::Graphics& g)
{
    if (backgroundDirty || ! backgroundCache.isValid() || backgroundCache.getWidth() != std::max (1, getWidth())
        || backgroundCache.getHeight() != std::max (1, getHeight()))
        rebuildBackgroundCache();

    g.drawImageAt (backgroundCache, 0, 0);
}

void ModuleRack::paintOverChildren (juce::Graphics& g)
{
    const auto& t = tokens();

    if (readoutVisible && readoutText.isNotEmpty())
    {
        const float x = std::min ((float) getWidth() - 204.0f, readoutPosition.x + 8.0f);
        const float y = std::min ((float) getHeight() - 26.0f, readoutPosition.y - 30.0f);
        const auto bubble = juce::Rectangle<float> (std::max (4.0f, x), std::max (4.0f, y), 200.0f, 22.0f);
        g.setColour (t.surface.withAlpha (0.96f));
        g.fillRoundedRectangle (bubble, 5.0f);
        g.setColour (juce::Colours::black.withAlpha (0.38f));
        g.drawRoundedRectangle (bubble.translated (0.0f, 1.0f), 5.0f, 1.0f);
        g.setColour (t.accent.withAlpha (0.28f));
        g.drawRoundedRectangle (bubble.reduced (0.5f), 5.0f, 0.9f);
        g.setColour (t.textPrimary.withAlpha (0.96f));
        g.setFont (VantorTypography::uiLabel (11.6f));
        g.drawText (readoutText, bubble.withTrimmedLeft (6.0f), juce::Justification::centredLeft, true);
    }

    if (interaction)
    {
        const auto target = dropTargetBounds().toFloat();
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        g.fillRect (target);
        g.setColour (juce::Colours::white.withAlpha (0.3f));
        g.drawRect (target, 1.0f);
    }
}

} // namespace orvale
