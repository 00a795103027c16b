/*
 * Draws the dock splitter handle and turns raw mouse events into drag callbacks. A press arms
 * nothing. Only once the pointer has moved dragThreshold pixels horizontally does onDragStart
 * fire, followed by onDrag on every later move and onDragEnd on release. The dragging flag is the
 * only state, and it ties those three callbacks together.
 */
#include "rack/SidePanelSplitter.h"

#include "ui/ThemeManager.h"
#include "ui/UIThemeTokens.h"

#include <cstdlib>
#include <utility>

namespace orvale
{

SidePanelSplitter::SidePanelSplitter()
{
    setRepaintsOnMouseActivity (true);
}

void SidePanelSplitter::paint (juce::Graphics& g)
{
    const auto& t = ThemeManager::instance().getTokens();
    const float w = (float) getWidth(), h = (float) getHeight();

    if (w <= 0.0f || h <= 0.0f)
        return;

    // The grip sits on a whole pixel near the middle: a highlight line, the accent line, then a
    // shadow line, each inset 2 px at the top and bottom.
    const float centre = std::floor (w * 0.5f);
    g.setColour (t.surface.withAlpha (0.74f));
    g.fillAll();
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.fillRect (centre - 1.0f, 2.0f, 1.0f, h - 4.0f);
    g.setColour (t.accent.withAlpha (0.3f));
    g.fillRect (centre, 2.0f, 1.0f, h - 4.0f);
    g.setColour (juce::Colours::black.withAlpha (0.3f));
    g.fillRect (centre + 1.0f, 2.0f, 1.0f, h - 4.0f);
}

void SidePanelSplitter::mouseDown (const juce::MouseEvent&)
{
    // Each press starts undecided, so a drag is judged again from this press alone.
    dragging = false;
}

void SidePanelSplitter::mouseDrag (const juce::MouseEvent& e)
{
    // Measured from the press, not from the point where the threshold was crossed. A first move of
    // 5 px therefore reports 5, and the handle catches up at once.
    const int dx = e.getDistanceFromDragStartX();

    if (! dragging)
    {
        if (std::abs (dx) < dragThreshold)
            return;

        dragging = true;

        if (onDragStart)
            onDragStart();
    }

    if (onDrag)
        onDrag (dx);
}

void SidePanelSplitter::mouseUp (const juce::MouseEvent&)
{
    // Reads and clears the flag in one step, so onDragEnd follows only a press that became a drag.
    if (! std::exchange (dragging, false))
        return;

    if (onDragEnd)
        onDragEnd();
}

void SidePanelSplitter::mouseDoubleClick (const juce::MouseEvent&)
{
    if (onDoubleClick)
        onDoubleClick();
}

} // namespace orvale
