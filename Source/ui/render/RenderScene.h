#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace orvale::render
{

/** The render host's six cached layers. */
enum class LayerId : std::uint8_t
{
    Base = 0,
    Layout = 1,
    Spectrum = 2,
    Waveform = 3,
    Spectrogram = 4,
    Overlay = 5,
    Count = 6
};

/** One module's layer: its tile's bounds within the tile's parent, how often
    its content changed, and whether the tile shows. */
struct LayerState
{
    juce::Rectangle<int> bounds;
    std::uint64_t contentVersion = 0;
    bool visible = false;
};

/** Layers to draw again whatever the cache holds, in LayerId order. */
struct LayerInvalidation
{
    bool base = true, layout = true, spectrum = true, waveform = true, spectrogram = true, overlay = true;

    static LayerInvalidation none() noexcept { return { false, false, false, false, false, false }; }
    bool isSet (LayerId id) const noexcept;
};

/** What the rack looks like now, as the render host is told. */
struct RenderScene
{
    juce::Rectangle<int> bounds;
    float scale = 1.0f;
    std::uint64_t sequence = 0;
    std::uint64_t themeVersion = 0, layoutVersion = 0;
    bool hostPlaying = false;
    LayerInvalidation invalidation;
    LayerState spectrum, waveform, spectrogram;
};

inline bool LayerInvalidation::isSet (LayerId id) const noexcept
{
    switch (id)
    {
        case LayerId::Base: return base;
        case LayerId::Layout: return layout;
        case LayerId::Spectrum: return spectrum;
        case LayerId::Waveform: return waveform;
        case LayerId::Spectrogram: return spectrogram;
        case LayerId::Overlay: return overlay;
        case LayerId::Count: break;
    }

    return false;
}

} // namespace orvale::render
