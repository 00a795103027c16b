#pragma once

#include "rack/ModuleRegistry.h"
#include "rack/RackLayoutSolver.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

namespace orvale
{

/** A tile dragged by its header across the grid: the packed layout it would
    give while the drag moves, and the grid order it leaves when dropped.
    Rectangles and orders only, no components. Message thread only. */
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

    void begin (ModuleId module, const Grid& grid);
    bool isRunning() const noexcept { return drag.has_value(); }
    void cancel() noexcept { drag.reset(); }

    /** Moves the dragged tile by a header offset; `order` is the grid order. */
    void update (juce::Point<int> offset, const std::vector<ModuleId>& order);

    /** Drops the tile: the new grid order, built from the shown modules'
        order (`activeGrid`) and then the rest of `order`; nothing when the
        tile was not in the layout. The drag ends either way. */
    std::optional<std::vector<ModuleId>> end (juce::Point<int> offset, const std::vector<ModuleId>& order, std::vector<ModuleId> activeGrid);

    /** Where the tile would land, in the grid's coordinates; empty when no
        drag runs. */
    juce::Rectangle<int> dropTarget() const;

private:
    struct Drag
    {
        ModuleId module;
        Grid grid;
        std::vector<TilePlacement> preview;
        int previewRows = 1;
    };

    std::optional<Drag> drag;
};

} // namespace orvale
