#pragma once

#include "rack/ModuleRegistry.h"
#include "rack/RackLayoutSolver.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

namespace orvale
{

/** A tile dragged by its header across the grid: the one cell under the
    pointer is the target, and a drop swaps the dragged tile with the tile in
    that cell, so the tile lands in the cell that was highlighted and the
    other tiles keep theirs. Rectangles and orders only, no components.
    Message thread only. */
class TileDragController
{
public:
    using TilePlacement = RackLayoutSolver::TilePlacement;

    /** The grid as laid out when the drag began. */
    struct Grid
    {
        juce::Rectangle<int> bounds;
        int columns = 1;
        int rows = 1;
        std::vector<TilePlacement> placements;
    };

    /** `press` is where the pointer went down, in the grid's coordinates. */
    void begin (ModuleId module, const Grid& grid, juce::Point<int> press);
    bool isRunning() const noexcept { return drag.has_value(); }
    void cancel() noexcept { drag.reset(); }

    /** The pointer moved by `offset` from the press. */
    void update (juce::Point<int> offset);

    /** Drops the tile: the new grid order, the shown modules' order
        (`activeGrid`) with the dragged tile and the target's swapped, then
        the rest of `order`; nothing when the tile was not in the layout. The
        drag ends either way. */
    std::optional<std::vector<ModuleId>> end (juce::Point<int> offset, const std::vector<ModuleId>& order, std::vector<ModuleId> activeGrid);

    /** The target cell, in the grid's coordinates; empty when no drag runs. */
    juce::Rectangle<int> dropTarget() const;
    std::optional<ModuleId> targetModule() const;
    /** The dragged tile's rectangle moved with the pointer. */
    juce::Rectangle<int> ghost() const;

private:
    struct Drag
    {
        ModuleId module;
        Grid grid;
        juce::Point<int> press, offset;
        juce::Rectangle<int> origin;
        int target = -1;
    };

    juce::Rectangle<int> cellBounds (const TilePlacement& p) const;

    std::optional<Drag> drag;
};

} // namespace orvale
