/*
 * Tests SpectrogramColourMap, which turns an index from 0 to 255 into a colour by interpolating a
 * scheme's colour stops into a 256-entry table. The tests check that the table's ends are the
 * first and last stops and that stops land on evenly spaced entries. They also check that scheme
 * ids round-trip and unrecognised text gives IceFire, that lookup clamps its index and treats an
 * unknown scheme as black to white, and that simultaneous first use from many threads gives the
 * same colour as a directly filled table.
 */
#include "spectral/SpectrogramColourMap.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using orvale::SpectrogramColourMap;
using Scheme = SpectrogramColourMap::Scheme;

TEST (SpectrogramColourMap, EndsAreTheFirstAndLastStops)
{
    for (int i = 0; i < SpectrogramColourMap::numSchemes; ++i)
    {
        const auto scheme = static_cast<Scheme> (i);
        const auto stops = SpectrogramColourMap::getStopsForScheme (scheme);
        SpectrogramColourMap::Table table;
        SpectrogramColourMap::buildLUT (scheme, table);
        // Stops are strings with a leading '#', which substring(1) removes before parsing.
        EXPECT_EQ (table[0], juce::Colour::fromString (stops[0].substring (1))) << SpectrogramColourMap::getSchemeId (scheme);
        EXPECT_EQ (table[255], juce::Colour::fromString (stops[stops.size() - 1].substring (1))) << SpectrogramColourMap::getSchemeId (scheme);
    }

    EXPECT_EQ (SpectrogramColourMap::lookup (Scheme::NeonHeat, 0), juce::Colour (0xff050012));
    EXPECT_EQ (SpectrogramColourMap::lookup (Scheme::NeonHeat, 255), juce::Colour (0xfffff1b8));
}

TEST (SpectrogramColourMap, StopsAreEvenlySpaced)
{
    // Six stops: entry 51 is exactly the second.
    EXPECT_EQ (SpectrogramColourMap::lookup (Scheme::DeepBlueGold, 51), juce::Colour (0xff0b2c5a));
    // Entry 102 is compared with an exact stop colour, so the spacing must put a stop there too.
    EXPECT_EQ (SpectrogramColourMap::lookup (Scheme::ViridisPro, 102), juce::Colour (0xff2a788e));
    // Between stops the channels are interpolated.
    const auto mid = SpectrogramColourMap::lookup (Scheme::DeepBlueGold, 25);
    // Entry 25 lies between two stops, so its blue channel must fall strictly between 0x2a and
    // 0x5a.
    EXPECT_GT (mid.getBlue(), 0x2a);
    EXPECT_LT (mid.getBlue(), 0x5a);
}

TEST (SpectrogramColourMap, IdsAndLabels)
{
    struct Case { const char* text; Scheme scheme; };

    // Parsing trims spaces and ignores case, and empty or unrecognised text gives IceFire.
    for (auto c : { Case { "  Magma_Glow ", Scheme::MagmaGlow }, Case { "NEON_HEAT", Scheme::NeonHeat },
                    Case { "", Scheme::IceFire }, Case { "rainbow", Scheme::IceFire }, Case { "deep_blue_gold", Scheme::DeepBlueGold } })
        EXPECT_EQ (SpectrogramColourMap::schemeFromId (c.text), c.scheme) << c.text;

    EXPECT_STREQ (SpectrogramColourMap::getSchemeId (Scheme::IceFire), "ice_fire");
    EXPECT_STREQ (SpectrogramColourMap::getSchemeLabel (Scheme::IceFire), "Fire > Ice (Default)");
    EXPECT_STREQ (SpectrogramColourMap::getSchemeLabel (Scheme::DeepBlueGold), "Deep Blue > Gold");

    // Every scheme's id parses back to the same scheme.
    for (int i = 0; i < SpectrogramColourMap::numSchemes; ++i)
        EXPECT_EQ (SpectrogramColourMap::schemeFromId (SpectrogramColourMap::getSchemeId (static_cast<Scheme> (i))), static_cast<Scheme> (i));
}

TEST (SpectrogramColourMap, LookupClampsAndUnknownSchemeIsGreyscale)
{
    // -5 clamps to entry 0 and 300 to entry 255.
    EXPECT_EQ (SpectrogramColourMap::lookup (Scheme::TurboSpectral, -5), SpectrogramColourMap::lookup (Scheme::TurboSpectral, 0));
    EXPECT_EQ (SpectrogramColourMap::lookup (Scheme::TurboSpectral, 300), SpectrogramColourMap::lookup (Scheme::TurboSpectral, 255));

    // 42 lies outside the enumeration's values.
    const auto unknown = static_cast<Scheme> (42);
    EXPECT_EQ (SpectrogramColourMap::getStopsForScheme (unknown), juce::StringArray ({ "#FF000000", "#FFFFFFFF" }));
    EXPECT_EQ (SpectrogramColourMap::lookup (unknown, 0), juce::Colour (0xff000000));
    EXPECT_EQ (SpectrogramColourMap::lookup (unknown, 255), juce::Colour (0xffffffff));
}

TEST (SpectrogramColourMap, ConcurrentFirstUseBuildsOneConsistentCache)
{
    std::vector<std::thread> threads;
    std::vector<juce::Colour> seen (8);

    // Eight threads make their first lookup together; each must see the same colour as a table
    // filled directly with fillLUT.
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back ([t, &seen] { seen[t] = SpectrogramColourMap::lookup (Scheme::InfernoClassic, 128); });

    for (auto& th : threads)
        th.join();

    SpectrogramColourMap::Table reference;
    SpectrogramColourMap::fillLUT (Scheme::InfernoClassic, reference);

    for (const auto& c : seen)
        EXPECT_EQ (c, reference[128]);
}
