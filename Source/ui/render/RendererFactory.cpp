/*
 * Turns a RendererConfig into a back end. Backend 0 builds the CPU renderer. Backends 1 and 2 try
 * the GPU one, whose initialise returns false, and then use the CPU renderer if fallback is
 * allowed. Every failure comes back as a null renderer with a message, which the host shows in its
 * label.
 */
#include "ui/render/RendererFactory.h"

#include "ui/render/CpuSkiaRenderer.h"
#include "ui/render/GpuSkiaRendererMetal.h"

namespace orvale::render
{
namespace
{
RendererCreateResult createCpu (void* handle, int width, int height, float scale)
{
    RendererCreateResult result;
    auto cpu = std::make_unique<CpuSkiaRenderer>();

    // A failed initialise drops the renderer and leaves only the message.
    if (cpu->initialise (handle, width, height, scale))
        result.renderer = std::move (cpu);
    else
        result.message = "CpuSkia initialisation failed";

    return result;
}
} // namespace

RendererCreateResult RendererFactory::create (const RendererConfig& config, void* handle, int width, int height, float scale)
{
    if (! config.enabled)
        return { nullptr, false, false, "Renderer disabled" };

    if (config.backend == 0)
        return createCpu (handle, width, height, scale);

    if (config.backend == 1 || config.backend == 2)
    {
        auto gpu = std::make_unique<GpuSkiaRendererMetal>();

        if (gpu->initialise (handle, width, height, scale))
            return { std::move (gpu), true, false, {} };

        const juce::String reason ("GpuMetal unavailable in this build");

        // Without fallback, Gpu and Auto both end with no renderer.
        if (! config.allowFallback)
            return { nullptr, false, false, reason };

        auto result = createCpu (handle, width, height, scale);
        // Because the reason is non-empty, a fallback result always has usedFallback set, while
        // gpu stays false.
        result.usedFallback = reason.isNotEmpty();
        return result;
    }

    // Any backend code above 2 is refused.
    return { nullptr, false, false, "Unsupported backend preference" };
}

} // namespace orvale::render
