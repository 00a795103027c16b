#pragma once

#include <array>
#include <cstdint>

namespace orvale
{

/** The rack's modules. The numbers are stored (session documents, the
    preferences' module mask, the top bar's ids) and never change. */
enum class ModuleId : std::uint8_t
{
    Stereo = 0,
    Oscilloscope = 1,
    Spectrum = 2,
    Waveform = 3,
    Spectrograph = 4,
    Meters = 5,
    Graph = 6
};

/** Everything the rack knows about a module that is not its component: its
    names, where it sits and what it can do. One table, so adding a module or
    asking about one never needs a switch. Any thread. */
struct ModuleRegistry
{
    enum class Placement : std::uint8_t
    {
        Grid,      // a tile in the centre grid
        LeftDock,  // the meters side panel
        RightDock  // the spectrograph column
    };

    struct Entry
    {
        ModuleId id;
        const char* title;
        /** The top bar's tab; shorter where the title would not fit. */
        const char* tabLabel;
        const char* analyticsName;
        Placement placement;
        bool canExpand;
        /** What the module shows, for its tab's tooltip. */
        const char* description;
    };

    static constexpr int count = 7;

    /** Indexed by the module's number. */
    static constexpr std::array<Entry, count> entries { {
        { ModuleId::Stereo, "Stereo", "Stereo", "stereo", Placement::Grid, true,
          "Stereo image: goniometer, phase correlation and width. Click to show or hide" },
        { ModuleId::Oscilloscope, "Oscilloscope", "Oscilloscope", "oscilloscope", Placement::Grid, true,
          "The waveform of the last few milliseconds. Click to show or hide" },
        { ModuleId::Spectrum, "Spectrum", "Spectrum", "spectrum", Placement::Grid, true,
          "Level by frequency, 20 Hz to 20 kHz. Click to show or hide" },
        { ModuleId::Waveform, "Waveform", "Waveform", "waveform", Placement::Grid, true,
          "The last seconds of audio as a scrolling waveform. Click to show or hide" },
        { ModuleId::Spectrograph, "Spectrograph", "Spectro", "spectrograph", Placement::RightDock, false,
          "Spectrograph: frequency over time, level as colour. Click to show or hide" },
        { ModuleId::Meters, "Meters", "Meters", "meters", Placement::LeftDock, false,
          "Loudness and peak meters. Click to fold the panel to a rail of the main figures, or to open it" },
        { ModuleId::Graph, "Graph", "Graph", "graph", Placement::Grid, true,
          "Loudness history: momentary, short-term and integrated loudness over time. Click to show or hide" },
    } };

    /** The top bar's tabs, left to right. */
    static constexpr std::array<ModuleId, count> tabOrder { ModuleId::Meters, ModuleId::Stereo, ModuleId::Oscilloscope, ModuleId::Spectrum,
                                                            ModuleId::Waveform, ModuleId::Graph, ModuleId::Spectrograph };

    /** The grid's modules in their first-run order. */
    static constexpr std::array<ModuleId, 5> gridModules { ModuleId::Stereo, ModuleId::Oscilloscope, ModuleId::Spectrum, ModuleId::Waveform,
                                                           ModuleId::Graph };

    /** The modules whose on/off state the module mask stores (the meters
        panel keeps its own open state). */
    static constexpr std::array<ModuleId, 6> maskedModules { ModuleId::Stereo, ModuleId::Oscilloscope, ModuleId::Spectrum, ModuleId::Waveform,
                                                             ModuleId::Graph, ModuleId::Spectrograph };

    static constexpr bool isValid (int number) noexcept { return number >= 0 && number < count; }
    /** A number from outside that is no module reads as the stereo module,
        so a bad id can never index past the table. */
    static constexpr const Entry& entry (ModuleId id) noexcept { return entries[isValid ((int) id) ? (std::size_t) id : 0]; }
    static constexpr bool isGrid (ModuleId id) noexcept { return isValid ((int) id) && entry (id).placement == Placement::Grid; }
    /** No bit for a number that is no module. */
    static constexpr std::uint8_t bitOf (ModuleId id) noexcept { return isValid ((int) id) ? (std::uint8_t) (1u << (unsigned) id) : 0; }

    /** The mask bits a session may set: every module but the meters panel. */
    static constexpr std::uint8_t storedMaskBits()
    {
        std::uint8_t bits = 0;

        for (auto id : maskedModules)
            bits = (std::uint8_t) (bits | bitOf (id));

        return bits;
    }
};

static_assert (ModuleRegistry::storedMaskBits() == 0x5F);
static_assert ([]
               {
                   for (int i = 0; i < ModuleRegistry::count; ++i)
                       if ((int) ModuleRegistry::entries[(std::size_t) i].id != i)
                           return false;

                   return true;
               }(),
               "the registry is indexed by the module's number");

} // namespace orvale
