// Hover emphasis in the rack: which tile the pointer rests on, and the glow
// and dim RackHover works out, handed to the tiles.

#include "rack/ModuleRack.h"

namespace orvale
{
void ModuleRack::clearHover()
{
    hover.clear();
}

void ModuleRack::setHoveredModule (std::optional<ModuleId> module)
{
    // The footer test builds a list; it is asked only when the Graph is
    // concerned, since tiles report hover on every mouse move.
    std::optional<ModuleId> next;

    if (flStudioCompatibility)
    {
        next.reset();
    }
    else if (module)
    {
        const auto id = *module;
        const bool excluded = ! ModuleRegistry::isGrid (id) || ! isModuleActive (id)
                              || (id == ModuleId::Graph && shouldRenderGraphAsFooter()) || mode.isExpanded() || mode.mainView() == MainView::Reference;

        if (! excluded)
            next = id;
    }
    else if (hover.hovered())
    {
        // The pointer left one tile; it may already rest on another (a child
        // of a tile reports its exit after the next tile's entry).
        for (auto id : ModuleRegistry::gridModules)
        {
            auto& tile = tileFor (id);

            if (tile.isVisible() && ! (id == ModuleId::Graph && shouldRenderGraphAsFooter()) && tile.isMouseOverOrDragging (true))
            {
                next = id;
                break;
            }
        }
    }

    if (hover.setHovered (next))
        updateTimerScheduling();
}

bool ModuleRack::hoverEmphasisShown() const noexcept
{
    return ! flStudioCompatibility && mode.mainView() != MainView::Reference && ! mode.isExpanded();
}

void ModuleRack::applyBubbleVisualState()
{
    spectrogramTile.setBubbleVisualState (0.0f, 0.0f);
    const bool shown = hoverEmphasisShown();

    for (auto id : ModuleRegistry::gridModules)
    {
        const auto look = shown ? hover.lookFor (id, placements) : RackHover::TileLook {};
        tileFor (id).setBubbleVisualState (look.glow, look.dim);
    }
}

} // namespace orvale
