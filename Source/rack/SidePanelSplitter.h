#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace orvale
{

/** A thin vertical handle between a dock and the centre. It shows the
    left-right resize cursor while hovered and reports a drag only once the
    pointer has moved a few pixels from the press: the start, the horizontal
    distance from the press, the end; and double-clicks. A click that does
    not move reports nothing, so it cannot change a width, now or later. */
class SidePanelSplitter : public juce::Component, public juce::SettableTooltipClient
{
public:
    SidePanelSplitter();

    /** How far the pointer moves before a press becomes a drag. */
    static constexpr int dragThreshold = 4;

    std::function<void()> onDragStart, onDragEnd, onDoubleClick;
    std::function<void (int)> onDrag;


    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent&) override { setMouseCursor (juce::MouseCursor::LeftRightResizeCursor); }
    void mouseExit (const juce::MouseEvent&) override { setMouseCursor (juce::MouseCursor::NormalCursor); }
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

private:
    bool dragging = false;
};

} // namespace orvale
