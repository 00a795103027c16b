/*
 * Converts a Theme to and from the id string the preferences store, with ProDark as the fallback
 * both ways.
 */
#include "Theme.h"

namespace orvale
{

const char* toThemeId (Theme theme) noexcept
{
    switch (theme)
    {
        case Theme::LiquidGlass: return "LIQUID_GLASS";
        case Theme::Cinematic:   return "CINEMATIC";
        case Theme::ProDark:
        default:                 return "PRO_DARK";
    }
}

Theme themeFromId (const juce::String& id)
{
    // So " cinematic " still gives Cinematic.
    const auto upper = id.trim().toUpperCase();

    if (upper == "LIQUID_GLASS")
        return Theme::LiquidGlass;

    if (upper == "CINEMATIC")
        return Theme::Cinematic;

    return Theme::ProDark;
}

} // namespace orvale
