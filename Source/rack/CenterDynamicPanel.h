#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvale
{

/** The rack's centre: the grid tiles, the separators, the expanded view and
    the targets view. It ignores clicks on itself; the rack draws its look
    into its own background (paintPanel). */
class CenterDynamicPanel : public juce::Component
{
public:
    CenterDynamicPanel() { setInterceptsMouseClicks (false, true); }
    static void paintPanel (juce::Graphics& g, juce::Rectangle<float> bounds);
};

} // namespace orvale
