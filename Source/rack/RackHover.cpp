/*
 * Tracks which module the pointer is over and turns the emphasis springs' values into a glow and a
 * dim per tile. setHovered and clear pass the hovered module's index, or -1 for none, to the
 * emphasis controller. lookFor reads a tile's own emphasis as its glow, then dims it by the
 * dominant tile's emphasis, scaled by how close the tile sits to the dominant one in the grid.
 */
#include "rack/RackHover.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace orvale
{
bool RackHover::setHovered (std::optional<ModuleId> module)
{
    // Hovering the same module again, or none again, leaves the springs' target alone and reports
    // no change.
    if (module == hoveredModule)
        return false;

    hoveredModule = module;
    emphasis.setHoveredIndex (module ? (int) *module : -1);
    return true;
}

void RackHover::clear()
{
    hoveredModule.reset();
    emphasis.setHoveredIndex (-1);
}

// Returns null with strength 0 when no module dominates, or when the dominant module has no tile
// among these placements.
const RackHover::TilePlacement* RackHover::dominant (const std::vector<TilePlacement>& placements, float& strength) const
{
    strength = 0.0f;
    const int index = emphasis.getDominantIndex();

    if (index < 0)
        return nullptr;

    for (const auto& p : placements)
    {
        if ((int) p.module == index)
        {
            strength = juce::jlimit (0.0f, 1.0f, emphasis.getMaxEmphasis());
            return &p;
        }
    }

    return nullptr;
}

RackHover::TileLook RackHover::lookFor (ModuleId id, const std::vector<TilePlacement>& placements) const
{
    TileLook look;
    look.glow = juce::jlimit (0.0f, 1.0f, emphasis.getEmphasis ((int) id));

    // The id is compared as a byte because placements store modules as std::uint8_t; a tile not
    // placed keeps its glow and no dim.
    const auto placed = std::find_if (placements.begin(), placements.end(), [id] (const TilePlacement& p) { return p.module == (std::uint8_t) id; });

    if (placed == placements.end())
        return look;

    float strength = 0.0f;
    // Example: at full dominant strength a tile sharing the dominant tile's row dims by 0.03 +
    // 0.11 × 0.6 = 0.096, and a distant one by 0.03 + 0.11 × 0.15 ≈ 0.047.
    const auto* top = dominant (placements, strength);

    // Only the tiles that are not themselves fully hovered recede.
    if (strength > 0.001f && look.glow < 0.999f)
        look.dim = juce::jlimit (0.0f, 1.0f, strength * (0.03f + 0.11f * relation (*placed, top)));

    return look;
}

float RackHover::relation (const TilePlacement& p, const TilePlacement* q) noexcept
{
    // With no dominant tile, every tile counts as far away.
    if (q == nullptr)
        return 0.15f;

    if (&p == q || p.module == q->module)
        return 1.0f;

    const bool rowsOverlap = p.row < q->row + q->rowSpan && q->row < p.row + p.rowSpan;
    const bool colsOverlap = p.col < q->col + q->colSpan && q->col < p.col + p.colSpan;

    if (rowsOverlap || colsOverlap)
        return 0.6f;

    // No spans overlap here, so each gap is the number of free cells between the two tiles on that
    // axis, where 0 means they touch. One gap under 2 on either axis is enough to count as next to
    // it.
    const int rowGap = std::max (p.row - (q->row + q->rowSpan), q->row - (p.row + p.rowSpan));
    const int colGap = std::max (p.col - (q->col + q->colSpan), q->col - (p.col + p.colSpan));

    if (rowGap < 2 || colGap < 2)
        return 0.35f;

    return 0.15f;
}

} // namespace orvale
