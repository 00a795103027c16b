/*
 * Fills the given bounds with the theme surface colour, darkened and partly transparent, as the
 * rack centre's backdrop.
 */
#include "rack/CenterDynamicPanel.h"

#include "ui/ThemeManager.h"
#include "ui/UIThemeTokens.h"

namespace orvale
{

void CenterDynamicPanel::paintPanel (juce::Graphics& g, juce::Rectangle<float> bounds)
{
    g.setColour (ThemeManager::instance().getTokens().surface.darker (0.34f).withAlpha (0.56f));
    g.fillRect (bounds);
}

} // namespace orvale
