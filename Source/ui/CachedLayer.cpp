/*
 * Keeps a rendered layer as an image at the context's physical pixel scale and blits it. The layer
 * is rendered again only when the key, area or scale has changed, or after invalidate or a new
 * opaque base.
 */
#include "CachedLayer.h"

#include <cmath>

namespace orvale
{

void CachedLayer::draw (juce::Graphics& g, juce::Rectangle<int> area, std::uint64_t key,
                        const std::function<void (juce::Graphics&)>& render)
{
    if (area.isEmpty())
        return;

    // The floor of 0.25 keeps w and h from collapsing toward zero at a degenerate scale.
    const float scale = std::max (0.25f, g.getInternalContext().getPhysicalPixelScaleFactor());

    // Scale is compared with a tolerance, so float noise in the context's factor does not force a
    // new render.
    if (! valid || key != cachedKey || area != cachedArea || std::abs (scale - cachedScale) > 1.0e-4f)
    {
        const int w = std::max (1, juce::roundToInt ((float) area.getWidth() * scale));
        const int h = std::max (1, juce::roundToInt ((float) area.getHeight() * scale));

        const auto format = opaque ? juce::Image::RGB : juce::Image::ARGB;

        if (! image.isValid() || image.getWidth() != w || image.getHeight() != h || image.getFormat() != format)
            image = juce::Image (format, w, h, true);
        else
            image.clear (image.getBounds());

        juce::Graphics layer (image);

        if (opaque)
            layer.fillAll (opaqueBase.withAlpha (1.0f));

        // Translate, then scale: area's top-left lands at the image origin, and at scale 2 a 100
        // by 50 area fills a 200 by 100 image.
        layer.addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()).scaled (scale));
        render (layer);

        cachedArea = area;
        cachedScale = scale;
        cachedKey = key;
        valid = true;
        ++renders;
    }

    // At scale 1 the image is copied as it is; otherwise it is drawn through 1/scale, so it covers
    // area in logical units.
    if (scale == 1.0f)
        g.drawImageAt (image, area.getX(), area.getY());
    else
        g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale).translated ((float) area.getX(), (float) area.getY()));
}

} // namespace orvale
