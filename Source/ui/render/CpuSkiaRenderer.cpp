/*
 * Tracks which of a scene's six layers a CPU frame would redraw, without drawing pixels itself.
 * render walks the layers in LayerId order, builds a LayerCacheKey for each layer that has area,
 * and counts a hit or a miss against the LayerCache. Misses also count as draw calls and refresh
 * the entry. beginFrame resets the counters, and endFrameAndPresent hands them to the statistics
 * collector. A resize clears every cache entry.
 */
#include "ui/render/CpuSkiaRenderer.h"

#include <cmath>

namespace orvale::render
{

bool CpuSkiaRenderer::initialise (void*, int w, int h, float s)
{
    // The native handle is ignored and initialisation cannot fail, so the renderer is usable as
    // soon as this returns true.
    resize (w, h, s);
    initialised = true;
    return true;
}

void CpuSkiaRenderer::resize (int w, int h, float s)
{
    // Sizes below 2 (zero and negatives included) become 1, and scales below 0.25 become 0.25.
    // Clearing every entry makes the next frame miss on every layer that applies.
    width = w < 2 ? 1 : w;
    height = h < 2 ? 1 : h;
    scale = s < 0.25f ? 0.25f : s;
    cache.invalidateAll();
}

void CpuSkiaRenderer::beginFrame()
{
    stats.beginFrame();
    drawCalls = cacheHits = cacheMisses = 0;
}

void CpuSkiaRenderer::render (const RenderScene& scene)
{
    if (! initialised)
        return;

    // The scale is keyed in whole percent and never goes below 50: 1.25 gives 125, and 0.3 gives
    // 50.
    const int scalePercent = std::max (50, (int) std::lround (scene.scale * 100.0f));
    const bool sceneHasArea = scene.bounds.getWidth() > 0 && scene.bounds.getHeight() > 0;

    for (int i = 0; i < (int) LayerId::Count; ++i)
    {
        const auto id = (LayerId) i;
        // Base, Layout and Overlay use the scene's bounds. Base and Overlay change whenever the
        // scene's sequence changes, and Layout only when its layout version does.
        juce::Rectangle<int> area = scene.bounds;
        std::uint64_t content = scene.sequence;
        bool applies = sceneHasArea;

        auto module = [&] (const LayerState& s)
        {
            area = s.bounds;
            content = s.contentVersion;
            // A module layer is skipped when its tile is hidden or has no area, whatever the
            // scene's bounds are.
            applies = s.visible && s.bounds.getWidth() > 0 && s.bounds.getHeight() > 0;
        };

        switch (id)
        {
            case LayerId::Layout: content = scene.layoutVersion; break;
            case LayerId::Spectrum: module (scene.spectrum); break;
            case LayerId::Waveform: module (scene.waveform); break;
            case LayerId::Spectrogram: module (scene.spectrogram); break;
            case LayerId::Base:
            case LayerId::Overlay:
            case LayerId::Count: break;
        }

        if (! applies)
            continue;

        const LayerCacheKey key { area.getWidth(), area.getHeight(), scalePercent, scene.themeVersion, scene.layoutVersion, content };

        // An invalidation flag forces a miss even when the key matches. LayerInvalidation's
        // defaults set every flag, so a default scene misses on every layer.
        if (! scene.invalidation.isSet (id) && cache.hasValidEntry (id, key))
        {
            ++cacheHits;
        }
        else
        {
            ++cacheMisses;
            ++drawCalls;
            cache.markValid (id, key);
        }
    }
}

void CpuSkiaRenderer::endFrameAndPresent()
{
    stats.endFrame (drawCalls, cacheHits, cacheMisses, false);
}

} // namespace orvale::render
