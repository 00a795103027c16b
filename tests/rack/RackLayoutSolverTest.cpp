/*
 * Checks the static layout helpers of RackLayoutSolver against fixed pixel and cell values: how
 * dock widths are split, how grids are shaped for a set of module numbers, where tiles and
 * separators land, how a packed layout settles around a pinned tile, and how layout text is
 * written and read back. It also covers the order derived from stored cells, the dock rectangles
 * and the right dock's drag width. Each test builds its own inputs, so no state is shared between
 * them and the expected numbers act as the specification.
 */
#include "rack/RackLayoutSolver.h"

#include <gtest/gtest.h>

using orvale::RackLayoutSolver;
using Placement = RackLayoutSolver::TilePlacement;

TEST (RackLayoutSolver, DockWidths)
{
    // lp and rp are preferred widths, with -1 asking for none. In that case the expected left
    // width follows the total (168 at 1000, 180 at 1200), while the right stays at 156.
    struct Case { int total; bool left, right; int lp, rp; int wantLeft, wantRight; };

    // A dock that is not shown gets 0 even when it has a preference, as in the last wide case. A
    // left preference of 400 at 1200 comes back as 312, while a lone right dock keeps its 500.
    const Case cases[] = {
        { 1000, true, true, -1, -1, 168, 156 },
        { 1200, true, true, -1, -1, 180, 156 },
        { 1200, true, true, 400, -1, 312, 156 },
        { 1200, true, false, -1, -1, 202, 0 },
        { 1200, false, true, -1, 500, 0, 500 },
        { 1200, false, false, 300, 300, 0, 0 },
        // Narrow: both docks give back down to their minimum, then the centre
        // keeps at least one pixel.
        { 500, true, true, -1, -1, 168, 156 },
        { 300, true, true, -1, -1, 119, 156 },
    };

    for (const auto& c : cases)
    {
        // The two widths come back as a pair, unpacked here as left and right.
        const auto [l, r] = RackLayoutSolver::computeDockSplitWidths (c.total, c.left, c.right, c.lp, c.rp);
        EXPECT_EQ (l, c.wantLeft) << c.total << " " << c.left << c.right;
        EXPECT_EQ (r, c.wantRight) << c.total << " " << c.left << c.right;
    }
}

TEST (RackLayoutSolver, GridShapes)
{
    // Reduces each placement to its row and column span, so the shape checks below ignore columns
    // and module numbers.
    auto rowsAndSpans = [] (const RackLayoutSolver::GridLayout& g)
    {
        std::vector<std::pair<int, int>> out;

        for (const auto& p : g.placements)
            out.emplace_back (p.row, p.colSpan);

        return out;
    };

    // Two modules in a 1200 x 600 area stack in one column over two rows.
    const auto two = RackLayoutSolver::layoutGrid ({ 0, 2 }, 1200, 600);
    EXPECT_EQ (two.columns, 1);
    EXPECT_EQ (rowsAndSpans (two), (std::vector<std::pair<int, int>> { { 0, 1 }, { 1, 1 } }));

    // In a wide, short area, three modules share a single row.
    const auto three = RackLayoutSolver::layoutGrid ({ 0, 1, 2 }, 1600, 500);
    EXPECT_EQ (RackLayoutSolver::rowsOf (three.placements), 1);
    EXPECT_EQ (three.columns, 3);

    const auto four = RackLayoutSolver::layoutGrid ({ 0, 1, 2, 3 }, 1000, 600);
    EXPECT_EQ (four.columns, 2);
    EXPECT_EQ (rowsAndSpans (four), (std::vector<std::pair<int, int>> { { 0, 1 }, { 0, 1 }, { 1, 1 }, { 1, 1 } }));

    // The grid has six columns, so row 0 fits three tiles of span 2 and row 1 fits two of span 3,
    // and both rows fill the full width.
    const auto five = RackLayoutSolver::layoutGrid ({ 0, 1, 2, 3, 6 }, 1200, 700);
    EXPECT_EQ (five.columns, 6);
    EXPECT_EQ (rowsAndSpans (five), (std::vector<std::pair<int, int>> { { 0, 2 }, { 0, 2 }, { 0, 2 }, { 1, 3 }, { 1, 3 } }));

    // An empty module list yields no placements, and it does not fail.
    EXPECT_TRUE (RackLayoutSolver::layoutGrid ({}, 1000, 600).placements.empty());
}

