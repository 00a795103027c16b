#pragma once

#include "ui/render/IRenderer.h"

namespace orvale::render
{

/** The GPU back end's place: there is no GPU renderer in this build, so it
    never initialises and the factory falls back to the CPU back end. */
class GpuSkiaRendererMetal : public IRenderer
{
public:
    bool initialise (void*, int, int, float) override { return false; }
    void resize (int, int, float) override {}
    void beginFrame() override {}
    void render (const RenderScene&) override {}
    void endFrameAndPresent() override {}
    RenderStats getStats() const override { return stats; }
    const char* backendName() const override { return "GpuMetal"; }

private:
    RenderStats stats;
};

} // namespace orvale::render
