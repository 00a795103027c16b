#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor::test
{

/** Drives a component's own mouse handlers with real juce::MouseEvents, as
    the framework delivers them, for components that are not on screen. The
    target is the component whose handler runs; events may come from one of
    its children (source), as a mouse listener sees them. Positions are in
    the source's coordinates. */
class MouseDriver
{
public:
    explicit MouseDriver (juce::Component& handler) : target (handler) {}

    juce::MouseEvent event (juce::Component& source, juce::Point<float> position, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                            int clicks = 1, bool dragged = false) const
    {
        return { juce::Desktop::getInstance().getMainMouseSource(), position, mods, juce::MouseInputSource::defaultPressure,
                 juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, &source, &source, juce::Time::getCurrentTime(), downPosition, downTime, clicks, dragged };
    }

    void press (juce::Component& source, juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        downPosition = p;
        downTime = juce::Time::getCurrentTime();
        target.mouseDown (event (source, p, mods));
    }

    void drag (juce::Component& source, juce::Point<float> p) { target.mouseDrag (event (source, p, juce::ModifierKeys::leftButtonModifier, 1, true)); }
    void release (juce::Component& source, juce::Point<float> p, bool dragged = true) { target.mouseUp (event (source, p, {}, 1, dragged)); }
    void enter (juce::Component& source, juce::Point<float> p) { target.mouseEnter (event (source, p, {})); }
    void move (juce::Component& source, juce::Point<float> p) { target.mouseMove (event (source, p, {})); }
    void exit (juce::Component& source, juce::Point<float> p) { target.mouseExit (event (source, p, {})); }
    void doubleClick (juce::Component& source, juce::Point<float> p) { target.mouseDoubleClick (event (source, p, juce::ModifierKeys::leftButtonModifier, 2)); }

private:
    juce::Component& target;
    juce::Point<float> downPosition;
    juce::Time downTime = juce::Time::getCurrentTime();
};

} // namespace vantor::test
