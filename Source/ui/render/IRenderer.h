#pragma once

#include "ui/render/RenderScene.h"
#include "ui/render/RenderStatsCollector.h"

#include <cstdint>

namespace orvale::render
{

/** How the render host wants its back end: on or off, which one (0 CPU, 1
    GPU, 2 automatic), whether a failed GPU falls back to the CPU, and the
    frame rate. */
struct RendererConfig
{
    bool enabled = false;
    std::uint8_t backend = 2;
    bool allowFallback = true;
    int targetFps = 60;
};

/** A render back end: works through a scene's layers each frame and keeps
    frame statistics. Message thread. */
class IRenderer
{
public:
    virtual ~IRenderer() = default;
    virtual bool initialise (void* nativeHandle, int width, int height, float scale) = 0;
    virtual void resize (int width, int height, float scale) = 0;
    virtual void beginFrame() = 0;
    virtual void render (const RenderScene& scene) = 0;
    virtual void endFrameAndPresent() = 0;
    virtual RenderStats getStats() const = 0;
    virtual const char* backendName() const = 0;
};

} // namespace orvale::render
