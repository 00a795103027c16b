#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace orvale
{

/** The spectrogram's ten colour schemes: ids, labels, colour stops and their
    256-entry lookup tables, built once per process. Any thread. */
struct SpectrogramColourMap
{
    enum class Scheme : int
    {
        DeepBlueGold = 0,
        InfernoClassic,
        MagmaGlow,
        PlasmaEnergy,
        ViridisPro,
        CividisWarm,
        IceFire,
        AuroraBorealis,
        TurboSpectral,
        NeonHeat
    };

    static constexpr int numSchemes = 10;
    static constexpr int tableSize = 256;
    using Table = std::array<juce::Colour, tableSize>;

    static const char* getSchemeId (Scheme scheme) noexcept;
    static const char* getSchemeLabel (Scheme scheme) noexcept;

    /** Trimmed, case-insensitive; an unknown id gives IceFire. */
    static Scheme schemeFromId (const juce::String& id);

    static juce::StringArray getStopsForScheme (Scheme scheme);

    /** Computes a scheme's table from its stops. */
    static void fillLUT (Scheme scheme, Table& table);

    /** Builds the ten cached tables exactly once per process. */
    static void ensureCacheBuilt();

    /** Copies a scheme's cached table. */
    static void buildLUT (Scheme scheme, Table& table);

    /** One cached entry; the index is clamped to 0..255. */
    static juce::Colour lookup (Scheme scheme, int index);
};

} // namespace orvale
