/*
 * Tracks one tile drag over a snapshot of the grid. begin records the snapshot and the dragged
 * tile's cell. update picks the single target cell nearest the pointer, and end turns that target
 * into a new module order. dropTarget, targetModule and ghost read the running drag for painting.
 * Every query and update does nothing when no drag runs or when the dragged module had no cell in
 * the snapshot (target -1).
 */
#include "rack/TileDragController.h"

#include <algorithm>
#include <limits>

namespace orvale
{

juce::Rectangle<int> TileDragController::cellBounds (const TilePlacement& p) const
{
    const auto& g = drag->grid;
    return RackLayoutSolver::placementToBounds (g.bounds, g.columns, g.rows, p);
}

void TileDragController::begin (ModuleId module, const Grid& grid, juce::Point<int> press)
{
    // The snapshot is copied, so later layout changes do not move the cells during the drag.
    drag = Drag { module, grid, press, {}, {}, -1 };

    // Without a break, the last placement that holds the module sets origin and target. If no
    // placement holds it, target stays -1 and the drag is inert.
    for (size_t i = 0; i < grid.placements.size(); ++i)
        if (grid.placements[i].module == (std::uint8_t) module)
        {
            drag->origin = cellBounds (grid.placements[i]);
            drag->target = (int) i;
        }
}

void TileDragController::update (juce::Point<int> offset)
{
    if (! drag || drag->target < 0)
        return;

    drag->offset = offset;
    const auto pointer = drag->press + offset;

    // The cell under the pointer, or in a gap or outside the grid the
    // nearest one: always exactly one target.
    long best = std::numeric_limits<long>::max();

    for (size_t i = 0; i < drag->grid.placements.size(); ++i)
    {
        const auto cell = cellBounds (drag->grid.placements[i]);
        const auto nearest = cell.getConstrainedPoint (pointer);
        // The squared distance is 0 inside a cell. Because the test below is strict, a tie between
        // two cells goes to the one listed first.
        const long d = (long) nearest.getDistanceSquaredFrom (pointer);

        if (d < best)
        {
            best = d;
            drag->target = (int) i;
        }
    }
}

std::optional<std::vector<ModuleId>> TileDragController::end (juce::Point<int> offset, const std::vector<ModuleId>& order,
                                                              std::vector<ModuleId> activeGrid)
{
    if (! drag)
        return std::nullopt;

    // The final offset is applied first, so the drop uses the cell under the release point.
    update (offset);
    // The drag is taken out and cleared before any return, so it ends even when nothing is
    // dropped.
    const auto done = std::move (*drag);
    drag.reset();

    if (done.target < 0)
        return std::nullopt;

    const auto targetId = (ModuleId) done.grid.placements[(size_t) done.target].module;
    const auto from = std::find (activeGrid.begin(), activeGrid.end(), done.module);
    const auto to = std::find (activeGrid.begin(), activeGrid.end(), targetId);

    // The swap happens only when both modules are in activeGrid. Otherwise the shown order is
    // returned unchanged.
    if (from != activeGrid.end() && to != activeGrid.end())
        std::iter_swap (from, to);

    // Modules in order but not shown are appended in order's sequence. For example, activeGrid
    // [A,B,C] with A dropped on C gives [C,B,A], and order [A,B,C,D] then appends D.
    for (auto id : order)
        if (std::find (activeGrid.begin(), activeGrid.end(), id) == activeGrid.end())
            activeGrid.push_back (id);

    return activeGrid;
}

juce::Rectangle<int> TileDragController::dropTarget() const
{
    if (! drag || drag->target < 0)
        return {};

    return cellBounds (drag->grid.placements[(size_t) drag->target]);
}

std::optional<ModuleId> TileDragController::targetModule() const
{
    if (! drag || drag->target < 0)
        return std::nullopt;

    return (ModuleId) drag->grid.placements[(size_t) drag->target].module;
}

juce::Rectangle<int> TileDragController::ghost() const
{
    if (! drag || drag->target < 0)
        return {};

    // The ghost keeps the dragged cell's size and moves by the pointer's offset from the press.
    return drag->origin + drag->offset;
}

} // namespace orvale