TEST (RackLayoutSolver, TilesAreTwelvePixelsApart)
{
    // This is the same five-tile shape, laid out in 1000 x 600 and converted to pixel rectangles
    // with two rows.
    const auto g = RackLayoutSolver::layoutGrid ({ 0, 1, 2, 3, 6 }, 1000, 600);
    const juce::Rectangle<int> area (0, 0, 1000, 600);
    std::vector<juce::Rectangle<int>> rects;

    for (const auto& p : g.placements)
        rects.push_back (RackLayoutSolver::placementToBounds (area, g.columns, 2, p));

    // Row 0: three tiles; row 1: two.
    EXPECT_EQ (rects[1].getX() - rects[0].getRight(), 12);
    EXPECT_EQ (rects[2].getX() - rects[1].getRight(), 12);
    EXPECT_EQ (rects[4].getX() - rects[3].getRight(), 12);
    // Rows are also separated by a 12-pixel gap.
    EXPECT_EQ (rects[3].getY() - rects[0].getBottom(), 12);
    // The outer tiles touch the area's edges, so no margin is added outside the grid.
    EXPECT_EQ (rects[0].getX(), 0);
    EXPECT_EQ (rects[2].getRight(), 1000);
    EXPECT_EQ (rects[4].getBottom(), 600);

    // The separators run down the middle of the gaps.
    const auto lines = RackLayoutSolver::separatorLines (rects);
    ASSERT_FALSE (lines.empty());

    for (const auto& l : lines)
    {
        if (! l.vertical)
        {
            // A horizontal separator sits 6 px below row 0, half of the 12-px gap. Vertical lines
            // are not checked here.
            EXPECT_EQ (l.position, rects[0].getBottom() + 6);
        }
    }
}

TEST (RackLayoutSolver, PackedLayoutKeepsThePinnedTileAndMovesTheRest)
{
    // All four cells of a 2 x 2 grid are taken. Moving module 0 onto module 3's cell creates a
    // clash that the solver has to resolve.
    std::vector<Placement> start { { 0, 0, 0, 1, 1 }, { 1, 1, 0, 1, 1 }, { 2, 0, 1, 1, 1 }, { 3, 1, 1, 1, 1 } };
    start[0].col = 1;
    start[0].row = 1; // Stereo dropped on the last cell

    // There are two columns, and module 0 is passed as the pinned tile.
    const auto packed = RackLayoutSolver::solvePackedLayout (start, 2, { 0, 1, 2, 3 }, (std::uint8_t) 0);
    ASSERT_EQ (packed.size(), 4u);
    // The pinned tile keeps the cell it was dropped on.
    EXPECT_EQ (packed[0], (Placement { 0, 1, 1, 1, 1 }));

    // Compares every pair of tiles: no two may end on the same cell.
    for (size_t i = 0; i < packed.size(); ++i)
        for (size_t j = i + 1; j < packed.size(); ++j)
            EXPECT_FALSE (packed[i].col == packed[j].col && packed[i].row == packed[j].row) << i << " " << j;

    // Spans are kept within the grid.
    const auto wide = RackLayoutSolver::solvePackedLayout ({ { 1, 5, -3, 9, 999 } }, 3, { 1 }, std::nullopt);
    // Out-of-range cells come back as 0. A column span of 9 shrinks to the three columns, a row
    // span of 999 is capped at 128, and std::nullopt means no tile is pinned.
    EXPECT_EQ (wide[0], (Placement { 1, 0, 0, 3, 128 }));
}

