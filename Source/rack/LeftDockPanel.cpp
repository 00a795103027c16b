/*
 * Paints the left dock's backdrop into a graphics context given by the caller: a vertical gradient
 * darkened from the theme's surface colour, a faint light line along the top, and a one-pixel dark
 * edge on the side the caller chooses.
 */
#include "rack/LeftDockPanel.h"

#include "ui/ThemeManager.h"
#include "ui/UIThemeTokens.h"

namespace orvale
{

void LeftDockPanel::paintDock (juce::Graphics& g, juce::Rectangle<float> b, bool darkEdgeOnRight)
{
    // An empty area draws nothing.
    if (b.isEmpty())
        return;

    const auto surface = ThemeManager::instance().getTokens().surface;
    g.setGradientFill (juce::ColourGradient (surface.darker (0.18f).withAlpha (0.88f), 0.0f, b.getY(), surface.darker (0.28f).withAlpha (0.92f), 0.0f,
                                             b.getBottom(), false));
    g.fillRect (b);
    g.setColour (juce::Colours::white.withAlpha (0.04f));
    g.fillRect (b.getX(), b.getY(), b.getWidth(), 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.26f));
    g.fillRect (darkEdgeOnRight ? b.getRight() - 1.0f : b.getX(), b.getY(), 1.0f, b.getHeight());
}

} // namespace orvale
