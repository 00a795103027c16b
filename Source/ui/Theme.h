#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace orvale
{

/** The editor's colour theme; its id is what the preferences store. */
enum class Theme : std::uint8_t
{
    ProDark = 0,
    LiquidGlass = 1,
    Cinematic = 2
};

/** "PRO_DARK", "LIQUID_GLASS" or "CINEMATIC"; other values give "PRO_DARK". */
const char* toThemeId (Theme theme) noexcept;

/** Trimmed and upper-cased; anything unknown (or empty) is ProDark. */
Theme themeFromId (const juce::String& id);

} // namespace orvale
