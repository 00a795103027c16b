/*
 * Paints the rack backdrop into one opaque image in a fixed order: the theme's vertical gradient,
 * faint white columns and black rows, a central glow, a darkening vignette and a top sheen, then
 * each non-empty panel rectangle through its own panel class. The panels go last so that none of
 * the texture, glow or vignette lies over them.
 */
#include "rack/RackBackground.h"

#include "rack/CenterDynamicPanel.h"
#include "rack/LeftDockPanel.h"
#include "rack/MetersSidePanel.h"

#include <cmath>

namespace orvale
{

juce::Image RackBackground::render (int w, int h, const ThemeTokens& t, const Panels& panels)
{
    // No alpha channel and no clearing, which is fine only because the fillAll below covers every
    // pixel first.
    juce::Image image (juce::Image::RGB, w, h, false);
    juce::Graphics g (image);
    const float fw = (float) w, fh = (float) h;

    g.fillAll (t.background);
    juce::ColourGradient base (t.backgroundTop, 0.0f, 0.0f, t.backgroundBottom, 0.0f, fh, false);
    base.addColour (0.54, t.surface.darker (0.34f));
    g.setGradientFill (base);
    g.fillAll();

    // One-pixel white columns every 2 px whose alpha runs between 0.004 and 0.014 along a sine of
    // x.
    for (int x = 0; x < w; x += 2)
    {
        g.setColour (juce::Colours::white.withAlpha (0.004f + 0.01f * (0.5f + 0.5f * std::sin (0.171f * (float) x))));
        g.fillRect (x, 0, 1, h);
    }

    // One-pixel black rows every 6 px, alpha between 0.006 and 0.018.
    for (int y = 0; y < h; y += 6)
    {
        g.setColour (juce::Colours::black.withAlpha (0.006f + 0.012f * (0.5f + 0.5f * std::sin (0.097f * (float) y + 0.9f))));
        g.fillRect (0, y, w, 1);
    }

    // LiquidGlass takes its glow colour at 0.11 alpha; Cinematic takes the accent at 0.09, any
    // other theme the accent at 0.055.
    const auto glow = t.theme == Theme::LiquidGlass ? t.glow.withAlpha (0.11f) : t.accent.withAlpha (t.theme == Theme::Cinematic ? 0.09f : 0.055f);
    juce::ColourGradient radial (glow, fw * 0.5f, 0.34f * fh, juce::Colours::transparentBlack, fw * 0.5f, 0.34f * fh + 0.66f * fh, true);
    g.setGradientFill (radial);
    // The ellipse is wider and taller than the image, so the gradient's fade reaches the edges
    // without a visible rim.
    g.fillEllipse (juce::Rectangle<float> (1.3f * fw, 1.02f * fh).withCentre ({ fw * 0.5f, fh * 0.5f }));

    juce::ColourGradient vignette (juce::Colours::transparentBlack, fw * 0.5f, 0.3f * fh, juce::Colours::black.withAlpha (0.46f), fw * 0.5f, 0.3f * fh + 0.7f * fh, true);
    g.setGradientFill (vignette);
    g.fillEllipse (juce::Rectangle<float> (1.72f * fw, 1.26f * fh).withCentre ({ fw * 0.5f, fh * 0.5f }));

    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.016f), 0.0f, 0.0f, juce::Colours::white.withAlpha (0.0f), 0.0f, 0.22f * fh, false));
    g.fillAll();

    // The same dock painter serves both sides: true for the left dock, false for the right.
    if (! panels.leftDock.isEmpty())
        LeftDockPanel::paintDock (g, panels.leftDock, true);

    if (! panels.sidePanel.isEmpty())
        MetersSidePanel::paintBackground (g, panels.sidePanel);

    if (! panels.rightDock.isEmpty())
        LeftDockPanel::paintDock (g, panels.rightDock, false);

    if (! panels.centre.isEmpty())
        CenterDynamicPanel::paintPanel (g, panels.centre);

    return image;
}

} // namespace orvale
