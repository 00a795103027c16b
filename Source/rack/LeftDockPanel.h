#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvale
{

/** The rack's left dock, behind the meters side panel. It ignores clicks on
    itself and passes them to its children; the rack draws its look into its
    own background (paintDock). */
class LeftDockPanel : public juce::Component
{
public:
    LeftDockPanel() { setInterceptsMouseClicks (false, true); }

    /** The dock's look, its dark edge on the given side. */
    static void paintDock (juce::Graphics& g, juce::Rectangle<float> bounds, bool darkEdgeOnRight);
};

} // namespace orvale
