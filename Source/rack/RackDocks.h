#pragma once

#include "rack/RackLayoutSolver.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace orvale
{
class MetersSidePanel;
class SidePanelSplitter;

/** The two docks beside the grid and the splitters between: the meters
    panel's width on the left, the spectrograph's on the right, which the
    user drags, resets with a double click, and which otherwise follow the
    window. Knows widths and rectangles; the rack places the components.
    Message thread only. */
class RackDocks
{
public:
    static constexpr int defaultRightWidth = 360;

    RackDocks (MetersSidePanel& panel, SidePanelSplitter& left, SidePanelSplitter& right);

    /** The docks' widths changed: lay the rack out again. */
    std::function<void()> onLayoutChanged;
    /** The user let go of a splitter or reset it: the session changed. */
    std::function<void()> onWidthsChosen;
    /** The user chose a spectrograph width (the owner stores it). */
    std::function<void (int)> onRightWidthChosen;
    /** The width the docks and the grid share. */
    std::function<int()> contentWidth;

    /** A right dock width from the preferences or a session. */
    void setRightWidth (int px) noexcept;
    int getRightWidth() const noexcept { return rightWidth; }
    int getLaidOutRightWidth() const noexcept { return laidOutRightWidth; }
    bool isRightWidthCustomised() const noexcept { return rightCustomised; }
    bool isMetersWidthCustomised() const noexcept { return metersCustomised; }
    /** After a side panel state from outside: whether its width is the
        preset's. */
    void followSidePanelWidth();

    /** Sizes the side panel's limits to the content and returns where the
        docks go, with the spectrograph shown if wanted and there is room. */
    /** gridNeeds: the width the centre must keep for the grid to be read;
        a spectrograph dock that would leave it less is not shown. */
    RackLayoutSolver::DockLayout layout (juce::Rectangle<int> content, bool spectrographWanted, int gridNeeds = 0);

private:
    MetersSidePanel& sidePanel;
    int rightWidth = defaultRightWidth, laidOutRightWidth = 0;
    bool rightCustomised = false, metersCustomised = false;
    int leftPressWidth = 0, rightPressWidth = 0, laidOutLeftWidth = 0;
};

} // namespace orvale
