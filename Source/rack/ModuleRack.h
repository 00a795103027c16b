#pragma once

#include "PluginProcessor.h"
#include "core/UiSnapshot.h"
#include "modules/OscPanel.h"
#include "modules/OverviewGraphComponent.h"
#include "modules/ReferenceView.h"
#include "modules/ScrollingTestSpectrogramComponent.h"
#include "modules/SimpleSpectrumComponent.h"
#include "modules/StatsRailComponent.h"
#include "modules/StereoGoniometerComponent.h"
#include "modules/WaveformLivePanel.h"
#include "rack/CenterDynamicPanel.h"
#include "rack/ExpandedModuleView.h"
#include "rack/GridSeparatorLayer.h"
#include "rack/LeftDockPanel.h"
#include "rack/MetersSidePanel.h"
#include "rack/ModuleRegistry.h"
#include "rack/ModuleTile.h"
#include "rack/ModuleTopBar.h"
#include "ui/FrameTimer.h"
#include "rack/RackBackground.h"
#include "rack/RackDocks.h"
#include "rack/RackFeeds.h"
#include "rack/RackLayoutSolver.h"
#include "rack/RackModeModel.h"
#include "rack/RackOptions.h"
#include "rack/RackSessionCodec.h"
#include "rack/RightDockPanel.h"
#include "rack/SessionPersister.h"
#include "rack/SidePanelSplitter.h"
#include "rack/TileDragController.h"
#include "services/Preferences.h"
#include "rack/RackHover.h"
#include "spectral/VisualizerEngine.h"
#include "ui/ThemeManager.h"
#include "ui/render/RenderHostComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class VantorAnalytics;

namespace orvale
{

/** The component that fills the editor window: the top bar, the meters side
    panel in the left dock, the spectrograph in the right dock, the grid of
    module tiles in the centre (or one module expanded, or the targets view),
    with splitters between them. It decides which modules run, hands each UI
    snapshot to the modules that need it, and keeps the top bar's status and
    the targets preview current. Message thread only. */
class ModuleRack : public juce::Component, private FrameTimer, private ThemeManager::Listener
{
public:
    using ModuleId = orvale::ModuleId;
    using MainView = RackModeModel::MainView;
    using ExpandedOrigin = RackModeModel::ExpandedOrigin;

    using TilePlacement = RackLayoutSolver::TilePlacement;

    ModuleRack();
    ~ModuleRack() override;

    //==============================================================================
    // Called by the editor.
    void configure (OrvaleAudioProcessor& processor, Preferences& preferences, VisualizerEngine& engine);
    void setFlStudioCompatibilityMode (bool on);
    void setUiScalePercent (int percent);
    int getUiScalePercent() const noexcept { return uiScalePercent; }
    void handleSnapshot (const UiSnapshot& snapshot);
    void setHostPlaying (bool playing);
    bool isModuleActive (ModuleId id) const noexcept { return mode.isActive (id); }
    void beginShutdown();
    bool isShuttingDown() const noexcept { return shuttingDown.load(); }

    /** Usage events of the rack's own controls; null records nothing. */
    void setAnalytics (VantorAnalytics* facade) noexcept { analytics = facade; }

    std::function<void()> onResetWindowSizeRequested;
    /** The targets view's "Export report…". */
    std::function<void()> onExportReportRequested;
    std::function<void (int)> onUiScaleChosen;
    /** The rack's session changed (debounced): the owner writes it where it
        keeps it. */
    std::function<void()> onSessionStateChanged;

    //==============================================================================
    void setEnabledMask (std::uint8_t mask, bool persist);
    std::uint8_t getEnabledMask() const noexcept { return mode.mask(); }
    void handleToggle (ModuleId id, bool on);
    void setMainView (MainView view, bool persist);
    MainView getMainView() const noexcept { return mode.mainView(); }
    bool enterExpandedMode (ModuleId id, ExpandedOrigin origin);
    void exitExpandedMode();
    bool isExpanded() const noexcept { return mode.isExpanded(); }
    ModuleId getExpandedModule() const noexcept { return mode.expandedModule(); }
    ExpandedOrigin getExpandedOrigin() const noexcept { return mode.expandedOrigin(); }
    void updateSingleModuleAutoExpand();
    bool shouldRenderGraphAsFooter() const { return mode.graphIsFooter(); }
    bool isRightDockVisible() const { return mode.isRightDockVisible(); }
    /** Enabled modules of the grid order. */
    std::vector<ModuleId> activeModulesInOrder() const { return mode.activeModulesInOrder(); }
    /** The same without the graph when it is the footer. */
    std::vector<ModuleId> activeGridModulesInOrder() const { return mode.activeGridModulesInOrder(); }
    const std::vector<ModuleId>& getModuleOrder() const noexcept { return mode.order(); }
    const RackModeModel& getModeModel() const noexcept { return mode; }

