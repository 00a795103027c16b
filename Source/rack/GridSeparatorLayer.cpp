/*
 * Paints each stored separator as a one-pixel rectangle in the theme grid-line colour, vertical or
 * horizontal by its flag.
 */
#include "rack/GridSeparatorLayer.h"

#include "ui/ThemeManager.h"
#include "ui/UIThemeTokens.h"

namespace orvale
{

void GridSeparatorLayer::paint (juce::Graphics& g)
{
    g.setColour (ThemeManager::instance().getTokens().gridLine);

    for (const auto& l : lines)
    {
        if (l.vertical)
            g.fillRect (l.position, l.start, 1, l.end - l.start);
        else
            g.fillRect (l.start, l.position, l.end - l.start, 1);
    }
}

} // namespace orvale
