#include "ui/LineRaster.h"

#include "ui/LineWalk.h"

#include <cmath>

namespace orvale
{
namespace
{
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
    if (! std::isfinite (thickness))
        return;

    const auto premultiplied = colour.getPixelARGB();

    // Across the major axis the line covers a span of the thickness measured
    // across the line, widened by the slope.
    linewalk::walk (a, b, pixels.width, pixels.height, [&] (const linewalk::Column& column, bool steep)
    {
        const int minorLimit = steep ? pixels.width : pixels.height;
        const auto span = linewalk::spanOf (column, thickness, minorLimit);

        if (span.m1 < span.m0)
            return;

        // Stepping one pixel along the major axis moves this far in memory,
        // one across it this far.
        const int majorStride = steep ? pixels.lineStride : pixels.pixelStride;
        const int minorStride = steep ? pixels.pixelStride : pixels.lineStride;
        auto* row = pixels.data + (std::ptrdiff_t) column.major * majorStride + (std::ptrdiff_t) span.m0 * minorStride;

        // Only the span's two end pixels are partly covered across the line;
        // those between take the column's full coverage, worked out once (a
        // noisy X/Y trace blends a million pixels a frame).
        auto coverageAt = [&] (int minor) { return span.coverageAt (minor, column.along); };
        auto full = premultiplied;
        full.multiplyAlpha (std::min (255, (int) (column.along * 255.0f + 0.5f)));

        if (opaque)
            blendSpan (reinterpret_cast<juce::PixelRGB*> (row), minorStride, span.m0, span.m1, premultiplied, full, coverageAt);
        else
            blendSpan (reinterpret_cast<juce::PixelARGB*> (row), minorStride, span.m0, span.m1, premultiplied, full, coverageAt);

        const int x0 = steep ? span.m0 : column.major, x1 = steep ? span.m1 : column.major;
        const int y0 = steep ? column.major : span.m0, y1 = steep ? column.major : span.m1;
        minX = std::min (minX, x0);
        maxX = std::max (maxX, x1);
        minY = std::min (minY, y0);
        maxY = std::max (maxY, y1);
    });
}

} // namespace orvale