    /** The tile of a grid module or the spectrograph (the stereo tile for
        the meters, which have none). */
    ModuleTile& tileFor (ModuleId id) { return *tiles[ModuleRegistry::isValid ((int) id) ? (size_t) id : 0]; }
    /** The view that runs a module: its activity, expansion and hover. */
    ModuleView& viewFor (ModuleId id) { return *views[ModuleRegistry::isValid ((int) id) ? (size_t) id : 0]; }
    static juce::String moduleTitle (ModuleId id) { return ModuleRegistry::isValid ((int) id) ? ModuleRegistry::entry (id).title : "Module"; }
    static juce::String analyticsName (ModuleId id) { return ModuleRegistry::isValid ((int) id) ? ModuleRegistry::entry (id).analyticsName : "unknown"; }

    void setTargetPresetIndex (int index);
    int getTargetPresetIndex() const noexcept { return targetPresetIndex; }
    /** The window the integrated readout is coloured against: the chosen
        delivery standard's, else the previewed platform's target ±1 LU. */
    std::optional<juce::Range<double>> integratedWindow() const;

    /** The user's Reset (the meters card, the top bar, the R key): restarts
        the processor's loudness measurement and clears what the views hold
        of the old one (peak holds, the programme's true peak, the targets
        view's measured time) at once. */
    void resetLoudness();
    /** The readouts of the last snapshot handed to the views. */
    const MeteringSnapshot& getLastMetering() const noexcept { return lastMetering; }
    /** Whether the top bar carries the Reset (the dashboard's is hidden). */
    bool isTopBarResetShown() const noexcept { return topBarReset; }
    juce::String buildTargetsPreviewText() const;

    /** Dock widths for a content width (see RackLayoutSolver). */
    static std::pair<int, int> computeDockSplitWidths (int total, bool left, bool right, int leftPreferred, int rightPreferred)
    {
        return RackLayoutSolver::computeDockSplitWidths (total, left, right, leftPreferred, rightPreferred);
    }

    juce::String serialiseLayoutState() const { return RackLayoutSolver::serialiseLayoutState (userPlacements); }
    void restoreLayoutState (const juce::String& text);

    //==============================================================================
    // The session document (enabled modules, tile places, expanded module,
    // main view, target, dock width, side panel), kept in the plug-in state
    // and in the preferences.
    static constexpr int sessionVersion = RackSessionCodec::version;
    static constexpr int maxSessionTextLength = RackSessionCodec::maxTextLength;
    juce::String serialiseSessionState() const;
    /** True when the document was accepted and applied; anything malformed,
        too large or of another version leaves the rack unchanged. */
    bool restoreSessionState (const juce::String& text, const char* source = nullptr);
    void applyInitialUiStateFallback();
    /** Writes a pending session now (on shutdown). */
    void flushPendingSessionState();

    //==============================================================================
    // Options sheets and the layout dialog.
    class LayoutDialog;
    class LayoutScrim;

    /** The rack-owned controls a module's sheet shows, in display order. */
    std::vector<juce::Component*> optionsControlsFor (ModuleId id) { return options.controlsFor (id); }
    /** Any value outside 0 ... 6 gives an empty sheet titled "Module options". */
    void openOptionsSheet (ModuleId id, juce::Component& anchor);
    void closeOptionsSheet();
    juce::CallOutBox* getOptionsCallOut() const noexcept { return optionsCallOut.getComponent(); }
    void showLayoutDialog();
    void closeLayoutDialog();
    bool isLayoutDialogVisible() const noexcept;
    void updateLayoutDialogBounds();
    LayoutDialog* getLayoutDialog() noexcept { return layoutDialog.get(); }
    LayoutScrim* getLayoutScrim() noexcept { return layoutScrim.get(); }
    render::RendererPreference getRendererPreference() const noexcept { return rendererPreference; }
    bool isDiagnosticsHudEnabled() const noexcept { return diagnosticsHud; }

    /** The controls the options sheets show. */
    RackOptions& getOptions() noexcept { return options; }

    //==============================================================================
    // Hover emphasis.
    void setHoveredModule (std::optional<ModuleId> module);
    std::optional<ModuleId> getHoveredModule() const noexcept { return hover.hovered(); }
    const HoverEmphasisController& getHoverEmphasis() const noexcept { return hover.getEmphasis(); }
    void applyBubbleVisualState();

