#include "rack/TileDragController.h"

#include <gtest/gtest.h>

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

TEST (TileDragController, ADroppedTileTakesThePlaceOfTheCellItWasDroppedOn)
{
    const std::vector<ModuleId> order { ModuleId::Stereo, ModuleId::Oscilloscope, ModuleId::Spectrum, ModuleId::Waveform, ModuleId::Graph };
    const std::vector<ModuleId> shown { ModuleId::Stereo, ModuleId::Oscilloscope, ModuleId::Spectrum, ModuleId::Waveform };
    const auto grid = gridOf (shown);
    ASSERT_EQ (grid.columns, 2);
    ASSERT_EQ (grid.rows, 2);

    struct Case { ModuleId dragged; juce::Point<int> offset; std::vector<ModuleId> want; };

    const Case cases[] = {
        // One cell right: the stereo tile swaps places with the oscilloscope.
        { ModuleId::Stereo, { 400, 0 }, { ModuleId::Oscilloscope, ModuleId::Stereo, ModuleId::Spectrum, ModuleId::Waveform, ModuleId::Graph } },
        // One row up and one cell left: the waveform takes the first cell.
        { ModuleId::Waveform, { -400, -300 }, { ModuleId::Waveform, ModuleId::Stereo, ModuleId::Oscilloscope, ModuleId::Spectrum, ModuleId::Graph } },
        // Diagonally to the last cell: the end of the shown order, before the hidden graph.
        { ModuleId::Stereo, { 400, 300 }, { ModuleId::Oscilloscope, ModuleId::Spectrum, ModuleId::Waveform, ModuleId::Stereo, ModuleId::Graph } },
        // Far below the grid: packed into its last row, at that row's first cell.
        { ModuleId::Stereo, { 0, 5000 }, { ModuleId::Oscilloscope, ModuleId::Spectrum, ModuleId::Stereo, ModuleId::Waveform, ModuleId::Graph } },
        // A nudge smaller than half a cell changes nothing.
        { ModuleId::Spectrum, { 90, 60 }, order },
    };

    for (const auto& c : cases)
    {
        TileDragController drag;
        drag.begin (c.dragged, grid);
        drag.update (c.offset, order);
        EXPECT_TRUE (drag.isRunning());
        EXPECT_FALSE (drag.dropTarget().isEmpty());

        const auto result = drag.end (c.offset, order, shown);
        ASSERT_TRUE (result.has_value()) << (int) c.dragged;
        EXPECT_EQ (*result, c.want) << (int) c.dragged << " by " << c.offset.x << "," << c.offset.y;
        EXPECT_FALSE (drag.isRunning());
        EXPECT_TRUE (drag.dropTarget().isEmpty());
    }
}

TEST (TileDragController, WithoutADragNothingMoves)
{
    const std::vector<ModuleId> order { ModuleId::Stereo, ModuleId::Spectrum };
    TileDragController drag;
    EXPECT_FALSE (drag.end ({ 400, 0 }, order, order).has_value());

    drag.begin (ModuleId::Stereo, gridOf (order));
    drag.cancel();
    EXPECT_FALSE (drag.end ({ 400, 0 }, order, order).has_value());

    // A module that is not in the grid it was begun on.
    drag.begin (ModuleId::Waveform, gridOf (order));
    EXPECT_FALSE (drag.end ({ 400, 0 }, order, order).has_value());
}
