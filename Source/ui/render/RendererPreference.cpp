/*
 * Converts between RendererPreference and its stored text. Reading compares the lower-cased text
 * exactly, so " cpu" or "cpu\n" is read as Off.
 */
#include "RendererPreference.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace orvale::render
{

RendererPreference rendererPreferenceFromString (std::string_view text) noexcept
{
    std::string lower (text);
    // Each byte goes through unsigned char before std::tolower, which only accepts values
    // representable as unsigned char or EOF.
    std::transform (lower.begin(), lower.end(), lower.begin(), [] (unsigned char c) { return (char) std::tolower (c); });

    if (lower == "cpu")
        return RendererPreference::Cpu;

    if (lower == "gpu")
        return RendererPreference::Gpu;

    if (lower == "auto")
        return RendererPreference::Auto;

    return RendererPreference::Off;
}

const char* rendererPreferenceToString (RendererPreference preference) noexcept
{
    switch (preference)
    {
        case RendererPreference::Cpu:  return "cpu";
        case RendererPreference::Gpu:  return "gpu";
        case RendererPreference::Auto: return "auto";
        case RendererPreference::Off:
        // The default arm returns "off" for values outside the enumeration.
        default:                       return "off";
    }
}

} // namespace orvale::render