    //==============================================================================
    // Tile drags.
    bool beginTileInteraction (ModuleId id);
    void updateTileInteraction (juce::Point<int> offset);
    void endTileInteraction (juce::Point<int> offset);
    void cancelTileInteraction();
    bool isTileInteractionRunning() const noexcept { return tileDrag.isRunning(); }
    /** The highlighted cell and the ghost of a running drag, in the rack's coordinates. */
    juce::Rectangle<int> getDropTargetBounds() const { return dropTargetBounds(); }
    juce::Rectangle<int> getDragGhostBounds() const { return dragGhostBounds(); }
    const std::vector<TilePlacement>& getPlacements() const noexcept { return placements; }
    int getGridColumns() const noexcept { return gridColumns; }
    int getGridRows() const noexcept { return gridRows; }
    juce::Rectangle<int> getGridBounds() const noexcept { return gridBounds; }
    /** A grid tile's bounds in the rack's coordinates. */
    juce::Rectangle<int> getTileBoundsInRack (ModuleId id);

    //==============================================================================
    ModuleTopBar& getTopBar() noexcept { return topBar; }
    MetersSidePanel& getSidePanel() noexcept { return sidePanel; }
    /** The whole meters panel shows (not folded to its rail, not closed). */
    bool isMetersPanelShown() const noexcept { return sidePanel.getState().isOpen && ! sidePanel.getState().isCollapsed; }
    ExpandedModuleView& getExpandedView() noexcept { return expandedView; }
    ReferenceView& getReferenceView() noexcept { return referenceView; }
    GridSeparatorLayer& getSeparatorLayer() noexcept { return separatorLayer; }
    SidePanelSplitter& getLeftSplitter() noexcept { return leftSplitter; }
    SidePanelSplitter& getRightSplitter() noexcept { return rightSplitter; }
    render::RenderHostComponent& getRenderHost() noexcept { return renderHost; }
    /** Scenes sent to the render host so far. */
    std::uint64_t getSceneSequence() const noexcept { return sceneSequence; }
    juce::Component& getLeftDock() noexcept { return leftDock; }
    juce::Component& getRightDock() noexcept { return rightDock; }
    juce::Component& getCentrePanel() noexcept { return centrePanel; }
    int getRightDockWidthPx() const noexcept { return docks.getRightWidth(); }
    int getLaidOutRightDockWidth() const noexcept { return docks.getLaidOutRightWidth(); }
    bool isMetersWidthCustomised() const noexcept { return docks.isMetersWidthCustomised(); }
    bool isRightDockWidthCustomised() const noexcept { return docks.isRightWidthCustomised(); }
    bool isSessionPersistPending() const noexcept { return persister.isPending(); }
    int getTimerRateHz() const noexcept { return timerRateHz; }
    const juce::String& getReadoutText() const noexcept { return readoutText; }
    bool isReadoutVisible() const noexcept { return readoutVisible; }

    StereoGoniometerComponent& getStereoView() noexcept { return stereoView; }
    OscPanel& getOscPanel() noexcept { return oscPanel; }
    SimpleSpectrumComponent& getSpectrumView() noexcept { return spectrumView; }
    WaveformLivePanel& getWaveformPanel() noexcept { return waveformPanel; }
    ScrollingTestSpectrogramComponent& getSpectrogramView() noexcept { return spectrogramView; }
    OverviewGraphComponent& getGraphView() noexcept { return graphView; }
    StatsRailComponent& getStatsRail() noexcept { return statsRail; }

    //==============================================================================
    bool keyPressed (const juce::KeyPress& key) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    /** One rack tick, as the timer takes it. */
    void timerCallback() override;
    void flushSessionStateDebounced();

private:
    void themeManagerChanged() override { applyThemeState(); }
    void configureLayoutDialog();
    void launchOptionsSheet (ModuleId id, juce::Rectangle<int> areaInRack);
    void clearHover();
    /** The dominant module's placement and the strength of its emphasis. */
    bool hoverEmphasisShown() const noexcept;
    void applyThemeState();
    void configureTopBar();
    void configureTiles();
    void applyVisibilityFromMask();
    void setMainCanvasModulesActive (bool on);
    void updateTopBarStatus();
    void updateResetPlacement();
    void updateTargetsPreview();
    void updateIntegratedWindow();
    void updateTimerScheduling();
    void queueSessionStatePersist();
    void writeSessionState();
    RackSessionCodec::Session currentSession() const;
    /** Tells the render host what the rack looks like now. */
    void sendRenderScene (const render::LayerInvalidation& invalidation);
    void onSidePanelStateChanged (const MetersSidePanel::State& s);
    /** A side panel state from outside (preferences, a session, the first
        run), with what follows from it. */
    void applySidePanelState (const MetersSidePanel::State& s);
    void showReadout (juce::Component& view, bool visible, juce::Point<float> position, const juce::String& text);
    void layoutGrid (juce::Rectangle<int> area);
    void applyPlacementsToTiles (juce::Rectangle<int> area, const std::vector<TilePlacement>& p, int columns);
    void updateGridSeparators();
    void rebuildBackgroundCache();
    juce::Rectangle<int> dropTargetBounds() const;
    /** Where the hover readout's bubble is drawn (empty while none shows). */
    juce::Rectangle<float> readoutBubble() const;
    /** The dragged tile's ghost, in the rack's coordinates. */
    juce::Rectangle<int> dragGhostBounds() const;
    /** Repaints what the drag's ghost and target covered and now cover. */
    void repaintDragFeedback();

