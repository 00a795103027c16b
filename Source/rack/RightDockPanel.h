#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvale
{

/** The rack's right dock, behind the spectrograph tile: the left dock's
    look, mirrored, drawn by the rack into its background. It ignores clicks
    on itself. */
class RightDockPanel : public juce::Component
{
public:
    RightDockPanel() { setInterceptsMouseClicks (false, true); }
};

} // namespace orvale
