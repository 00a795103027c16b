/*
 * Wires the two splitters to the meters side panel and the right dock's width, and computes the
 * dock layout that the rack uses. Each drag starts from the width that the last layout() call
 * produced, applies the mouse offset, and reports through onLayoutChanged, onWidthsChosen and
 * onRightWidthChosen; a double-click restores the default width. The "customised" flags, set by
 * dragging and cleared by a double-click or a near-default width, decide whether layout() honours
 * a stored width or takes the solver's.
 */
#include "rack/RackDocks.h"

#include "rack/MetersSidePanel.h"
#include "rack/SidePanelSplitter.h"

#include <tuple>

#include <cmath>

namespace orvale
{

RackDocks::RackDocks (MetersSidePanel& panel, SidePanelSplitter& left, SidePanelSplitter& right) : sidePanel (panel)
{
    // Each wrapper checks its callback first, so any of them may be left empty.
    const auto changed = [this]
    {
        if (onLayoutChanged)
            onLayoutChanged();
    };
    const auto chosen = [this]
    {
        if (onWidthsChosen)
            onWidthsChosen();
    };
    const auto storeRight = [this] (int px)
    {
        if (onRightWidthChosen)
            onRightWidthChosen (px);
    };

    // A drag starts from the width the panel shows, which follows the window
    // until the user first drags; the stored width may be another.
    left.onDragStart = [this]
    {
        // With the panel closed the drag does nothing: no press width is taken, and onDrag checks
        // isOpen too.
        if (! sidePanel.getState().isOpen)
            return;

        leftPressWidth = laidOutLeftWidth > 0 ? laidOutLeftWidth : sidePanel.getCurrentWidth();
        metersCustomised = true;

        if (sidePanel.getState().isCollapsed)
            sidePanel.setCollapsed (false);
    };
    left.onDrag = [this] (int dx)
    {
        if (sidePanel.getState().isOpen)
            sidePanel.setWidthPx (leftPressWidth + dx);
    };
    left.onDragEnd = [chosen] { chosen(); };
    left.onDoubleClick = [this, chosen, changed]
    {
        metersCustomised = false;
        sidePanel.resetWidthToDefault();
        chosen();
        changed();
    };

    right.onDragStart = [this]
    {
        rightCustomised = true;
        // Before any layout has run (laid-out width 0) the stored width serves as the start.
        rightPressWidth = laidOutRightWidth > 0 ? laidOutRightWidth : rightWidth;
    };
    right.onDrag = [this, changed] (int dx)
    {
        const auto& s = sidePanel.getState();
        // A collapsed panel counts as 40 px and a closed one as 0, the same widths that layout()
        // gives them.
        const int leftWidth = ! s.isOpen ? 0 : (s.isCollapsed ? 40 : sidePanel.getCurrentWidth());
        // Without a contentWidth callback the solver is given 1.
        const int content = contentWidth ? std::max (1, contentWidth()) : 1;
        rightWidth = RackLayoutSolver::rightDockWidthForDrag (content, leftWidth, s.isOpen && ! s.isCollapsed, rightPressWidth, dx);
        changed();
    };
    right.onDragEnd = [this, chosen, storeRight]
    {
        storeRight (rightWidth);
        chosen();
    };
    right.onDoubleClick = [this, chosen, changed, storeRight]
    {
        rightCustomised = false;
        rightWidth = defaultRightWidth;
        storeRight (defaultRightWidth);
        chosen();
        changed();
    };
}

void RackDocks::setRightWidth (int px) noexcept
{
    rightWidth = px;
    // A 1 px tolerance: with a default of 300, 301 still counts as default, while 302 is
    // customised.
    rightCustomised = std::abs (defaultRightWidth - px) > 1;
}

void RackDocks::followSidePanelWidth()
{
    const auto& s = sidePanel.getState();
    metersCustomised = std::abs (MetersSidePanel::widthForPreset (s.widthPreset) - s.widthPx) > 1;
}

RackLayoutSolver::DockLayout RackDocks::layout (juce::Rectangle<int> c, bool spectrographWanted, int gridNeeds)
{
    const auto& panel = sidePanel.getState();
    const bool expandedPanel = panel.isOpen && ! panel.isCollapsed;
    // The spectrograph dock needs more than 276 px of content width.
    bool rightShown = spectrographWanted && c.getWidth() > 276;
    // -1 asks the solver for its own width.
    const int leftPreferred = expandedPanel && metersCustomised ? sidePanel.getCurrentWidth() : -1;
    auto split = [&]
    {
        const int rightPreferred = rightShown && rightCustomised ? rightWidth : -1;
        return RackLayoutSolver::computeDockSplitWidths (c.getWidth(), expandedPanel, rightShown, leftPreferred, rightPreferred);
    };
    auto [L, R] = split();

    // In a small window two docks leave the grid a sliver nobody can read:
    // the spectrograph dock gives way (it returns as the window grows).
    if (rightShown && gridNeeds > 0 && c.getWidth() - (panel.isOpen ? L : 0) - R < gridNeeds)
    {
        // For example, width 800, L 200, R 300 and gridNeeds 400 leave 300 px, so the right dock
        // is dropped and the split is redone without it.
        rightShown = false;
        std::tie (L, R) = split();
    }

    if (expandedPanel)
    {
        // Limits follow the window; the stored width changes only when the
        // user drags the splitter (a computed width is a layout value).
        const int lo = juce::jlimit (40, 168, L);
        // The lower limit is L clamped to 40..168; the upper one is the content width capped at
        // 312 with the right dock or 336 without, and never below the lower limit.
        sidePanel.setWidthLimits (lo, std::max (lo, std::min (c.getWidth(), rightShown ? 312 : 336)), metersCustomised);
    }

    int leftWidth = 0;

    if (panel.isOpen)
        leftWidth = panel.isCollapsed ? juce::jlimit (std::min (c.getWidth(), 40), c.getWidth(), sidePanel.getCurrentWidth())
                                      : juce::jlimit (1, c.getWidth(), metersCustomised ? sidePanel.getCurrentWidth() : L);

    // Kept as the starting width for the next left drag.
    laidOutLeftWidth = leftWidth;

    laidOutRightWidth = rightShown ? std::max (1, R) : 0;

    if (rightShown && rightCustomised)
        rightWidth = laidOutRightWidth;

    return RackLayoutSolver::layoutDocks (c, leftWidth, laidOutRightWidth);
}

} // namespace orvale
