#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace orvale
{

/** A trace of many crossing anti-aliased lines, a faint wide halo under a
    bright narrow core, gathered first and coloured once. Blending one colour
    again and again leaves a pixel at 1 - (1 - a1)(1 - a2)..., whatever the
    order, so each layer only adds up its pixels' optical depth, -ln (1 - a):
    one add per covered pixel instead of a blend, and each segment's columns
    are walked once for both layers. compose() then writes every pixel of the
    area once, the halo under the core as if every halo had been blended
    before every core. Message thread; one figure at a time. */
class TraceDensity
{
public:
    struct Pen
    {
        juce::Colour colour; // its alpha is the pen's opacity
        float thickness = 1.0f;
    };

    /** Sizes the buffers for a figure of width x height pixels and sets the
        two pens; clears everything when the size or a pen changes. */
    void prepare (int width, int height, Pen halo, Pen core);

    /** Both layers of a polyline through n points, in the figure's pixels. */
    void addPolyline (const juce::Point<float>* points, std::size_t n);

    /** The pixels added to since the last clear (empty when none). */
    juce::Rectangle<int> getTouchedArea() const noexcept
    {
        return maxX < minX ? juce::Rectangle<int>() : juce::Rectangle<int> (minX, minY, maxX - minX + 1, maxY - minY + 1);
    }

    /** Writes the figure's pixels in area (premultiplied, over nothing) into
        image, an ARGB image of the figure's size; the rest is untouched. */
    void compose (juce::Image& image, juce::Rectangle<int> area) const;

    /** Empties the touched area for the next figure. */
    void clear();

    int getWidth() const noexcept { return width; }
    int getHeight() const noexcept { return height; }

private:
    /** Optical depth in 1/4096ths, saturating; a fully covered core pixel is
        opaque well before the limit. */
    using Depth = std::uint16_t;
    static constexpr int depthOne = 4096;

    int width = 0, height = 0;
    Pen halo, core;
    std::vector<Depth> haloDepth, coreDepth;
    // The depth of a pixel covered 0..255 by each pen.
    std::array<Depth, 256> haloStep {}, coreStep {};
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
};

} // namespace orvale
