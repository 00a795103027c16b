// What the rack shows: modules switched on and off, the main view, the
// expanded module; the mode model decides, these steps apply it to the
// tiles, the views and the top bar.

#include "rack/ModuleRack.h"

#include "services/VantorAnalytics.h"

namespace orvale
{

void ModuleRack::setEnabledMask (std::uint8_t mask, bool persist)
{
    // A call that arrives while a mask is being applied is dropped, not queued.
    if (settingMask)
        return;

    // The guard resets the flag on every exit, the early ones included.
    const juce::ScopedValueSetter<bool> guard (settingMask, true);
    mode.setMask (mask);
    ++layoutVersion;

    // An expanded module that this mask no longer allows is collapsed before the tiles and tabs
    // are set.
    if (mode.expandedIsStale())
        exitExpandedMode();

    for (auto id : ModuleRegistry::maskedModules)
        topBar.setModuleEnabled ((int) id, isModuleActive (id));

    // The meters tab follows the panel's own shown state, since no mask bit stores it.
    topBar.setModuleEnabled ((int) ModuleId::Meters, isMetersPanelShown());

    // The highlighted tab moves to the first module still shown.
    const auto tabShown = [this] (int tab)
    {
        return ModuleRegistry::isValid (tab) && (tab == (int) ModuleId::Meters ? isMetersPanelShown() : isModuleActive ((ModuleId) tab));
    };

    // If the highlighted tab's module is now hidden, the first shown tab in tabOrder takes over,
    // or -1 when none is shown. For example, when Waveform is switched off while the meters panel
    // is shown, Meters (5) comes first in tabOrder and is chosen.
    if (! tabShown (topBar.getActiveModule()))
    {
        int next = -1;

        for (auto id : ModuleRegistry::tabOrder)
            if (next < 0 && tabShown ((int) id))
                next = (int) id;

        topBar.setActiveModule (next);
    }

    applyVisibilityFromMask();
    // A tile being dragged may just have disappeared.
    cancelTileInteraction();

    if (persist)
    {
        if (preferences != nullptr)
            preferences->setModuleMask (mode.mask(), true);

        queueSessionStatePersist();
    }

    // During a restore the caller runs this itself, after the expanded module has been restored.
    if (! restoring)
        updateSingleModuleAutoExpand();

    resized();
}

void ModuleRack::handleToggle (ModuleId id, bool on)
{
    // The meters panel has no mask bit, so only the panel is changed; analytics is still tracked
    // below.
    if (id == ModuleId::Meters)
    {
        // Hiding the panel folds it to its rail, which keeps the loudness
        // in sight and brings the panel back with one click.
        sidePanel.setCollapsed (! on);
    }
    else
    {
        const auto bit = ModuleRegistry::bitOf (id);
        // For example, a mask of 0x05 with Oscilloscope (bit 0x02) switched on becomes 0x07;
        // switching Stereo (0x01) off gives 0x04.
        setEnabledMask ((std::uint8_t) (on ? (mode.mask() | bit) : (mode.mask() & ~bit)), true);
    }

    if (analytics != nullptr)
    {
        if (on)
            analytics->trackModuleEnabled (analyticsName (id));
        else
            analytics->trackModuleDisabled (analyticsName (id));
    }
}

void ModuleRack::setMainCanvasModulesActive (bool on)
{
    // A view runs only when the canvas is requested and its own module is on.
    for (auto id : ModuleRegistry::gridModules)
        viewFor (id).setActive (on && isModuleActive (id));
}

void ModuleRack::applyVisibilityFromMask()
{
    if (mode.mainView() == MainView::Reference)
    {
        // In the reference view no tile is shown, so hover and every module view are switched off,
        // the spectrograph included.
        clearHover();
        setMainCanvasModulesActive (false);
        viewFor (ModuleId::Spectrograph).setActive (false);

        for (auto id : ModuleRegistry::maskedModules)
            tileFor (id).setVisible (false);

        referenceView.setVisible (true);
        expandedView.setVisible (false);
    }
    else
    {
        referenceView.setVisible (false);
        setMainCanvasModulesActive (true);
        viewFor (ModuleId::Spectrograph).setActive (isModuleActive (ModuleId::Spectrograph));
        spectrogramTile.setHeaderVisible (true);
        spectrogramTile.setVisible (isModuleActive (ModuleId::Spectrograph));

        // The hovered tile keeps its glow only while it is on and not moved into the footer.
        if (const auto h = hover.hovered(); h && (! isModuleActive (*h) || (*h == ModuleId::Graph && shouldRenderGraphAsFooter())))
            clearHover();

        for (auto id : ModuleRegistry::gridModules)
        {
            auto& tile = tileFor (id);

            if (mode.isExpanded())
            {
                // The expanded tile has left centrePanel, so it is not hidden here.
                if (tile.getParentComponent() == &centrePanel)
                    tile.setVisible (false);
            }
            else
            {
                // A tile that comes back from the expanded view is re-parented to centrePanel
                // before it is shown.
                if (tile.getParentComponent() != &centrePanel)
                    centrePanel.addChildComponent (tile);

                tile.setHeaderVisible (true);
                tile.setVisible (isModuleActive (id));
            }
        }

        expandedView.setVisible (mode.isExpanded());
    }

    applyBubbleVisualState();
    updateTimerScheduling();
}

void ModuleRack::setMainView (MainView view, bool persist)
{
    // Nothing happens when the view is unchanged, so nothing is persisted or tracked either.
    if (view == mode.mainView())
        return;

    mode.setMainView (view);
    ++layoutVersion;
    closeOptionsSheet();
    topBar.setTargetsViewActive (view == MainView::Reference);
    // Visibility is applied before resized, which then lays out the views that are shown.
    cancelTileInteraction();
    applyVisibilityFromMask();
    resized();

    if (persist)
        queueSessionStatePersist();

    if (analytics != nullptr)
        analytics->trackViewModeChanged (view == MainView::Reference ? "reference" : "modules");
}

bool ModuleRack::enterExpandedMode (ModuleId id, ExpandedOrigin origin)
{
    if (! mode.canExpand (id))
        return false;

    // Expanding the module that is already expanded only updates its origin.
    if (mode.isExpanded() && mode.expandedModule() == id)
    {
        mode.setExpandedOrigin (origin);
        return true;
    }

    // When another module is expanded, its tile goes back to centrePanel with its header and
    // leaves expanded mode before the new one takes its place.
    if (mode.isExpanded())
    {
        auto& previous = tileFor (mode.expandedModule());
        expandedView.setContent (nullptr);
        centrePanel.addChildComponent (previous);
        previous.setHeaderVisible (true);
        viewFor (mode.expandedModule()).setExpandedMode (false);
    }

    mode.setExpanded (id, origin);
    auto& tile = tileFor (id);
    tile.setHeaderVisible (false);
    viewFor (id).setExpandedMode (true);
    expandedView.setTitle (moduleTitle (id).toUpperCase());
    expandedView.setContent (&tile);
    tile.setVisible (true);
    expandedView.setVisible (true);
    expandedView.toFront (false);
    closeOptionsSheet();
    // The tile under the pointer may now be covered, so its glow is dropped.
    clearHover();
    applyVisibilityFromMask();
    resized();

    if (isShowing())
        grabKeyboardFocus();

    queueSessionStatePersist();

    // Only expansions made by the user are tracked, not automatic ones.
    if (origin == ExpandedOrigin::User && analytics != nullptr)
        analytics->trackModuleExpanded (analyticsName (id));

    return true;
}

void ModuleRack::exitExpandedMode()
{
    if (! mode.isExpanded())
        return;

    closeOptionsSheet();
    // Kept before clearExpanded, which forgets it; the analytics call at the end still needs it.
    const auto collapsed = mode.expandedModule();
    auto& tile = tileFor (collapsed);
    expandedView.setContent (nullptr);
    // The tile is taken out of the expanded view before being returned to centrePanel.
    centrePanel.addChildComponent (tile);
    tile.setHeaderVisible (true);
    viewFor (collapsed).setExpandedMode (false);
    mode.clearExpanded();
    expandedView.setVisible (false);
    applyVisibilityFromMask();
    resized();
    // The mode then decides whether a single remaining module should expand again.
    updateSingleModuleAutoExpand();
    queueSessionStatePersist();

    if (analytics != nullptr)
        analytics->trackModuleCollapsed (analyticsName (collapsed));
}

void ModuleRack::updateSingleModuleAutoExpand()
{
    // The mode model picks the step; this method only carries it out.
    switch (mode.autoExpandStep())
    {
        case RackModeModel::AutoExpand::Enter: enterExpandedMode (mode.soleModule(), ExpandedOrigin::Automatic); break;
        case RackModeModel::AutoExpand::Exit: exitExpandedMode(); break;
        case RackModeModel::AutoExpand::Nothing: break;
    }
}

} // namespace orvale