    // Views.
    StereoGoniometerComponent stereoView;
    OscPanel oscPanel;
    SimpleSpectrumComponent spectrumView;
    WaveformLivePanel waveformPanel;
    ScrollingTestSpectrogramComponent spectrogramView;
    OverviewGraphComponent graphView;
    StatsRailComponent statsRail;
    ReferenceView referenceView;

    // Frames and panels.
    ModuleTile stereoTile { "Stereo", stereoView };
    ModuleTile oscTile { "Oscilloscope", oscPanel };
    ModuleTile spectrumTile { "Spectrum", spectrumView };
    ModuleTile waveformTile { "Waveform", waveformPanel };
    ModuleTile spectrogramTile { "Spectrograph", spectrogramView };
    ModuleTile graphTile { "Graph", graphView };
    std::array<ModuleView*, ModuleRegistry::count> views { &stereoView, &oscPanel.getScope(), &spectrumView, &waveformPanel, &spectrogramView, &statsRail, &graphView };
    std::array<ModuleTile*, ModuleRegistry::count> tiles { &stereoTile, &oscTile, &spectrumTile, &waveformTile, &spectrogramTile, &stereoTile, &graphTile };
    ModuleTopBar topBar;
    MetersSidePanel sidePanel;
    LeftDockPanel leftDock;
    RightDockPanel rightDock;
    CenterDynamicPanel centrePanel;
    GridSeparatorLayer separatorLayer;
    ExpandedModuleView expandedView;
    SidePanelSplitter leftSplitter, rightSplitter;
    render::RenderHostComponent renderHost;
    RackOptions options { { statsRail, spectrumView, spectrogramView, graphView, stereoView, waveformPanel, oscPanel, sidePanel } };
    RackDocks docks { sidePanel, leftSplitter, rightSplitter };
    RackFeeds feeds { { stereoView, oscPanel, spectrumView, waveformPanel, spectrogramView, graphView, statsRail, sidePanel, referenceView } };
    std::uint64_t sceneSequence = 0, spectrumVersion = 0, waveformVersion = 0, spectrogramVersion = 0;

    // Connections.
    OrvaleAudioProcessor* processor = nullptr;
    Preferences* preferences = nullptr;
    VisualizerEngine* visualizerEngine = nullptr;
    VantorAnalytics* analytics = nullptr;

    // State.
    RackModeModel mode;
    SessionPersister persister;
    TileDragController tileDrag;
    juce::Image dragGhostImage;
    juce::Rectangle<int> dragFeedbackArea;
    std::uint64_t layoutVersion = 1, themeVersion = 1;
    bool settingMask = false, restoring = false;
    RackHover hover;

    // Options and the layout dialog.
    juce::Component::SafePointer<juce::CallOutBox> optionsCallOut;
    std::unique_ptr<LayoutScrim> layoutScrim;
    std::unique_ptr<LayoutDialog> layoutDialog;
    render::RendererPreference rendererPreference = render::RendererPreference::Off;
    bool diagnosticsHud = false;

    juce::Image backgroundCache;
    bool backgroundDirty = true;

    bool readoutVisible = false;
    juce::Point<float> readoutPosition;
    juce::String readoutText;

    int targetPresetIndex = 0;
    bool topBarReset = false;
    MeteringSnapshot lastMetering;
    bool hasMetering = false, hostPlaying = false;
    double sampleRate = 0.0;


    bool flStudioCompatibility = false;
    int uiScalePercent = 100;

    std::atomic<bool> shuttingDown { false };
    int timerRateHz = 0;
    double lastTimerTickMs = -1.0;

    // Layout.
    std::vector<TilePlacement> placements;
    int gridColumns = 1, gridRows = 1;
    juce::Rectangle<int> gridBounds;
    RackLayoutSolver::UserPlacements userPlacements {};
};

} // namespace orvale
