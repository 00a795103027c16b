/*
 * Defines a spectrogram's colour schemes as ordered colour stops and turns each into a table of
 * tableSize colours interpolated between neighbouring stops. Tables for every listed scheme are
 * built once, on the first buildLUT or lookup call from any thread, and from then on are only
 * copied or read. A scheme value outside the list gets an empty id and label and a black-to-white
 * table, rebuilt on each call. schemeFromId maps a stored id back to its scheme and falls back to
 * IceFire for anything unknown.
 */
#include "SpectrogramColourMap.h"

#include <mutex>

namespace orvale
{

namespace
{
struct SchemeInfo
{
    const char* id;
    const char* label;
    // Each stop is '#' followed by hex digits; fillLUT strips the '#' before parsing.
    std::initializer_list<const char*> stops;
};

// The order must match Scheme's values, since a scheme indexes this array by its integer value.
const SchemeInfo schemes[SpectrogramColourMap::numSchemes] {
    { "deep_blue_gold", "Deep Blue > Gold", { "#FF08142A", "#FF0B2C5A", "#FF1E6FAE", "#FF5FA8C9", "#FFE6B85C", "#FFFFF3C4" } },
    { "inferno_classic", "Inferno Classic", { "#FF000004", "#FF2C115F", "#FF721F81", "#FFB73779", "#FFF1605D", "#FFFEB078", "#FFFCFFA4" } },
    { "magma_glow", "Magma Glow", { "#FF000004", "#FF1C1044", "#FF51127C", "#FF822681", "#FFB73779", "#FFE55063", "#FFFEC287" } },
    { "plasma_energy", "Plasma Energy", { "#FF0D0887", "#FF5B02A3", "#FF9A179B", "#FFCB4679", "#FFED7953", "#FFFDB42F", "#FFF0F921" } },
    { "viridis_pro", "Viridis Pro", { "#FF440154", "#FF414487", "#FF2A788E", "#FF22A884", "#FF7AD151", "#FFFDE725" } },
    { "cividis_warm", "Cividis Warm", { "#FF00204C", "#FF2C3E70", "#FF576C7C", "#FF8FA16A", "#FFD2C94C", "#FFFFF2A6" } },
    { "ice_fire", "Fire > Ice (Default)", { "#FF1A0908", "#FF5C1B00", "#FFA63A00", "#FFFF8F28", "#FFFFD7A2", "#FFE7F5FF", "#FF9ED7FF", "#FF6AB2FF" } },
    { "aurora_borealis", "Aurora Borealis", { "#FF061A1E", "#FF0B3C49", "#FF146C6F", "#FF2FA4A9", "#FF8BE3C7", "#FFFFD86A", "#FFFFF6D1" } },
    { "turbo_spectral", "Turbo Spectral", { "#FF30123B", "#FF4141A7", "#FF2A9DF4", "#FF4DEEEA", "#FFFFE45E", "#FFFF9F1C", "#FFF94144" } },
    { "neon_heat", "Neon Heat", { "#FF050012", "#FF240046", "#FF5A189A", "#FF9D4EDD", "#FFF72585", "#FFFFB703", "#FFFFF1B8" } },
};

const SchemeInfo* infoFor (SpectrogramColourMap::Scheme scheme) noexcept
{
    const auto index = static_cast<int> (scheme);
    // Any value outside 0 to numSchemes − 1 yields nullptr, which every caller handles.
    return index >= 0 && index < SpectrogramColourMap::numSchemes ? &schemes[index] : nullptr;
}

// Lets the first caller on any thread fill the cache while any others wait, and skips the work
// after that.
std::once_flag cacheOnce;
std::array<SpectrogramColourMap::Table, SpectrogramColourMap::numSchemes> cache;
} // namespace

const char* SpectrogramColourMap::getSchemeId (Scheme scheme) noexcept
{
    const auto* info = infoFor (scheme);
    return info != nullptr ? info->id : "";
}

const char* SpectrogramColourMap::getSchemeLabel (Scheme scheme) noexcept
{
    const auto* info = infoFor (scheme);
    return info != nullptr ? info->label : "";
}

SpectrogramColourMap::Scheme SpectrogramColourMap::schemeFromId (const juce::String& id)
{
    // Trimmed and lowercased, so " Viridis_Pro " matches "viridis_pro"; an empty id matches
    // nothing.
    const auto wanted = id.trim().toLowerCase();

    for (int i = 0; i < numSchemes; ++i)
        if (wanted == schemes[i].id)
            return static_cast<Scheme> (i);

    // An unknown or empty id gives the default scheme rather than an error.
    return Scheme::IceFire;
}

juce::StringArray SpectrogramColourMap::getStopsForScheme (Scheme scheme)
{
    juce::StringArray stops;

    if (const auto* info = infoFor (scheme))
        for (const auto* stop : info->stops)
            stops.add (stop);
    else
        stops.addArray ({ "#FF000000", "#FFFFFFFF" });

    return stops;
}

void SpectrogramColourMap::fillLUT (Scheme scheme, Table& table)
{
    juce::Array<juce::Colour> stops;

    for (const auto& s : getStopsForScheme (scheme))
        stops.add (juce::Colour::fromString (s.substring (1)));

    const int n = stops.size();

    if (n < 2)
    {
        table.fill (juce::Colours::black);
        return;
    }

    for (int i = 0; i < tableSize; ++i)
    {
        // i * (N - 1) / 255 puts every stop exactly on an entry.
        const double e = (double) (i * (n - 1)) / (double) (tableSize - 1);
        // With six stops, entry 51 gives e = 1, exactly stop 1; at the last entry e = 5 is clamped
        // to k = 4 with t = 1, returning the final stop exactly.
        const int k = juce::jlimit (0, n - 2, (int) std::floor (e));
        const auto t = (float) juce::jlimit (0.0, 1.0, e - (double) k);
        table[(size_t) i] = stops[k].interpolatedWith (stops[k + 1], t);
    }
}

void SpectrogramColourMap::ensureCacheBuilt()
{
    // Builds every listed scheme's table in one pass; cache is never written afterwards.
    std::call_once (cacheOnce, []
    {
        for (int i = 0; i < numSchemes; ++i)
            fillLUT (static_cast<Scheme> (i), cache[(size_t) i]);
    });
}

void SpectrogramColourMap::buildLUT (Scheme scheme, Table& table)
{
    ensureCacheBuilt();

    // Copies the cached table; unknown schemes are built fresh into table.
    if (infoFor (scheme) != nullptr)
        table = cache[(size_t) static_cast<int> (scheme)];
    else
        fillLUT (scheme, table);
}

juce::Colour SpectrogramColourMap::lookup (Scheme scheme, int index)
{
    ensureCacheBuilt();
    // Out-of-range indices are clamped: −5 reads entry 0, and any index past the end reads the
    // last entry.
    const auto i = (size_t) juce::jlimit (0, tableSize - 1, index);

    if (infoFor (scheme) == nullptr)
    {
        // Built on every call, since only listed schemes are cached.
        Table fallback;
        fillLUT (scheme, fallback);
        return fallback[i];
    }

    return cache[(size_t) static_cast<int> (scheme)][i];
}

} // namespace orvale
