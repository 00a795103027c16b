// The rack's session: the document it keeps in the plug-in state and the
// preferences, written a moment after each change, and read back with what
// follows from it.

#include "rack/ModuleRack.h"

#include <cmath>

namespace orvale
{

void ModuleRack::queueSessionStatePersist()
{
    // During a restore the rack's own steps would write the half-restored state back, so nothing
    // is queued; after shutdown begins nothing is queued either.
    if (restoring || shuttingDown.load())
        return;

    persister.queue();
    // The timer has to be running for the debounced write to happen.
    updateTimerScheduling();
}

void ModuleRack::flushSessionStateDebounced()
{
    // Once the window closes, its last change has been written already.
    if (shuttingDown.load())
        persister.cancel();
    else
        persister.flushIfDue();
}

void ModuleRack::flushPendingSessionState()
{
    persister.flushNow();
}

void ModuleRack::writeSessionState()
{
    const auto text = serialiseSessionState();

    if (preferences != nullptr)
    {
        // The preferences also keep the spectrograph width on its own, besides the full document.
        preferences->setSpectrogramPanelWidthPx (docks.getRightWidth(), false);
        preferences->setUiSessionState (text, false);
        preferences->flush();
    }

    // The processor's copy is skipped once its shutdown has begun.
    if (processor != nullptr && ! processor->getShutdownController().isShuttingDown())
    {
        processor->setUiSessionState (text);
        processor->updateHostDisplay();
    }

    if (onSessionStateChanged)
        onSessionStateChanged();
}

RackSessionCodec::Session ModuleRack::currentSession() const
{
    RackSessionCodec::Session s;
    s.enabledMask = mode.mask();
    s.layout = serialiseLayoutState();
    // -1 stands for "nothing expanded".
    s.expandedModuleId = mode.isExpanded() ? (int) mode.expandedModule() : -1;
    s.expandedOrigin = (int) mode.expandedOrigin();
    s.reference = mode.mainView() == MainView::Reference;
    s.targetPresetIndex = targetPresetIndex;
    s.rightDockWidthPx = docks.getRightWidth();
    s.sidePanel = sidePanel.getState();
    s.deliveryStandard = referenceView.getStandardsPanel().getChoice();
    s.customStandard = referenceView.getStandardsPanel().getCustom();
    return s;
}

juce::String ModuleRack::serialiseSessionState() const
{
    return RackSessionCodec::serialise (currentSession());
}

bool ModuleRack::restoreSessionState (const juce::String& text, const char*)
{
    const auto session = RackSessionCodec::parse (text, currentSession());

    // Text that does not parse changes nothing.
    if (! session)
        return false;

    // The previous flag is kept, so a nested restore does not end the outer one early.
    const bool wasRestoring = restoring;
    restoring = true;
    cancelTileInteraction();
    // The mask comes first: the layout, the main view and the expanded module all depend on which
    // modules are on.
    setEnabledMask (session->enabledMask, false);

    docks.setRightWidth (session->rightDockWidthPx);

    applySidePanelState (session->sidePanel);

    restoreLayoutState (session->layout);
    setMainView (session->reference ? MainView::Reference : MainView::Modules, false);
    targetPresetIndex = session->targetPresetIndex;
    referenceView.getStandardsPanel().setChoice (session->deliveryStandard, session->customStandard);

    // The mode decides whether the stored id may be expanded under the restored mask and view.
    if (mode.canRestoreExpanded (session->expandedModuleId))
        enterExpandedMode ((ModuleId) session->expandedModuleId, (ExpandedOrigin) session->expandedOrigin);

    // Automatic single-module expansion applies only to the modules view.
    if (mode.mainView() == MainView::Modules)
        updateSingleModuleAutoExpand();

    updateTargetsPreview();
    updateIntegratedWindow();
    resized();
    // Persistence was off throughout the restore; the caller decides when to write.
    restoring = wasRestoring;
    return true;
}

void ModuleRack::applyInitialUiStateFallback()
{
    const bool wasRestoring = restoring;
    restoring = true;
    // With bitOf giving 1 << id, 0x05 switches on Stereo (bit 0) and Spectrum (bit 2).
    setEnabledMask (0x05, false);

    auto state = sidePanel.getState();
    state.isOpen = true;
    state.isCollapsed = false;
    applySidePanelState (state);

    setMainView (MainView::Modules, false);
    spectrumView.setChannelViewMode (SimpleSpectrumComponent::ChannelViewMode::MidSide, true);
    updateSingleModuleAutoExpand();
    updateTargetsPreview();
    updateIntegratedWindow();
    resized();
    restoring = wasRestoring;
}

} // namespace orvale
