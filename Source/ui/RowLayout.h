#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>

namespace orvale
{

/** Rows taken off an area one after another, as the dialogs and overlays
    lay themselves out: each row gets the height asked for or what is left,
    never a negative height. */
struct RowLayout
{
    static juce::Rectangle<int> takeTop (juce::Rectangle<int>& area, int height)
    {
        return area.removeFromTop (std::max (0, std::min (height, area.getHeight())));
    }

    static juce::Rectangle<int> takeBottom (juce::Rectangle<int>& area, int height)
    {
        return area.removeFromBottom (std::max (0, std::min (height, area.getHeight())));
    }
};

} // namespace orvale
