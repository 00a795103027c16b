/*
 * Builds the three theme records once, during static initialisation, and hands out references to
 * them by Theme. The two derived themes start from a copy of Pro Dark and overwrite only the
 * colours they change, so any token they leave alone, such as cornerRadius and the scrim, keeps
 * Pro Dark's value. It also holds a helper that lowers a colour's saturation depending on its hue.
 */
#include "UIThemeTokens.h"

namespace orvale
{

namespace
{
ThemeTokens makeProDark()
{
    // Each value is 0xAARRGGBB, so the leading byte is the alpha: 0xff is opaque, and lower values
    // let what lies underneath show through.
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
    // Frosted blue glass: a lighter, bluer room than Pro Dark, translucent
    // surfaces that let the backdrop's gradient through, a blue accent.
    auto t = makeProDark();
    // The copied theme field must be reset, or this record would report itself as Pro Dark.
    // textPrimary, positive, warning and negative are not set below and stay Pro Dark's.
    t.theme = Theme::LiquidGlass;
    t.background = juce::Colour (0xff1c2b3e);
    t.backgroundTop = juce::Colour (0xff2a4260);
    t.backgroundBottom = juce::Colour (0xff152130);
    t.surface = juce::Colour (0xc8223650);
    t.surfaceRaised = juce::Colour (0xb82b4363);
    t.surfaceHeader = juce::Colour (0xb8344f70);
    t.headerBand = juce::Colour (0xc81a2a3e);
    t.headerDivider = juce::Colour (0x30ffffff);
    t.gridLine = juce::Colour (0x1cffffff);
    t.border = juce::Colour (0x30ffffff);
    t.sheetBackground = juce::Colour (0xe6233852);
    t.sheetBorder = juce::Colour (0x44ffffff);
    t.textSecondary = juce::Colour (0xffaabdd4);
    t.textMuted = juce::Colour (0xff7689a4);
    t.accent = juce::Colour (0xff80b4ff);
    t.glow = juce::Colour (0x2ca8ccff);
    t.highlight = juce::Colour (0x5a8fb4ff);
    t.selection = juce::Colour (0x88b5d4ff);
    return t;
}

ThemeTokens makeCinematic()
{
    // A warm room, like a grading suite: brown-black surfaces,
    // warm greys for text and a violet accent that no level colour (green,
    // amber, red) can be taken for.
    auto t = makeProDark();
    t.theme = Theme::Cinematic;
    t.background = juce::Colour (0xff140f0c);
    t.backgroundTop = juce::Colour (0xff2c2119);
    t.backgroundBottom = juce::Colour (0xff0e0a08);
    t.surface = juce::Colour (0xff211914);
    t.surfaceRaised = juce::Colour (0xff2b211b);
    t.surfaceHeader = juce::Colour (0xff382b22);
    t.headerBand = juce::Colour (0xff1d1612);
    t.headerDivider = juce::Colour (0x20ffffff);
    t.gridLine = juce::Colour (0x17ffffff);
    t.border = juce::Colour (0x22ffffff);
    // sheetBorder is not set, so Cinematic's sheets keep Pro Dark's border.
    t.sheetBackground = juce::Colour (0xee2a201a);
    t.textPrimary = juce::Colour (0xfff7f1ea);
    t.textSecondary = juce::Colour (0xffc2b5a6);
    t.textMuted = juce::Colour (0xff8a7d70);
    t.accent = juce::Colour (0xffb99cff);
    t.positive = juce::Colour (0xff8fd49a);
    t.warning = juce::Colour (0xffeab064);
    t.negative = juce::Colour (0xffe8716a);
    t.glow = juce::Colour (0x22d8c8ff);
    t.highlight = juce::Colour (0x7ab99cff);
    t.selection = juce::Colour (0x9ad0bdff);
    return t;
}
} // namespace

// Built once in declaration order and never copied out by getThemeTokens(), which returns
// references to these objects.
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

    // Example with the default factor 0.74: a blue of hue 0.6 and saturation 0.8 comes back at
    // saturation 0.592. A hue of 0.1 or 0.97, or a saturation of 0, is returned as given.
    if (saturation > 0.0001f && hue > 0.17f && hue < 0.95f)
        return colour.withSaturation (saturation * factor);

    return colour;
}

} // namespace orvale
