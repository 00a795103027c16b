/*
 * Holds the separator lines computed by the rack layout solver and repaints only when a new set
 * differs from the current one. It takes no mouse clicks, neither on itself nor on children.
 */
#pragma once

#include "rack/RackLayoutSolver.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace orvale
{

/** Thin lines between neighbouring grid tiles. Ignores the mouse. */
class GridSeparatorLayer : public juce::Component
{
public:
    GridSeparatorLayer() { setInterceptsMouseClicks (false, false); }

    void setLines (std::vector<RackLayoutSolver::Line> newLines)
    {
        if (newLines == lines)
            return;

        lines = std::move (newLines);
        repaint();
    }

    const std::vector<RackLayoutSolver::Line>& getLines() const noexcept { return lines; }
    void paint (juce::Graphics& g) override;

private:
    std::vector<RackLayoutSolver::Line> lines;
};

} // namespace orvale
