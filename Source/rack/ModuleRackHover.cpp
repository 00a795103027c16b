// Hover emphasis in the rack: which tile is hovered, the springs stepped by
// the rack's timer, and the scale, glow and dim each tile gets from them.

#include "rack/ModuleRack.h"

namespace orvale
{
void ModuleRack::clearHover()
{
    hoveredModule.reset();
    hoverEmphasis.setHoveredIndex (-1);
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
    else if (hoveredModule)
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

    if (next == hoveredModule)
        return;

    hoveredModule = next;
    hoverEmphasis.setHoveredIndex (next ? (int) *next : -1);
    updateTimerScheduling();
}

std::pair<const ModuleRack::TilePlacement*, float> ModuleRack::hoverDominance() const
{
    const int dominant = hoverEmphasis.getDominantIndex();

    if (dominant < 0)
        return { nullptr, 0.0f };

    for (const auto& p : placements)
        if ((int) p.module == dominant)
            return { &p, juce::jlimit (0.0f, 1.0f, hoverEmphasis.getMaxEmphasis()) };

    return { nullptr, 0.0f };
}

float ModuleRack::hoverRelation (const TilePlacement& p, const TilePlacement* q) noexcept
{
    if (q == nullptr)
        return 0.15f;

    if (&p == q || p.module == q->module)
        return 1.0f;

    const bool rowsOverlap = p.row < q->row + q->rowSpan && q->row < p.row + p.rowSpan;
    const bool colsOverlap = p.col < q->col + q->colSpan && q->col < p.col + p.colSpan;

    if (rowsOverlap || colsOverlap)
        return 0.6f;

    const int rowGap = std::max (p.row - (q->row + q->rowSpan), q->row - (p.row + p.rowSpan));
    const int colGap = std::max (p.col - (q->col + q->colSpan), q->col - (p.col + p.colSpan));

    if (rowGap < 2 || colGap < 2)
        return 0.35f;

    return 0.15f;
}

void ModuleRack::resetTileTransform (ModuleId id)
{
    hoverScale[(size_t) id] = 1.0f;
    tileFor (id).setTransform ({});
}

void ModuleRack::clearCenterHoverTransforms()
{
    for (auto id : ModuleRegistry::gridModules)
        resetTileTransform (id);
}

void ModuleRack::applyCenterHoverTransforms()
{
    if (flStudioCompatibility || mode.mainView() == MainView::Reference || mode.isExpanded())
    {
        clearCenterHoverTransforms();
        return;
    }

    const auto [dominant, strength] = hoverDominance();

    for (auto id : ModuleRegistry::gridModules)
    {
        auto& tile = tileFor (id);
        const auto placement = std::find_if (placements.begin(), placements.end(), [id] (const TilePlacement& p) { return p.module == (std::uint8_t) id; });

        if (! tile.isVisible() || placement == placements.end())
        {
            resetTileTransform (id);
            continue;
        }

        const float e = juce::jlimit (0.0f, 1.0f, hoverEmphasis.getEmphasis ((int) id));
        float s = 1.0f + 0.085f * e;

        if (strength > 0.001f && e < 0.999f)
            s -= 0.028f * strength * hoverRelation (*placement, dominant);

        s = juce::jlimit (0.94f, 1.1f, s);

        // A resting grid reassigns nothing, so it neither relayouts nor repaints.
        if (std::abs (hoverScale[(size_t) id] - s) < 0.0005f)
            continue;

        hoverScale[(size_t) id] = s;

        if (std::abs (s - 1.0f) < 0.0005f)
        {
            tile.setTransform ({});
            continue;
        }

        const auto b = tile.getBounds().toFloat();
        const float cx = b.getX() + b.getWidth() / 2.0f, cy = b.getY() + b.getHeight() / 2.0f;
        tile.setTransform (juce::AffineTransform::translation (-cx, -cy).scaled (s).translated (cx, cy));
    }
}

void ModuleRack::applyBubbleVisualState()
{
    spectrogramTile.setBubbleVisualState (0.0f, 0.0f);

    if (flStudioCompatibility || mode.isExpanded() || mode.mainView() == MainView::Reference)
    {
        for (auto id : ModuleRegistry::gridModules)
            tileFor (id).setBubbleVisualState (0.0f, 0.0f);

        return;
    }

    const auto [dominant, strength] = hoverDominance();

    for (auto id : ModuleRegistry::gridModules)
    {
        const float g = juce::jlimit (0.0f, 1.0f, hoverEmphasis.getEmphasis ((int) id));
        float d = 0.0f;
        const auto placement = std::find_if (placements.begin(), placements.end(), [id] (const TilePlacement& p) { return p.module == (std::uint8_t) id; });

        if (strength > 0.001f && g < 0.999f && placement != placements.end())
            d = juce::jlimit (0.0f, 1.0f, strength * (0.03f + 0.11f * hoverRelation (*placement, dominant)));

        tileFor (id).setBubbleVisualState (g, d);
    }
}

void ModuleRack::refreshAnimatedLayout()
{
    if (mode.mainView() == MainView::Modules && ! mode.isExpanded() && gridColumns > 0 && gridRows > 0)
        applyCenterHoverTransforms();
}

} // namespace orvale
