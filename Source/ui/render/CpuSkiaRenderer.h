#pragma once

#include "ui/render/IRenderer.h"
#include "ui/render/LayerCache.h"

namespace orvale::render
{

/** The CPU back end: the framework's components draw the pixels; this keeps
    the layer cache's bookkeeping (which layers a frame would redraw) and the
    frame statistics. */
class CpuSkiaRenderer : public IRenderer
{
public:
    bool initialise (void* nativeHandle, int width, int height, float scale) override;
    void resize (int width, int height, float scale) override;
    void beginFrame() override;
    void render (const RenderScene& scene) override;
    void endFrameAndPresent() override;
    RenderStats getStats() const override { return stats.getStats(); }
    const char* backendName() const override { return "CpuSkia"; }

private:
    LayerCache cache;
    RenderStatsCollector stats;
    int width = 1, height = 1;
    float scale = 1.0f;
    bool initialised = false;
    std::uint32_t drawCalls = 0, cacheHits = 0, cacheMisses = 0;
};

} // namespace orvale::render
