#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace orvale
{

/** Dock width rules of the rack: the gap beside each dock, the share of a
    default width, the centre width the docks give way to, and the docks'
    limits with one or both docks shown. */
struct DockSplitRules
{
    int gap = 12;
    double defaultScale = 0.6;
    int minCentreWidth = 520;
    int minCentreWidthWhileDragging = 420;
    int leftMinBoth = 168, leftMaxBoth = 312;
    int leftMinOnly = 168, leftMaxOnly = 336;
    int rightMinBoth = 156, rightMaxBoth = 520;
    int rightMinOnly = 156, rightMaxOnly = 640;
};

inline constexpr DockSplitRules kDockSplitRules {};

/** The rack's geometry without its components: dock widths, the grid shape
    chosen by a small cost search, packed placements for a drag preview,
    tile bounds inside the grid, separator lines and the "layout" text.
    Pure functions; any thread. */
class RackLayoutSolver
{
public:
    /** One grid tile: module id, cell and spans. */
    struct TilePlacement
    {
        std::uint8_t module = 0;
        int col = 0, row = 0, colSpan = 1, rowSpan = 1;
        int reserved = 0;

        bool operator== (const TilePlacement& o) const noexcept
        {
            return module == o.module && col == o.col && row == o.row && colSpan == o.colSpan && rowSpan == o.rowSpan;
        }
    };

    struct GridLayout
    {
        std::vector<TilePlacement> placements;
        int columns = 1;
    };

    /** A stored user placement per module (ids 0 ... 6). */
    struct UserPlacement
    {
        int col = 0, row = 0;
        bool set = false;
    };
    using UserPlacements = std::array<UserPlacement, 7>;

    struct Line
    {
        bool vertical = false;
        int position = 0, start = 0, end = 0;
        bool operator== (const Line& o) const noexcept { return vertical == o.vertical && position == o.position && start == o.start && end == o.end; }
    };

    /** Left and right dock widths for a content width. */
    static std::pair<int, int> computeDockSplitWidths (int totalWidth, bool leftDock, bool rightDock, int leftPreferred, int rightPreferred,
                                                       const DockSplitRules& rules = kDockSplitRules);

    /** The docks beside the centre and the gaps between them, each gap with
        its splitter's handle. */
    struct DockLayout
    {
        juce::Rectangle<int> leftDock, leftSplitter, rightDock, rightSplitter, centre;
        bool leftSplitterShown = false, rightSplitterShown = false;
    };

    /** Takes the left dock (0: closed) and the right dock (0: hidden) from
        the content area; the centre keeps the rest. */
    static DockLayout layoutDocks (juce::Rectangle<int> content, int leftWidth, int rightWidth);

    /** The right dock's width while its splitter is dragged dx from where it
        was pressed at pressWidth: never under 156 px, and leaving the centre
        room, beside a left dock of leftWidth (collapsed or closed, narrower
        gaps and more room for the right). */
    static int rightDockWidthForDrag (int contentWidth, int leftWidth, bool leftExpanded, int pressWidth, int dx) noexcept;

    /** Minimum width and height a module is comfortable at. */
    static juce::Point<int> minimumSizeFor (int module) noexcept;

    /** The arrangement of the modules (in order) in an area of width x height. */
    static GridLayout layoutGrid (const std::vector<std::uint8_t>& modules, int width, int height);

    /** Places tiles in order (the pinned one first) at their requested cells,
        moving each to the first free cell when taken. */
    static std::vector<TilePlacement> solvePackedLayout (std::vector<TilePlacement> placements, int columns, const std::vector<std::uint8_t>& moduleOrder,
                                                         std::optional<std::uint8_t> pinned);

    /** Column (or row) edges of an area split into n parts. */
    static std::vector<int> edges (int start, int length, int parts);

    /** A placement's bounds; interior edges are inset by 6 px so neighbouring
        tiles are 12 px apart. */
    static juce::Rectangle<int> placementToBounds (juce::Rectangle<int> area, int columns, int rows, const TilePlacement& p);

    /** Rows a set of placements occupies (at least 1). */
    static int rowsOf (const std::vector<TilePlacement>& placements) noexcept;

    /** Separator lines where tile edges coincide. */
    static std::vector<Line> separatorLines (const std::vector<juce::Rectangle<int>>& tiles);

    /** "id,col,row" entries joined by ";" for grid modules (0, 1, 2, 3, 6) that
        are set. */
    static juce::String serialiseLayoutState (const UserPlacements& placements);

    /** The stored placements of a layout text; text that is too long, entries
        with the wrong shape, ids outside the grid modules and numbers out of
        range are ignored (malformed text restores nothing). */
    static UserPlacements restoreLayoutState (const juce::String& text);

    /** The grid modules in the order their stored placements put them (row,
        then column); modules without a placement keep their place after them. */
    static std::vector<std::uint8_t> orderFromPlacements (const std::vector<std::uint8_t>& order, const UserPlacements& placements);

    static constexpr int maxLayoutTextLength = 512;
    static constexpr int maxStoredCell = 64;
};

} // namespace orvale
