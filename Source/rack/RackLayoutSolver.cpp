/*
 * Computes the rack's geometry as plain numbers. It sizes the two docks, picks the grid shape by a
 * cost search over row counts, and packs dragged tiles into free cells. It also turns cells into
 * pixel bounds with 12 px gutters, finds separator lines, and writes and reads the "layout" text
 * of stored cells. No function keeps state between calls.
 */
#include "rack/RackLayoutSolver.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace orvale
{
namespace
{
// Spans are half-open, so two tiles that only share an edge do not overlap.
bool overlaps (const RackLayoutSolver::TilePlacement& a, const RackLayoutSolver::TilePlacement& b) noexcept
{
    return a.col < b.col + b.colSpan && b.col < a.col + a.colSpan && a.row < b.row + b.rowSpan && b.row < a.row + a.rowSpan;
}

// The only ids a layout text may store; serialiseLayoutState writes the same five.
bool isGridModule (int id) noexcept { return id == 0 || id == 1 || id == 2 || id == 3 || id == 6; }

/** A whole number of at most six digits and an optional minus sign. */
std::optional<int> parseSmallInt (const juce::String& text)
{
    // Six digits at most keep getIntValue within int range. A lone "-", an empty string and a
    // leading "+" are all rejected; for example, "-12" passes with its digits starting at index 1.
    const auto t = text.trim();
    const int digitsFrom = t.startsWithChar ('-') ? 1 : 0;

    if (t.length() <= digitsFrom || t.length() > digitsFrom + 6)
        return std::nullopt;

    for (int i = digitsFrom; i < t.length(); ++i)
        if (! juce::CharacterFunctions::isDigit (t[i]))
            return std::nullopt;

    return t.getIntValue();
}
} // namespace

// The left dock is cut first, so the right dock and the centre get only what remains; each dock is
// clipped to the width left at that point.
RackLayoutSolver::DockLayout RackLayoutSolver::layoutDocks (juce::Rectangle<int> c, int leftWidth, int rightWidth)
{
    DockLayout d;
    // A gap is 12 px, less only when the centre has no more; its handle is
    // the middle 7 px.
    const auto takeGap = [&c] (bool left, bool& shown)
    {
        // A splitter is shown only if some centre width is left after its gap; its handle is the
        // centred part of the gap, at most 7 px wide.
        const int gap = std::min (c.getWidth(), 12);
        const auto area = left ? c.removeFromLeft (gap) : c.removeFromRight (gap);
        shown = c.getWidth() > 0;
        return area.withSizeKeepingCentre (std::min (gap, 7), area.getHeight());
    };

    if (leftWidth > 0)
    {
        d.leftDock = c.removeFromLeft (std::min (leftWidth, c.getWidth()));
        d.leftSplitter = takeGap (true, d.leftSplitterShown);
    }

    if (rightWidth > 0)
    {
        d.rightDock = c.removeFromRight (std::min (c.getWidth(), rightWidth));
        d.rightSplitter = takeGap (false, d.rightSplitterShown);
    }

    d.centre = c;
    return d;
}

// Example: content 1400, an expanded left dock of 300, press width 360 and dx -100. Room is 1400 -
// 24 - 300 = 1076, so the cap is min(1076 - 420, 520) = 520. The width wanted is 460, which is
// returned. The 576 floor on room keeps the cap at 156 or more.
int RackLayoutSolver::rightDockWidthForDrag (int contentWidth, int leftWidth, bool leftExpanded, int pressWidth, int dx) noexcept
{
    const int maxRight = leftExpanded ? 520 : 640;
    const int gaps = leftExpanded ? 24 : 12;
    const int room = std::max (576, contentWidth - gaps - leftWidth);
    const int maxWidth = std::min (room - 420, maxRight);
    const int want = pressWidth - dx;
    return want < 156 ? 156 : std::min (want, maxWidth);
}

std::pair<int, int> RackLayoutSolver::computeDockSplitWidths (int total, bool leftDock, bool rightDock, int leftPreferred, int rightPreferred,
                                                              const DockSplitRules& rules)
{
    const int gaps = (leftDock ? rules.gap : 0) + (rightDock ? rules.gap : 0);
    // The space the docks may share, excluding their gaps; at least 1 so the clamps below have a
    // range.
    const int avail = std::max (1, total - gaps);
    int left = 0, right = 0, leftMin = 0, leftMax = 0, rightMin = 0, rightMax = 0;

    if (leftDock && rightDock)
    {
        left = juce::roundToInt (0.25 * total);
        right = juce::roundToInt (0.2 * total);
        leftMin = rules.leftMinBoth;
        leftMax = rules.leftMaxBoth;
        rightMin = rules.rightMinBoth;
        rightMax = rules.rightMaxBoth;
    }
    else if (leftDock)
    {
        left = juce::roundToInt (0.28 * total);
        leftMin = rules.leftMinOnly;
        leftMax = rules.leftMaxOnly;
    }
    else if (rightDock)
    {
        right = juce::roundToInt (0.22 * total);
        rightMin = rules.rightMinOnly;
        rightMax = rules.rightMaxOnly;
    }
    else
    {
        return { 0, 0 };
    }

    // Uses the preferred width when there is one, otherwise the share scaled by defaultScale. It
    // clamps the width to its limits, both capped by avail, and returns the lower limit that the
    // centre may later squeeze it down to.
    auto settle = [&] (bool shown, int preferred, int& width, int minLimit, int maxLimit)
    {
        if (! shown)
            return 0;

        width = preferred > 0 ? preferred : juce::roundToInt (width * rules.defaultScale);
        const int lo = std::min (avail, minLimit), hi = std::min (avail, maxLimit);
        width = juce::jlimit (lo, std::max (lo, hi), width);
        return lo;
    };

    // Example: total 1600, both docks, no preferences. Left is 400 × 0.6 = 240 and right is 320 ×
    // 0.6 = 192, both inside their limits. The overage is 24 + 240 + 192 + 520 - 1600, which is
    // negative, so nothing shrinks.
    const int leftLo = settle (leftDock, leftPreferred, left, leftMin, leftMax);
    const int rightLo = settle (rightDock, rightPreferred, right, rightMin, rightMax);

    // How far the docks eat into the centre's minimum width; the left dock gives way first, down
    // to its lower limit, then the right.
    int over = gaps + left + right + rules.minCentreWidth - total;

    if (over > 0 && leftDock)
    {
        const int give = std::max (0, std::min (over, left - leftLo));
        left -= give;
        over -= give;
    }

    if (over > 0 && rightDock)
        right -= std::max (0, std::min (over, right - rightLo));

    const int spare = total - (gaps + left + right);

    // A last resort that may drop the docks below their limits so the centre keeps at least 1 px,
    // again taking from the left first.
    if (spare < 1)
    {
        int deficit = 1 - spare;
        const int fromLeft = std::min (deficit, std::max (0, left));
        left -= fromLeft;
        deficit -= fromLeft;
        right -= std::min (deficit, std::max (0, right));
    }

    return { std::max (0, left), std::max (0, right) };
}

juce::Point<int> RackLayoutSolver::minimumSizeFor (int module) noexcept
{
    switch (module)
    {
        case 0: return { 420, 260 };
        case 2: return { 420, 260 };
        case 4: return { 420, 300 };
        case 5: return { 320, 260 };
        default: return { 420, 220 };
    }
}

RackLayoutSolver::GridLayout RackLayoutSolver::layoutGrid (const std::vector<std::uint8_t>& modules, int width, int height)
{
    GridLayout result;
    const int n = (int) modules.size();

    // An empty list or a non-positive area yields no placements and one column.
    if (n == 0 || width <= 0 || height <= 0)
        return result;

    // Two modules always sit side by side, without the cost search.
    if (n == 2)
    {
        result.placements = { { modules[0], 0, 0, 1, 1 }, { modules[1], 0, 1, 1, 1 } };
        return result;
    }

    const double aspectOfArea = (double) width / (double) height;
    int preferredRows = 0, preferredPerRow = 0;

    // Shapes preferred for up to six modules; the -25000 bonus below makes a matching candidate
    // win over any other. More modules have no preference.
    switch (n)
    {
        case 1: preferredRows = 1; preferredPerRow = 1; break;
        case 3: if (aspectOfArea > 2.2) { preferredRows = 1; preferredPerRow = 3; } else { preferredRows = 2; preferredPerRow = 2; } break;
        case 4: preferredRows = 2; preferredPerRow = 2; break;
        case 5: preferredRows = 2; preferredPerRow = 3; break;
        case 6: if (aspectOfArea > 1.45) { preferredRows = 2; preferredPerRow = 3; } else { preferredRows = 3; preferredPerRow = 2; } break;
        default: break;
    }

    double bestCost = 0.0;
    int bestRows = 0, bestPerRow = 0;
    std::vector<int> bestSizes;

    // Each candidate u fills rows with k = ceil(n / u) tiles plus a shorter last row. For example,
    // n = 5 gives sizes {5}, {3, 2} and {2, 2, 1}, and later values of u repeat these.
    for (int u = 1; u <= n; ++u)
    {
        const int k = (n + u - 1) / u;
        std::vector<int> sizes ((size_t) (n / k), k);

        if (n % k != 0)
            sizes.push_back (n % k);

        const int o = (int) sizes.size();
        // Subtracts the 12 px gutters between o rows; for example, height 600 with 2 rows gives
        // (612 - 24) / 2 = 294 px per row.
        const double rowHeight = std::max (1.0, (double) (height + 12) - 12.0 * o) / (double) o;
        const double a = std::max (1.0, rowHeight);
        double cost = 0.0;
        int index = 0;

        for (int q : sizes)
        {
            const double tileWidth = std::max (1.0, (double) (width + 12) - 12.0 * q) / (double) q;
            const double aspect = tileWidth / a;

            for (int i = 0; i < q; ++i, ++index)
            {
                const auto minimum = minimumSizeFor (modules[(size_t) index]);

                if (tileWidth < minimum.x)
                    cost += 18.0 * (minimum.x - tileWidth);

                if (rowHeight < minimum.y)
                    cost += 22.0 * (minimum.y - rowHeight);

                // Every tile adds a cost for straying from an aspect of 1.6, with steep costs for
                // falling under its minimum size and a flat 1000 for extreme shapes.
                cost += 42.0 * std::abs (aspect - 1.6);

                if (aspect > 3.4 || aspect < 0.45)
                    cost += 1000.0;
            }
        }

        // Empty slots in a u-by-k grid and a row count that differs from u both cost extra.
        cost += 260.0 * std::max (0, k * u - n) + 320.0 * std::abs (u - o);

        if (preferredRows > 0 && o == preferredRows && k == preferredPerRow)
            cost -= 25000.0;

        // Ties within 0.0001 go to fewer rows, then fewer tiles per row.
        const bool better = bestSizes.empty() || cost < bestCost - 0.0001
                            || (std::abs (cost - bestCost) <= 0.0001 && (o < bestRows || (o == bestRows && k < bestPerRow)));

        if (better)
        {
            bestCost = cost;
            bestRows = o;
            bestPerRow = k;
            bestSizes = sizes;
        }
    }

    // The column count is the least common multiple of the row sizes, capped at 96, so every tile
    // in a row gets the same span. For example, rows of 3 and 2 give 6 columns with spans of 2 and
    // 3.
    int columns = 1;

    for (int q : bestSizes)
        columns = std::min (96, std::lcm (columns, q));

    result.columns = std::max (1, columns);
    int index = 0;

    for (int r = 0; r < (int) bestSizes.size(); ++r)
    {
        const int q = bestSizes[(size_t) r];
        const int span = std::max (1, result.columns / q);

        for (int i = 0; i < q; ++i, ++index)
            result.placements.push_back ({ modules[(size_t) index], i * span, r, span, 1 });
    }

    return result;
}

std::vector<RackLayoutSolver::TilePlacement> RackLayoutSolver::solvePackedLayout (std::vector<TilePlacement> placements, int columns,
                                                                                const std::vector<std::uint8_t>& moduleOrder,
                                                                                std::optional<std::uint8_t> pinned)
{
    columns = std::max (1, columns);

    // The pinned module ranks ahead of all others, and modules missing from moduleOrder rank after
    // every listed one.
    auto rank = [&] (std::uint8_t id)
    {
        if (pinned && id == *pinned)
            return -1;

        const auto it = std::find (moduleOrder.begin(), moduleOrder.end(), id);
        return it == moduleOrder.end() ? (int) moduleOrder.size() : (int) (it - moduleOrder.begin());
    };

    // A stable sort keeps the input order among tiles of equal rank.
    std::stable_sort (placements.begin(), placements.end(), [&] (const TilePlacement& a, const TilePlacement& b) { return rank (a.module) < rank (b.module); });

    std::vector<TilePlacement> placed;

    for (auto p : placements)
    {
        // Spans are clamped so a tile fits the columns, and the requested column is pulled left
        // until its span fits. A negative column or row sends the search to row 0.
        p.colSpan = juce::jlimit (1, columns, p.colSpan);
        p.rowSpan = juce::jlimit (1, 128, p.rowSpan);
        const bool negative = p.col < 0 || p.row < 0;
        const int wantCol = std::min (std::max (0, p.col), columns - p.colSpan);
        const int wantRow = negative ? 0 : std::max (0, p.row);
        bool found = false;

        // The first tile takes its requested cell unchecked.
        if (placed.empty())
        {
            p.col = wantCol;
            p.row = wantRow;
            found = true;
        }

        // Scans row by row up to row 511, starting at the requested column only in the requested
        // row and from column 0 in every later row.
        for (int row = wantRow; ! found && row < 512; ++row)
            for (int col = row == wantRow ? wantCol : 0; ! found && col <= columns - p.colSpan; ++col)
            {
                auto candidate = p;
                candidate.col = col;
                candidate.row = row;

                if (std::none_of (placed.begin(), placed.end(), [&] (const TilePlacement& q) { return overlaps (candidate, q); }))
                {
                    p = candidate;
                    found = true;
                }
            }

        // With no free cell found, the tile goes in column 0 below every tile placed so far.
        if (! found)
        {
            int below = 0;

            for (const auto& q : placed)
                below = std::max (below, q.row + q.rowSpan);

            p.col = 0;
            p.row = below;
        }

        placed.push_back (p);
    }

    return placed;
}

std::vector<int> RackLayoutSolver::edges (int start, int length, int parts)
{
    parts = std::max (1, parts);
    std::vector<int> e ((size_t) parts + 1);
    e[0] = start;
    int remaining = std::max (0, length);

    // The remainder goes to the later parts; for example, length 10 in 3 parts gives edges 0, 3,
    // 6, 10.
    for (int i = 0; i < parts; ++i)
    {
        const int part = remaining / (parts - i);
        e[(size_t) i + 1] = e[(size_t) i] + part;
        remaining -= part;
    }

    return e;
}

juce::Rectangle<int> RackLayoutSolver::placementToBounds (juce::Rectangle<int> area, int columns, int rows, const TilePlacement& p)
{
    columns = std::max (1, columns);
    rows = std::max (1, rows);
    const auto cols = edges (area.getX(), area.getWidth(), columns);
    const auto rowEdges = edges (area.getY(), area.getHeight(), rows);
    // Cells are clamped into the grid and cover at least one column and one row, so a placement
    // outside the grid still gets bounds.
    const int c0 = juce::jlimit (0, columns - 1, p.col), c1 = juce::jlimit (c0 + 1, columns, p.col + p.colSpan);
    const int r0 = juce::jlimit (0, rows - 1, p.row), r1 = juce::jlimit (r0 + 1, rows, p.row + p.rowSpan);
    int x0 = cols[(size_t) c0], x1 = cols[(size_t) c1], y0 = rowEdges[(size_t) r0], y1 = rowEdges[(size_t) r1];

    // Only interior edges are inset, so outer tiles reach the area's border while neighbours end
    // up 12 px apart.
    if (c0 > 0) x0 += 6;
    if (c1 < columns) x1 -= 6;
    if (r0 > 0) y0 += 6;
    if (r1 < rows) y1 -= 6;

    return { x0, y0, std::max (1, x1 - x0), std::max (1, y1 - y0) };
}

int RackLayoutSolver::rowsOf (const std::vector<TilePlacement>& placements) noexcept
{
    // An empty list still counts as one row.
    int rows = 1;

    for (const auto& p : placements)
        rows = std::max (rows, p.row + p.rowSpan);

    return rows;
}

std::vector<RackLayoutSolver::Line> RackLayoutSolver::separatorLines (const std::vector<juce::Rectangle<int>>& tiles)
{
    // Tiles are 12 px apart: a separator runs down the middle of the gap
    // between two neighbours, over the stretch they share.
    std::vector<Line> lines;

    for (const auto& a : tiles)
        for (const auto& b : tiles)
        {
            // Neighbours are only tiles exactly 12 px apart; the test is directional, so each pair
            // yields a line once, from the left or upper tile.
            if (a.getRight() + 12 == b.getX())
            {
                const int top = std::max (a.getY(), b.getY()), bottom = std::min (a.getBottom(), b.getBottom());

                if (bottom > top)
                    lines.push_back ({ true, a.getRight() + 6, top, bottom });
            }

            if (a.getBottom() + 12 == b.getY())
            {
                const int left = std::max (a.getX(), b.getX()), right = std::min (a.getRight(), b.getRight());

                if (right > left)
                    lines.push_back ({ false, a.getBottom() + 6, left, right });
            }
        }

    // Sorting brings collinear segments together so that overlapping or touching ones merge into
    // one line.
    std::sort (lines.begin(), lines.end(), [] (const Line& x, const Line& y)
    {
        return std::tie (x.vertical, x.position, x.start, x.end) < std::tie (y.vertical, y.position, y.start, y.end);
    });

    std::vector<Line> merged;

    for (const auto& l : lines)
    {
        // A segment joins the previous one when it starts at or before that one's end.
        if (! merged.empty() && merged.back().vertical == l.vertical && merged.back().position == l.position && l.start <= merged.back().end)
            merged.back().end = std::max (merged.back().end, l.end);
        else
            merged.push_back (l);
    }

    return merged;
}

// Example output: "0,1,0;3,0,1" for modules 0 and 3 set at those cells; unset modules are left
// out.
juce::String RackLayoutSolver::serialiseLayoutState (const UserPlacements& placements)
{
    juce::StringArray entries;

    for (int id : { 0, 1, 2, 3, 6 })
    {
        const auto& p = placements[(size_t) id];

        if (p.set)
            entries.add (juce::String (id) + "," + juce::String (p.col) + "," + juce::String (p.row));
    }

    return entries.joinIntoString (";");
}

RackLayoutSolver::UserPlacements RackLayoutSolver::restoreLayoutState (const juce::String& text)
{
    UserPlacements result {};

    // An empty or overlong text restores nothing.
    if (text.isEmpty() || text.length() > maxLayoutTextLength)
        return result;

    const auto entries = juce::StringArray::fromTokens (text, ";", {});

    for (const auto& entry : entries)
    {
        const auto parts = juce::StringArray::fromTokens (entry, ",", {});

        // Five-part entries are accepted, but only their first three numbers are read.
        if (parts.size() != 3 && parts.size() != 5)
            continue;

        const auto id = parseSmallInt (parts[0]);
        const auto col = parseSmallInt (parts[1]);
        const auto row = parseSmallInt (parts[2]);

        if (! id || ! col || ! row || ! isGridModule (*id))
            continue;

        // A later entry for the same id overwrites an earlier one; cells are clamped to [0,
        // maxStoredCell].
        auto& p = result[(size_t) *id];
        p.col = juce::jlimit (0, maxStoredCell, *col);
        p.row = juce::jlimit (0, maxStoredCell, *row);
        p.set = true;
    }

    return result;
}

std::vector<std::uint8_t> RackLayoutSolver::orderFromPlacements (const std::vector<std::uint8_t>& order, const UserPlacements& placements)
{
    std::vector<std::uint8_t> placedModules, rest;

    // Ids of 7 or more, and modules without a stored cell, keep their relative order after the
    // placed ones.
    for (auto id : order)
        (id < placements.size() && placements[id].set ? placedModules : rest).push_back (id);

    // The sort is stable, so modules stored at the same cell keep their order.
    std::stable_sort (placedModules.begin(), placedModules.end(), [&] (std::uint8_t a, std::uint8_t b)
    {
        return std::tie (placements[a].row, placements[a].col) < std::tie (placements[b].row, placements[b].col);
    });

    placedModules.insert (placedModules.end(), rest.begin(), rest.end());
    return placedModules;
}

} // namespace orvale
