#pragma once

#include "ui/render/IRenderer.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace orvale::render
{

struct RendererCreateResult
{
    std::unique_ptr<IRenderer> renderer;
    bool gpu = false;
    bool usedFallback = false;
    juce::String message;
};

/** Builds the back end a configuration asks for. */
struct RendererFactory
{
    static RendererCreateResult create (const RendererConfig& config, void* nativeHandle, int width, int height, float scale);
};

} // namespace orvale::render
