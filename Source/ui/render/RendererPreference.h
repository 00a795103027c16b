#pragma once

#include <cstdint>
#include <string_view>

namespace orvale::render
{

/** The user's choice of renderer for the render host; stored as "off",
    "cpu", "gpu" or "auto". */
enum class RendererPreference : std::uint8_t
{
    Off = 0,
    Cpu = 1,
    Gpu = 2,
    Auto = 3
};

/** Lower-cases the text (no trimming): "cpu", "gpu" and "auto" select those;
    anything else, "off" included, is Off. */
RendererPreference rendererPreferenceFromString (std::string_view text) noexcept;

/** The stored text; values outside the enumeration give "off". */
const char* rendererPreferenceToString (RendererPreference preference) noexcept;

} // namespace orvale::render
