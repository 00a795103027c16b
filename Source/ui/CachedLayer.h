#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace orvale
{

/** A part of a view's paint that changes only with its size, the theme or a
    mode (card backgrounds, shadows, gradients, grids), kept as an image at
    the context's physical pixel scale and redrawn only when its key, area or
    scale changes. Message thread only. */
class CachedLayer
{
public:
    /** Draws the layer into g over area, rendering it first with render
        (which paints in the view's own coordinates) when needed. */
    void draw (juce::Graphics& g, juce::Rectangle<int> area, std::uint64_t key,
               const std::function<void (juce::Graphics&)>& render);

    /** For a layer that covers its whole area: rendered over base into an
        opaque image, which is copied rather than blended (at full size the
        blend alone would cost a tenth of a frame). */
    void setOpaqueBase (juce::Colour base) noexcept
    {
        if (! opaque || base != opaqueBase)
            valid = false;

        opaque = true;
        opaqueBase = base;
    }

    /** Forces the next draw to render again. */
    void invalidate() noexcept { valid = false; }

    /** How many times the layer was rendered (for tests and benchmarks). */
    int getRenderCount() const noexcept { return renders; }

private:
    juce::Image image;
    juce::Rectangle<int> cachedArea;
    float cachedScale = 0.0f;
    std::uint64_t cachedKey = 0;
    bool valid = false;
    bool opaque = false;
    juce::Colour opaqueBase;
    int renders = 0;
};

} // namespace orvale
