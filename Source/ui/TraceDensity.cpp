/*
 * Accumulates a trace's halo and core as per-pixel optical depths, then turns them into
 * premultiplied ARGB in one pass. prepare() must come first: it sizes both depth buffers and
 * builds each pen's table from coverage to depth. addPolyline() adds into both buffers and widens
 * a box of touched pixels. compose() reads the depths through a shared transmittance table, and
 * clear() zeroes only that box.
 */
#include "ui/TraceDensity.h"

#include "ui/LineWalk.h"

#include <cmath>

namespace orvale
{
namespace
{
/** 255 times the light a depth lets through, for every depth. */
const std::array<std::uint8_t, 65536>& transmittance()
{
    static const auto table = []
    {
        // Depth 0 passes everything (255); depth 4096, one full unit, gives 255/e, rounded to 94;
        // depth 65535 rounds to 0.
        std::array<std::uint8_t, 65536> t {};

        for (std::size_t d = 0; d < t.size(); ++d)
            t[d] = (std::uint8_t) std::lround (255.0 * std::exp (-(double) d / 4096.0));

        return t;
    }();
    return table;
}

template <typename Depth>
void fillSteps (std::array<Depth, 256>& steps, float opacity, int one)
{
    const double a = juce::jlimit (0.0, 1.0, (double) opacity);

    for (std::size_t c = 0; c < steps.size(); ++c)
    {
        const double passed = 1.0 - a * (double) c / 255.0;
        // With opacity 0.5 at full coverage, passed is 0.5 and the depth is ln 2 times 4096,
        // stored as 2839, which the table maps back to 128, an opacity of 127. An opaque pen at
        // full coverage passes nothing, so its depth is pinned to 65535 instead of taking the log
        // of zero.
        const double depth = passed <= 0.0 ? 65535.0 : -std::log (passed) * one;
        steps[c] = (Depth) std::min (65535.0, std::round (depth));
    }
}

// Sums in int and clamps, so a heavily crossed pixel stays opaque instead of wrapping back to
// transparent.
template <typename Depth>
void addDepth (Depth* p, Depth step) noexcept
{
    *p = (Depth) std::min (65535, (int) *p + (int) step);
}
} // namespace

void TraceDensity::prepare (int newWidth, int newHeight, Pen newHalo, Pen newCore)
{
    newWidth = std::max (0, newWidth);
    newHeight = std::max (0, newHeight);
    const bool same = newWidth == width && newHeight == height && newHalo.colour == halo.colour && newHalo.thickness == halo.thickness
                      && newCore.colour == core.colour && newCore.thickness == core.thickness;

    // Unchanged size and pens keep the depths and the touched box, so prepare() can run before
    // every figure without erasing it.
    if (same)
        return;

    width = newWidth;
    height = newHeight;
    halo = newHalo;
    core = newCore;
    haloDepth.assign ((std::size_t) width * (std::size_t) height, 0);
    coreDepth.assign ((std::size_t) width * (std::size_t) height, 0);
    fillSteps (haloStep, halo.colour.getFloatAlpha(), depthOne);
    fillSteps (coreStep, core.colour.getFloatAlpha(), depthOne);
    // Marks an empty box: any added pixel lowers the minima and raises the maxima.
    minX = minY = 1 << 30;
    maxX = maxY = -1;
}

void TraceDensity::addPolyline (const juce::Point<float>* points, std::size_t n)
{
    if (width == 0 || height == 0 || ! std::isfinite (halo.thickness) || ! std::isfinite (core.thickness))
        return;

    auto addSpan = [this] (std::vector<Depth>& depth, const std::array<Depth, 256>& steps, const linewalk::Column& column, const linewalk::Span& span,
                           bool steep)
    {
        // In a steep walk major steps whole rows and minor steps single pixels; otherwise major is
        // the column and each minor step moves one row.
        const int majorStride = steep ? width : 1;
        const int minorStride = steep ? 1 : width;
        auto* p = depth.data() + (std::ptrdiff_t) column.major * majorStride + (std::ptrdiff_t) span.m0 * minorStride;

        // The end pixels use their own coverage; the pixels between share one step taken from
        // column.along, e.g. along 0.5 gives index 128.
        addDepth (p, steps[(std::size_t) span.coverageAt (span.m0, column.along)]);

        if (span.m1 == span.m0)
            return;

        const auto full = steps[(std::size_t) std::min (255, (int) (column.along * 255.0f + 0.5f))];

        for (int minor = span.m0 + 1; minor < span.m1; ++minor)
            addDepth (p + (std::ptrdiff_t) (minor - span.m0) * minorStride, full);

        addDepth (p + (std::ptrdiff_t) (span.m1 - span.m0) * minorStride, steps[(std::size_t) span.coverageAt (span.m1, column.along)]);
    };

    for (std::size_t i = 1; i < n; ++i)
    {
        linewalk::walk (points[i - 1], points[i], width, height, [&] (const linewalk::Column& column, bool steep)
        {
            const int minorLimit = steep ? width : height;
            const auto outer = linewalk::spanOf (column, halo.thickness, minorLimit);
            const auto inner = linewalk::spanOf (column, core.thickness, minorLimit);

            if (outer.m1 >= outer.m0)
                addSpan (haloDepth, haloStep, column, outer, steep);

            if (inner.m1 >= inner.m0)
                addSpan (coreDepth, coreStep, column, inner, steep);

            // An empty span (m1 below m0) drops out through the sentinels; if both spans are empty
            // the column touched nothing.
            const int m0 = std::min (outer.m1 >= outer.m0 ? outer.m0 : 1 << 30, inner.m1 >= inner.m0 ? inner.m0 : 1 << 30);
            const int m1 = std::max (outer.m1 >= outer.m0 ? outer.m1 : -1, inner.m1 >= inner.m0 ? inner.m1 : -1);

            if (m1 < m0)
                return;

            const int x0 = steep ? m0 : column.major, x1 = steep ? m1 : column.major;
            const int y0 = steep ? column.major : m0, y1 = steep ? column.major : m1;
            minX = std::min (minX, x0);
            maxX = std::max (maxX, x1);
            minY = std::min (minY, y0);
            maxY = std::max (maxY, y1);
        });
    }
}

void TraceDensity::compose (juce::Image& image, juce::Rectangle<int> area) const
{
    jassert (image.getFormat() == juce::Image::ARGB && image.getWidth() == width && image.getHeight() == height);
    // Clipping to both the figure and the image keeps row offsets within the depth buffers when
    // the debug assertion is compiled out.
    area = area.getIntersection ({ width, height }).getIntersection (image.getBounds());

    if (area.isEmpty() || image.getFormat() != juce::Image::ARGB)
        return;

    const auto& passed = transmittance();
    const juce::Image::BitmapData pixels (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(), juce::Image::BitmapData::writeOnly);
    const int hr = halo.colour.getRed(), hg = halo.colour.getGreen(), hb = halo.colour.getBlue();
    const int cr = core.colour.getRed(), cg = core.colour.getGreen(), cb = core.colour.getBlue();

    for (int y = 0; y < area.getHeight(); ++y)
    {
        const auto offset = (std::size_t) (area.getY() + y) * (std::size_t) width + (std::size_t) area.getX();
        const auto* h = haloDepth.data() + offset;
        const auto* c = coreDepth.data() + offset;
        auto* out = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));

