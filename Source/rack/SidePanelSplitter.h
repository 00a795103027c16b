#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace orvale
{

/** A thin vertical handle between a dock and the centre. It shows the
    left-right resize cursor while hovered and reports its press, the
    horizontal distance dragged from the press, the release and
    double-clicks. */
class SidePanelSplitter : public juce::Component
{
public:
    SidePanelSplitter();

    std::function<void()> onPress, onRelease, onDoubleClick;
    std::function<void (int)> onDrag;

    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent&) override { setMouseCursor (juce::MouseCursor::LeftRightResizeCursor); }
    void mouseExit (const juce::MouseEvent&) override { setMouseCursor (juce::MouseCursor::NormalCursor); }
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
};

} // namespace orvale