TEST (RackLayoutSolver, LayoutTextRoundTripsAndRejectsHostileText)
{
    // Entries are indexed by module number, and only entries with set true count.
    RackLayoutSolver::UserPlacements stored {};
    stored[0] = { 2, 1, true };
    stored[6] = { 0, 3, true };
    stored[4] = { 1, 1, true }; // not a grid module: never written
    const auto text = RackLayoutSolver::serialiseLayoutState (stored);
    // Each entry is written as module, column, row, with entries separated by ';' and in module
    // order. Module 4 is left out.
    EXPECT_EQ (text, "0,2,1;6,0,3");

    const auto back = RackLayoutSolver::restoreLayoutState (text);
    EXPECT_TRUE (back[0].set && back[0].col == 2 && back[0].row == 1);
    EXPECT_TRUE (back[6].set && back[6].col == 0 && back[6].row == 3);
    EXPECT_FALSE (back[4].set);

    // Only the Stereo entry of this text is usable.
    const auto mixed = RackLayoutSolver::restoreLayoutState ("0,2,1;4,1,1;7,0,0;3,1");
    EXPECT_TRUE (mixed[0].set);
    EXPECT_EQ (mixed[0].col, 2);
    EXPECT_EQ (mixed[0].row, 1);

    for (size_t i = 1; i < mixed.size(); ++i)
        EXPECT_FALSE (mixed[i].set) << i;

    // Five parts are accepted, negatives become 0, huge numbers and junk are
    // refused, an absurdly long text is ignored whole.
    const auto five = RackLayoutSolver::restoreLayoutState ("1,-4,2,9,9");
    EXPECT_TRUE (five[1].set);
    EXPECT_EQ (five[1].col, 0);

    // Each of these must be refused: overflowing digits, an exponent, hex, empty fields, empty
    // entries, four parts, a non-numeric module field and padded or junk values.
    for (const char* hostile : { "0,99999999999999999999,1", "0,1e9,2", "0,0x10,1", "2,,", ";;;;", "0,1,2,3", "\xff\xfe,1,1", "0, 1 ,x" })
    {
        const auto r = RackLayoutSolver::restoreLayoutState (juce::String::fromUTF8 (hostile));
        // Modules 0 and 2 are checked because they are the ones these texts name.
        EXPECT_FALSE (r[0].set || r[2].set) << hostile;
    }

    // Large values that still parse are clamped to maxStoredCell rather than refused.
    const auto capped = RackLayoutSolver::restoreLayoutState ("3,500000,600000");
    EXPECT_EQ (capped[3].col, RackLayoutSolver::maxStoredCell);
    EXPECT_EQ (capped[3].row, RackLayoutSolver::maxStoredCell);

    // The 600,000-character text is made of valid entries, yet it is dropped whole.
    const auto huge = juce::String::repeatedString ("0,1,1;", 100000);
    const auto ignored = RackLayoutSolver::restoreLayoutState (huge);
    EXPECT_FALSE (ignored[0].set);
}

TEST (RackLayoutSolver, OrderFollowsStoredCells)
{
    RackLayoutSolver::UserPlacements stored {};
    stored[1] = { 0, 0, true };
    stored[0] = { 1, 0, true };
    stored[3] = { 0, 1, true };
    // Stored cells order modules by row, then column: 1 at (0,0), 0 at (1,0), 3 at (0,1). Unplaced
    // modules 2 and 6 follow in their input order.
    EXPECT_EQ (RackLayoutSolver::orderFromPlacements ({ 0, 1, 2, 3, 6 }, stored), (std::vector<std::uint8_t> { 1, 0, 3, 2, 6 }));
    // With no stored cells, the input order is returned unchanged.
    EXPECT_EQ (RackLayoutSolver::orderFromPlacements ({ 0, 1, 2 }, {}), (std::vector<std::uint8_t> { 0, 1, 2 }));
}

