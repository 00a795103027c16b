#include "ui/LineRaster.h"

#include <cmath>

namespace orvale
{
namespace
{
/** Length of the overlap of [a0, a1) and [b0, b1). */
float overlap (float a0, float a1, float b0, float b1) noexcept
{
    return std::max (0.0f, std::min (a1, b1) - std::max (a0, b0));
}
/** floor for values well inside int's range, without a call into libm on
    targets without a rounding instruction. */
int floorInt (float x) noexcept
{
    const int i = (int) x;
    return i - (x < (float) i ? 1 : 0);
}
/** Blends one span across the line, pixels m0..m1: the ends at their own
    coverage, the pixels between at `full`. */
template <typename Pixel, typename CoverageAt>
void blendSpan (Pixel* first, int stride, int m0, int m1, juce::PixelARGB colour, juce::PixelARGB full, CoverageAt coverageAt) noexcept
{
    auto blendAt = [&] (Pixel* p, int minor)
    {
        const int alpha = coverageAt (minor);

        if (alpha > 0)
        {
            auto src = colour;
            src.multiplyAlpha (alpha);
            p->blend (src);
        }
    };

    auto* bytes = reinterpret_cast<juce::uint8*> (first);
    blendAt (first, m0);

    if (m1 == m0)
        return;

    if (full.getAlpha() > 0)
        for (int minor = m0 + 1; minor < m1; ++minor)
            reinterpret_cast<Pixel*> (bytes + (std::ptrdiff_t) (minor - m0) * stride)->blend (full);

    blendAt (reinterpret_cast<Pixel*> (bytes + (std::ptrdiff_t) (m1 - m0) * stride), m1);
}
} // namespace

LineRaster::LineRaster (juce::Image& image)
    : pixels (image, juce::Image::BitmapData::readWrite)
{
    jassert (image.getFormat() == juce::Image::ARGB || image.getFormat() == juce::Image::RGB);
    opaque = image.getFormat() == juce::Image::RGB;
}

void LineRaster::drawPolyline (const juce::Point<float>* points, std::size_t n, juce::Colour colour, float thickness)
{
    for (std::size_t i = 1; i < n; ++i)
        drawLine (points[i - 1], points[i], colour, thickness);
}

void LineRaster::drawLine (juce::Point<float> a, juce::Point<float> b, juce::Colour colour, float thickness)
{
    if (! (std::isfinite (a.x) && std::isfinite (a.y) && std::isfinite (b.x) && std::isfinite (b.y) && std::isfinite (thickness)))
        return;

    const auto premultiplied = colour.getPixelARGB();

    // Walk the major axis one pixel at a time; across it, the line covers a
    // span of the thickness measured across the line, widened by the slope.
    const bool steep = std::abs (b.y - a.y) > std::abs (b.x - a.x);

    if (steep)
    {
        std::swap (a.x, a.y);
        std::swap (b.x, b.y);
    }

    if (a.x > b.x)
        std::swap (a, b);

    const float dx = b.x - a.x, dy = b.y - a.y;
    const float slope = dx > 0.0f ? dy / dx : 0.0f;
    const float half = 0.5f * std::max (thickness, 0.0f) * std::sqrt (1.0f + slope * slope);
    const int majorLimit = steep ? pixels.height : pixels.width;
    const int minorLimit = steep ? pixels.width : pixels.height;
    const int first = juce::jmax (0, floorInt (std::max (a.x - 0.5f, -1.0f)));
    const int last = juce::jmin (majorLimit - 1, floorInt (std::min (b.x + 0.5f, (float) majorLimit)));

    // Stepping one pixel along the major axis moves this far in memory, one
    // across it this far.
    const int majorStride = steep ? pixels.lineStride : pixels.pixelStride;
    const int minorStride = steep ? pixels.pixelStride : pixels.lineStride;
    const float from = dx > 0.0f ? a.x : a.x - 0.5f, to = dx > 0.0f ? b.x : a.x + 0.5f;

    for (int major = first; major <= last; ++major)
    {
        // The part of this column the segment spans; a point-like segment
        // still leaves a dot of its thickness.
        const float along = overlap ((float) major, (float) major + 1.0f, from, to);

        if (along <= 0.0f)
            continue;

        const float centre = a.y + slope * (juce::jlimit (a.x, b.x, (float) major + 0.5f) - a.x);
        const float lo = centre - half, hi = centre + half;
        const int m0 = juce::jmax (0, floorInt (std::max (lo, -1.0f)));
        const int m1 = juce::jmin (minorLimit - 1, floorInt (std::min (hi, (float) minorLimit)));

        if (m1 < m0)
            continue;

        auto* row = pixels.data + (std::ptrdiff_t) major * majorStride + (std::ptrdiff_t) m0 * minorStride;

        // Only the span's two end pixels are partly covered across the line;
        // those between take the column's full coverage, worked out once (a
        // noisy X/Y trace blends a million pixels a frame).
        auto coverageAt = [&] (int minor)
        {
            const float coverage = along * (std::min ((float) minor + 1.0f, hi) - std::max ((float) minor, lo));
            return std::min (255, (int) (coverage * 255.0f + 0.5f));
        };

        auto full = premultiplied;
        full.multiplyAlpha (std::min (255, (int) (along * 255.0f + 0.5f)));

        if (opaque)
            blendSpan (reinterpret_cast<juce::PixelRGB*> (row), minorStride, m0, m1, premultiplied, full, coverageAt);
        else
            blendSpan (reinterpret_cast<juce::PixelARGB*> (row), minorStride, m0, m1, premultiplied, full, coverageAt);

        const int x0 = steep ? m0 : major, x1 = steep ? m1 : major;
        const int y0 = steep ? major : m0, y1 = steep ? major : m1;
        minX = std::min (minX, x0);
        maxX = std::max (maxX, x1);
        minY = std::min (minY, y0);
        maxY = std::max (maxY, y1);
    }
}

} // namespace orvale
