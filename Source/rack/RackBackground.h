#pragma once

#include "ui/UIThemeTokens.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvale
{

/** The rack's backdrop: the theme's gradient, its fine texture, glow and
    vignette, with the docks' and the centre's plain panels laid in, since
    they change only with the layout. Rendered once per layout or theme into
    an image the rack draws on every frame. Message thread only. */
struct RackBackground
{
    /** Where the panels lie in the rack; an empty rectangle is a panel not shown. */
    struct Panels
    {
        juce::Rectangle<float> leftDock, sidePanel, rightDock, centre;
    };

    static juce::Image render (int width, int height, const ThemeTokens& tokens, const Panels& panels);
};

} // namespace orvale
