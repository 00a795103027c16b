#pragma once

#include "Theme.h"

#include <juce_graphics/juce_graphics.h>

namespace orvale
{

/** The named colours of one theme. Three immutable records exist for the
    whole process; components read them afresh in every paint. */
struct ThemeTokens
{
    Theme theme = Theme::ProDark;
    float cornerRadius = 6.0f;
    juce::Colour background, backgroundTop, backgroundBottom, surface, surfaceRaised, surfaceHeader, headerBand,
        headerDivider, gridLine, border, sheetBackground, sheetBorder, textPrimary, textSecondary, textMuted, accent,
        positive, warning, negative, glow, highlight, selection;
    /** What dims the window behind a modal card or dialog. */
    juce::Colour scrim = juce::Colours::black.withAlpha (0.6f);
};

extern const ThemeTokens kProDark, kLiquidGlass, kCinematic;

/** LiquidGlass and Cinematic select theirs; every other value Pro Dark. */
const ThemeTokens& getThemeTokens (Theme theme) noexcept;

namespace VantorTheme
{
    /** Softens a fixed colour: when its saturation is above 0.0001 and its hue
        lies above 0.17 and below 0.95, the saturation is multiplied by the
        factor; reds, oranges and greys come back unchanged. */
    juce::Colour reduceSaturation (juce::Colour colour, float factor = 0.74f);
}

} // namespace orvale
