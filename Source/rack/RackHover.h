#pragma once

#include "rack/ModuleRegistry.h"
#include "rack/RackLayoutSolver.h"
#include "ui/HoverEmphasisController.h"

#include <optional>
#include <vector>

namespace orvale
{

/** The rack's hover emphasis as numbers: which tile is hovered, the springs
    that light it, and the glow and dim every tile gets from them, judged by
    where the tiles sit. The rack hands the looks to its tiles, which draw
    them on the card's outline and header, never over or around the content:
    a tile is never scaled, so nothing in it is clipped or resampled. No
    components; message thread only. */
class RackHover
{
public:
    using TilePlacement = RackLayoutSolver::TilePlacement;

    /** What one tile shows: the glow of its own emphasis and the dim it
        takes from the dominant tile. */
    struct TileLook
    {
        float glow = 0.0f;
        float dim = 0.0f;
    };

    /** True when the hovered tile changed. */
    bool setHovered (std::optional<ModuleId> module);
    std::optional<ModuleId> hovered() const noexcept { return hoveredModule; }
    void clear();

    /** Advances the springs; true when a value moved. */
    bool step (double dt) noexcept { return emphasis.step (dt); }
    bool isAnimating() const noexcept { return emphasis.isAnimating (0.0015f); }
    const HoverEmphasisController& getEmphasis() const noexcept { return emphasis; }

    /** The look of `id` among `placements`; a tile not placed gets the rest look. */
    TileLook lookFor (ModuleId id, const std::vector<TilePlacement>& placements) const;

    /** How strongly a tile relates to the dominant one: 1 itself, 0.6 in its
        row or column, 0.35 next to it, 0.15 further away or with none. */
    static float relation (const TilePlacement& p, const TilePlacement* dominant) noexcept;

private:
    const TilePlacement* dominant (const std::vector<TilePlacement>& placements, float& strength) const;

    std::optional<ModuleId> hoveredModule;
    HoverEmphasisController emphasis { ModuleRegistry::count };
};

} // namespace orvale