TEST (RackLayoutSolver, DocksTakeTheirWidthAndAGapEachFromTheContent)
{
    struct Case { int width, left, right; int wantLeft, wantRight, wantCentre; bool leftHandle, rightHandle; };

    // Each shown dock takes its width plus a 12-px gap, for example 1000 - 170 - 300 - 24. A dock
    // of width 0 takes no gap and shows no handle.
    const Case cases[] = {
        { 1000, 170, 300, 170, 300, 1000 - 170 - 300 - 24, true, true },
        { 1000, 0, 300, 0, 300, 1000 - 300 - 12, false, true },
        { 1000, 170, 0, 170, 0, 1000 - 170 - 12, true, false },
        { 1000, 0, 0, 0, 0, 1000, false, false },
        // No room left for a centre: the gap shrinks and its handle hides.
        { 175, 170, 0, 170, 0, 0, false, false },
        { 170, 170, 300, 170, 0, 0, false, false },
    };

    for (const auto& c : cases)
    {
        // The content is offset to (8, 90), so the results must be placed relative to the content
        // rather than the origin.
        const juce::Rectangle<int> content (8, 90, c.width, 600);
        const auto d = RackLayoutSolver::layoutDocks (content, c.left, c.right);
        EXPECT_EQ (d.leftDock.getWidth(), c.wantLeft) << c.width << " " << c.left << " " << c.right;
        EXPECT_EQ (d.rightDock.getWidth(), c.wantRight) << c.width << " " << c.left << " " << c.right;
        EXPECT_EQ (d.centre.getWidth(), c.wantCentre) << c.width << " " << c.left << " " << c.right;
        EXPECT_EQ (d.leftSplitterShown, c.leftHandle) << c.width << " " << c.left << " " << c.right;
        EXPECT_EQ (d.rightSplitterShown, c.rightHandle) << c.width << " " << c.left << " " << c.right;

        // Nothing overlaps and everything stays inside the content.
        for (const auto& r : { d.leftDock, d.rightDock, d.centre })
            EXPECT_TRUE (r.isEmpty() || content.contains (r));

        // The docks may touch the centre's gap but never the centre itself.
        EXPECT_FALSE (d.leftDock.intersects (d.centre));
        EXPECT_FALSE (d.rightDock.intersects (d.centre));

        if (c.leftHandle)
        {
            // The 7-px handle starts 2 px into the 12-px gap, which leaves 3 px on its far side.
            EXPECT_EQ (d.leftSplitter.getWidth(), 7);
            EXPECT_EQ (d.leftSplitter.getX(), d.leftDock.getRight() + 2) << "the handle sits in the middle of the gap";
        }
    }
}

TEST (RackLayoutSolver, TheRightDocksDragKeepsItsMinimumAndTheCentresRoom)
{
    // press is the right dock's width when the drag began. A negative dx (leftward) widens the
    // dock: 300 - (-100) = 400.
    struct Case { int content, left; bool expanded; int press, dx, want; };

    // The cap is min(520 or 640, content - left - 24 - 420), never below 156. For example, 1100 -
    // 170 - 24 - 420 = 486. At 600 the cap would be negative, so 156 wins.
    for (const auto& c : { Case { 1400, 170, true, 300, -100, 400 },  // dragged left: wider
                           Case { 1400, 170, true, 300, 200, 156 },   // never under 156
                           Case { 1400, 170, true, 300, -400, 520 },  // beside an open panel at most 520
                           Case { 1400, 40, false, 300, -400, 640 },  // beside a collapsed one 640
                           Case { 1100, 170, true, 300, -400, 486 },  // the centre keeps 420 px
                           Case { 800, 170, true, 300, -400, 186 },
                           Case { 600, 170, true, 300, -400, 156 } }) // a narrow window: the minimum
        EXPECT_EQ (RackLayoutSolver::rightDockWidthForDrag (c.content, c.left, c.expanded, c.press, c.dx), c.want)
            << c.content << " " << c.left << " " << c.press << " " << c.dx;
}
