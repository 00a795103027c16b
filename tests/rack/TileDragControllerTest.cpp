#include "rack/TileDragController.h"

#include <gtest/gtest.h>

#include <algorithm>

using orvale::ModuleId;
using orvale::RackLayoutSolver;
using orvale::TileDragController;

namespace
{
/** The grid the rack lays out for these modules in an 800 x 600 centre. */
TileDragController::Grid gridOf (const std::vector<ModuleId>& shown)
{
    std::vector<std::uint8_t> numbers;

    for (auto id : shown)
        numbers.push_back ((std::uint8_t) id);

    const auto layout = RackLayoutSolver::layoutGrid (numbers, 800, 600);
    return { { 0, 0, 800, 600 }, layout.columns, RackLayoutSolver::rowsOf (layout.placements), layout.placements };
}
} // namespace

TEST (TileDragController, TheCellUnderThePointerIsTheTargetAndADropSwapsTheTwoTiles)
{
    using M = ModuleId;
    const std::vector<ModuleId> order { M::Stereo, M::Oscilloscope, M::Spectrum, M::Waveform, M::Graph };
    const std::vector<ModuleId> shown { M::Stereo, M::Oscilloscope, M::Spectrum, M::Waveform };
    const auto grid = gridOf (shown);
    ASSERT_EQ (grid.columns, 2);
    ASSERT_EQ (grid.rows, 2);

    // Pressed near each tile's top-left corner, moved to a point.
    struct Case { ModuleId dragged; juce::Point<int> pointer; ModuleId target; std::vector<ModuleId> want; };

    const Case cases[] = {
        // Into the cell on the right.
        { M::Stereo, { 600, 100 }, M::Oscilloscope, { M::Oscilloscope, M::Stereo, M::Spectrum, M::Waveform, M::Graph } },
        // Diagonally: the two swap, the other two stay where they are.
        { M::Stereo, { 700, 500 }, M::Waveform, { M::Waveform, M::Oscilloscope, M::Spectrum, M::Stereo, M::Graph } },
        { M::Waveform, { 50, 50 }, M::Stereo, { M::Waveform, M::Oscilloscope, M::Spectrum, M::Stereo, M::Graph } },
        // Far below the grid: the nearest cell, the one above the pointer.
        { M::Stereo, { 650, 5000 }, M::Waveform, { M::Waveform, M::Oscilloscope, M::Spectrum, M::Stereo, M::Graph } },
        // In the gap between two cells: one of them, never both.
        { M::Spectrum, { 400, 100 }, M::Stereo, { M::Spectrum, M::Oscilloscope, M::Stereo, M::Waveform, M::Graph } },
        // Still over its own cell: nothing changes.
        { M::Spectrum, { 150, 420 }, M::Spectrum, order },
    };

    for (const auto& c : cases)
    {
        const auto from = std::find_if (grid.placements.begin(), grid.placements.end(), [&] (auto& p) { return p.module == (std::uint8_t) c.dragged; });
        const auto origin = RackLayoutSolver::placementToBounds (grid.bounds, grid.columns, grid.rows, *from);
        const auto press = origin.getTopLeft() + juce::Point<int> (20, 10);
        const auto offset = c.pointer - press;

        TileDragController drag;
        drag.begin (c.dragged, grid, press);
        drag.update (offset);
        ASSERT_EQ (drag.targetModule(), c.target) << (int) c.dragged << " to " << c.pointer.x << "," << c.pointer.y;

        const auto targetPlacement = std::find_if (grid.placements.begin(), grid.placements.end(), [&] (auto& p) { return p.module == (std::uint8_t) c.target; });
        EXPECT_EQ (drag.dropTarget(), RackLayoutSolver::placementToBounds (grid.bounds, grid.columns, grid.rows, *targetPlacement));
        EXPECT_EQ (drag.ghost(), origin + offset);

        const auto result = drag.end (offset, order, shown);
        ASSERT_TRUE (result.has_value()) << (int) c.dragged;
        EXPECT_EQ (*result, c.want) << (int) c.dragged << " to " << c.pointer.x << "," << c.pointer.y;
        EXPECT_FALSE (drag.isRunning());
        EXPECT_TRUE (drag.dropTarget().isEmpty());
    }
}

TEST (TileDragController, WithoutADragNothingMoves)
{
    const std::vector<ModuleId> order { ModuleId::Stereo, ModuleId::Spectrum };
    TileDragController drag;
    EXPECT_FALSE (drag.end ({ 400, 0 }, order, order).has_value());

    drag.begin (ModuleId::Stereo, gridOf (order), { 10, 10 });
    drag.cancel();
    EXPECT_FALSE (drag.end ({ 400, 0 }, order, order).has_value());

    // A module that is not in the grid it was begun on.
    drag.begin (ModuleId::Waveform, gridOf (order), { 10, 10 });
    EXPECT_FALSE (drag.end ({ 400, 0 }, order, order).has_value());
}