        for (int x = 0; x < area.getWidth(); ++x)
        {
            // An untouched pixel is still written, as transparent, replacing whatever the image
            // held there.
            if ((h[x] | c[x]) == 0)
            {
                out[x].setARGB (0, 0, 0, 0);
                continue;
            }

            // Opacity of each layer, 0..255; the core over the halo.
            const int oh = 255 - passed[h[x]], oc = 255 - passed[c[x]];
            const int under = 255 - oc;
            // Example: oc 0 and oh 128 give alpha 128, and a halo channel of 200 becomes
            // (200*128+127)/255 = 100. With oc 255 the halo is hidden and each channel equals the
            // core's.
            const int alpha = oc + (oh * under + 127) / 255;
            auto channel = [&] (int haloValue, int coreValue)
            {
                return (std::uint8_t) std::min (alpha, (coreValue * oc + (haloValue * oh + 127) / 255 * under + 127) / 255);
            };
            out[x].setARGB ((std::uint8_t) alpha, channel (hr, cr), channel (hg, cg), channel (hb, cb));
        }
    }
}

void TraceDensity::clear()
{
    // Pixels outside the touched box were never added to, so they are already zero.
    const auto area = getTouchedArea().getIntersection ({ width, height });

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        const auto offset = (std::size_t) y * (std::size_t) width + (std::size_t) area.getX();
        std::fill_n (haloDepth.data() + offset, area.getWidth(), Depth {});
        std::fill_n (coreDepth.data() + offset, area.getWidth(), Depth {});
    }

    minX = minY = 1 << 30;
    maxX = maxY = -1;
}

} // namespace orvale
