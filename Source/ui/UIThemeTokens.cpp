#include "UIThemeTokens.h"

namespace orvale
{

namespace
{
ThemeTokens makeProDark()
{
    ThemeTokens t;
    t.theme = Theme::ProDark;
    t.cornerRadius = 6.0f;
    t.background = juce::Colour (0xff0f1318);
    t.backgroundTop = juce::Colour (0xff151b22);
    t.backgroundBottom = juce::Colour (0xff0c1015);
    t.surface = juce::Colour (0xff131a22);
    t.surfaceRaised = juce::Colour (0xff171f29);
    t.surfaceHeader = juce::Colour (0xff1a2430);
    t.headerBand = juce::Colour (0xff10171f);
    t.headerDivider = juce::Colour (0x1cffffff);
    t.gridLine = juce::Colour (0x15ffffff);
    t.border = juce::Colour (0x22ffffff);
    t.sheetBackground = juce::Colour (0xee18222d);
    t.sheetBorder = juce::Colour (0x2cffffff);
    t.textPrimary = juce::Colour (0xffeaf0f9);
    t.textSecondary = juce::Colour (0xff95a5b7);
    t.textMuted = juce::Colour (0xff667487);
    t.accent = juce::Colour (0xff6ecfe7);
    t.positive = juce::Colour (0xff71c995);
    t.warning = juce::Colour (0xffd8a86a);
    t.negative = juce::Colour (0xffd97368);
    t.glow = juce::Colour (0x18d7eeff);
    t.highlight = juce::Colour (0x4076c2d7);
    t.selection = juce::Colour (0x70c8e6ff);
    return t;
}

ThemeTokens makeLiquidGlass()
{
    auto t = makeProDark();
    t.theme = Theme::LiquidGlass;
    t.background = juce::Colour (0xff111822);
    t.backgroundTop = juce::Colour (0xff1a2430);
    t.backgroundBottom = juce::Colour (0xff0f151c);
    t.surface = juce::Colour (0xd217222d);
    t.surfaceRaised = juce::Colour (0xb51b2836);
    t.surfaceHeader = juce::Colour (0xb3233444);
    t.headerBand = juce::Colour (0xbd121c27);
    t.headerDivider = juce::Colour (0x28ffffff);
    t.sheetBackground = juce::Colour (0xdf1d2a38);
    t.sheetBorder = juce::Colour (0x3affffff);
    t.accent = juce::Colour (0xff7fd7ee);
    t.glow = juce::Colour (0x2ccbe8ff);
    t.highlight = juce::Colour (0x5a8fd0dd);
    t.selection = juce::Colour (0x88d3ecff);
    return t;
}

ThemeTokens makeCinematic()
{
    auto t = makeProDark();
    t.theme = Theme::Cinematic;
    t.background = juce::Colour (0xff0a0e13);
    t.backgroundTop = juce::Colour (0xff161e28);
    t.backgroundBottom = juce::Colour (0xff090d12);
    t.surface = juce::Colour (0xff111821);
    t.surfaceRaised = juce::Colour (0xff18222e);
    t.surfaceHeader = juce::Colour (0xff202c3a);
    t.headerBand = juce::Colour (0xff121a24);
    t.headerDivider = juce::Colour (0x20ffffff);
    t.gridLine = juce::Colour (0x17ffffff);
    t.border = juce::Colour (0x22ffffff);
    t.textPrimary = juce::Colour (0xfff3f7fc);
    t.textSecondary = juce::Colour (0xffadb8c7);
    t.textMuted = juce::Colour (0xff748297);
    t.accent = juce::Colour (0xff8bddee);
    t.positive = juce::Colour (0xff79d5a1);
    t.warning = juce::Colour (0xffe3b372);
    t.negative = juce::Colour (0xffe37a72);
    t.highlight = juce::Colour (0x7a92cedd);
    t.selection = juce::Colour (0x9ad6eeff);
    return t;
}
} // namespace

const ThemeTokens kProDark = makeProDark();
const ThemeTokens kLiquidGlass = makeLiquidGlass();
const ThemeTokens kCinematic = makeCinematic();

const ThemeTokens& getThemeTokens (Theme theme) noexcept
{
    switch (theme)
    {
        case Theme::LiquidGlass: return kLiquidGlass;
        case Theme::Cinematic:   return kCinematic;
        case Theme::ProDark:
        default:                 return kProDark;
    }
}

juce::Colour VantorTheme::reduceSaturation (juce::Colour colour, float factor)
{
    const float saturation = colour.getSaturation();
    const float hue = colour.getHue();

    if (saturation > 0.0001f && hue > 0.17f && hue < 0.95f)
        return colour.withSaturation (saturation * factor);

    return colour;
}

} // namespace orvale
