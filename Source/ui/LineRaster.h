#pragma once

#include <juce_graphics/juce_graphics.h>

namespace orvale
{

/** Anti-aliased lines of one to a few pixels drawn straight into an ARGB
    image's pixels. A figure of a thousand long, self-crossing segments (an
    X/Y trace of noisy stereo) costs the software renderer a sort of hundreds
    of edges per scanline when stroked as a path; drawn here it costs a few
    blends per pixel of its length. Message thread; one raster per image at a
    time. */
class LineRaster
{
public:
    /** Draws into image (ARGB, premultiplied, or RGB), which must outlive
        this. */
    explicit LineRaster (juce::Image& image);

    /** A polyline through n points, in the image's pixels. */
    void drawPolyline (const juce::Point<float>* points, std::size_t n, juce::Colour colour, float thickness);
    void drawLine (juce::Point<float> a, juce::Point<float> b, juce::Colour colour, float thickness);

    /** The pixels drawn so far (empty when none). */
    juce::Rectangle<int> getTouchedArea() const noexcept
    {
        return maxX < minX ? juce::Rectangle<int>() : juce::Rectangle<int> (minX, minY, maxX - minX + 1, maxY - minY + 1);
    }

private:
    juce::Image::BitmapData pixels;
    bool opaque = false;
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
};

} // namespace orvale
