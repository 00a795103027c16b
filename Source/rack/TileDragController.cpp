#include "rack/TileDragController.h"

#include <algorithm>

namespace orvale
{
namespace
{
std::vector<std::uint8_t> numbersOf (const std::vector<ModuleId>& order)
{
    std::vector<std::uint8_t> numbers;

    for (auto id : order)
        numbers.push_back ((std::uint8_t) id);

    return numbers;
}
} // namespace

void TileDragController::begin (ModuleId module, const Grid& grid)
{
    drag = Drag { module, grid, grid.placements, grid.rows };
}

void TileDragController::update (juce::Point<int> offset, const std::vector<ModuleId>& order)
{
    if (! drag)
        return;

    const auto& g = drag->grid;
    const double cellWidth = g.bounds.getWidth() / (double) std::max (1, g.columns);
    const double cellHeight = g.bounds.getHeight() / (double) std::max (1, g.rows);
    const int dCol = juce::roundToInt (offset.x / (cellWidth > 1.0 ? cellWidth : 1.0));
    const int dRow = juce::roundToInt (offset.y / (cellHeight > 1.0 ? cellHeight : 1.0));
    auto moved = g.placements;

    for (auto& p : moved)
        if (p.module == (std::uint8_t) drag->module)
        {
            p.col = juce::jlimit (0, std::max (0, g.columns - p.colSpan), p.col + dCol);
            p.row = std::max (0, p.row + dRow);
        }

    drag->preview = RackLayoutSolver::solvePackedLayout (moved, g.columns, numbersOf (order), (std::uint8_t) drag->module);
    drag->previewRows = std::max (1, RackLayoutSolver::rowsOf (drag->preview));
}

std::optional<std::vector<ModuleId>> TileDragController::end (juce::Point<int> offset, const std::vector<ModuleId>& order,
                                                              std::vector<ModuleId> activeGrid)
{
    if (! drag)
        return std::nullopt;

    update (offset, order);
    const auto done = std::move (*drag);
    drag.reset();

    const auto it = std::find_if (done.preview.begin(), done.preview.end(), [&] (const TilePlacement& p) { return p.module == (std::uint8_t) done.module; });

    if (it == done.preview.end())
        return std::nullopt;

    // The cell under the dropped tile's preview decides its place in the grid
    // order, so the grid lays it out where it was dropped.
    const auto& g = done.grid;
    const auto dropped = RackLayoutSolver::placementToBounds (g.bounds, g.columns, done.previewRows, *it).getCentre();
    int target = -1;

    for (size_t i = 0; i < g.placements.size(); ++i)
        if (RackLayoutSolver::placementToBounds (g.bounds, g.columns, g.rows, g.placements[i]).expanded (6).contains (dropped))
            target = (int) i;

    // Below or beside every cell: the end of the order.
    if (target < 0)
        target = (int) g.placements.size() - 1;

    activeGrid.erase (std::remove (activeGrid.begin(), activeGrid.end(), done.module), activeGrid.end());
    activeGrid.insert (activeGrid.begin() + std::clamp (target, 0, (int) activeGrid.size()), done.module);

    for (auto id : order)
        if (std::find (activeGrid.begin(), activeGrid.end(), id) == activeGrid.end())
            activeGrid.push_back (id);

    return activeGrid;
}

juce::Rectangle<int> TileDragController::dropTarget() const
{
    if (! drag)
        return {};

    for (const auto& p : drag->preview)
        if (p.module == (std::uint8_t) drag->module)
            return RackLayoutSolver::placementToBounds (drag->grid.bounds, drag->grid.columns, drag->previewRows, p);

    return {};
}

} // namespace orvale
