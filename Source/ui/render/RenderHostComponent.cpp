/*
 * Lays an overlay over the rack that forwards the latest scene to a back end on each scheduler
 * tick and optionally paints a statistics HUD. The lock guards the config, scene, statistics,
 * label and HUD flag, which setters, ticks and paint copy out before use. Renderer, scale and
 * scheduler are used without it. setRendererPreference and rebuildRenderer replace the back end:
 * the scheduler always stops before the renderer is destroyed and restarts only when a new
 * renderer exists.
 */
#include "ui/render/RenderHostComponent.h"

#include "ui/render/RendererFactory.h"

namespace orvale::render
{

RenderHostComponent::RenderHostComponent()
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
    // The callback captures this, which is why the destructor clears it first.
    scheduler.setTickCallback ([this] { onFrameTick(); });
}

RenderHostComponent::~RenderHostComponent()
{
    // No tick may reach a half-destroyed host.
    scheduler.setTickCallback ({});
    scheduler.stop();
    // The renderer is released only after ticking has stopped.
    renderer.reset();
}

void RenderHostComponent::setRendererPreference (RendererPreference p, bool hud, bool allowFallback)
{
    {
        const juce::ScopedLock sl (lock);
        const bool enabled = p != RendererPreference::Off;
        // Maps the preference to RendererConfig's backend codes: Auto is 2, Gpu is 1, and Cpu and
        // Off are 0.
        const std::uint8_t backend = p == RendererPreference::Auto ? 2 : (p == RendererPreference::Gpu ? 1 : 0);

        if (p == preference && enabled == config.enabled && backend == config.backend && hud == diagnosticsHud)
        {
            // When everything else matches, only a change to allowFallback triggers a rebuild.
            // Otherwise the call returns without repainting.
            const bool changed = allowFallback != config.allowFallback;
            config.allowFallback = allowFallback;

            if (! changed)
                return;
        }

        preference = p;
        config.enabled = enabled;
        config.backend = backend;
        config.allowFallback = allowFallback;
        diagnosticsHud = hud;
    }

    // This runs outside the lock block, since rebuildRenderer takes the lock itself.
    rebuildRenderer();
    repaint();
}

void RenderHostComponent::rebuildRenderer()
{
    scheduler.stop();
    renderer.reset();
    // The count goes up on every rebuild, including rebuilds that end disabled.
    ++rebuilds;
    RendererConfig copy;

    {
        const juce::ScopedLock sl (lock);
        copy = config;
        latestStats = {};
        // Statistics and label are reset first, so a disabled or failed rebuild shows "JUCE" with
        // zeroed figures.
        backendLabel = "JUCE";
    }

    if (! copy.enabled)
        return;

    // Sizes are at least 1. The scale comes from the percent, so 125 gives 1.25.
    auto result = RendererFactory::create (copy, nullptr, std::max (1, getWidth()), std::max (1, getHeight()), (float) uiScalePercent / 100.0f);
    renderer = std::move (result.renderer);

    {
        const juce::ScopedLock sl (lock);

        if (renderer != nullptr)
            backendLabel = renderer->backendName();
        else
            backendLabel = result.message.isEmpty() ? juce::String ("JUCE") : "JUCE (" + result.message + ")";
    }

    if (renderer != nullptr)
    {
        scheduler.setTargetHz (copy.targetFps);
        scheduler.start();
    }
}

void RenderHostComponent::setUiScalePercent (int percent)
{
    // The percent is clamped to 50–200. A change resizes the renderer, which clears its layer
    // cache, so the next frame redraws.
    percent = juce::jlimit (50, 200, percent);

    if (percent == uiScalePercent)
        return;

    uiScalePercent = percent;

    if (renderer != nullptr)
        renderer->resize (getWidth(), getHeight(), (float) percent / 100.0f);
}

void RenderHostComponent::setTargetFps (int fps)
{
    fps = juce::jlimit (15, 240, fps);

    {
        const juce::ScopedLock sl (lock);

        // An unchanged rate returns while still holding the lock, so the scheduler is only touched
        // on a real change.
        if (fps == config.targetFps)
            return;

        config.targetFps = fps;
    }

    scheduler.setTargetHz (fps);
}

int RenderHostComponent::getTargetFps() const
{
    const juce::ScopedLock sl (lock);
    return config.targetFps;
}

void RenderHostComponent::setScene (const RenderScene& scene)
{
    const juce::ScopedLock sl (lock);
    latestScene = scene;
}

RenderStats RenderHostComponent::getLatestStats() const
{
    const juce::ScopedLock sl (lock);
    return latestStats;
}

juce::String RenderHostComponent::getBackendLabel() const
{
    const juce::ScopedLock sl (lock);
    return backendLabel;
}

void RenderHostComponent::resized()
{
    if (renderer != nullptr)
        renderer->resize (getWidth(), getHeight(), (float) uiScalePercent / 100.0f);
}

void RenderHostComponent::onFrameTick()
{
    if (renderer == nullptr)
        return;

    RenderScene scene;
    bool hud = false;

    {
        const juce::ScopedLock sl (lock);
        // The scene and HUD flag are copied under the lock, so the back end runs without holding
        // it while setScene may replace the scene.
        scene = latestScene;
        hud = diagnosticsHud;
    }

    // A scene with no area takes the component's bounds, so the scene-wide layers still apply.
    if (scene.bounds.getWidth() < 1 || scene.bounds.getHeight() < 1)
        scene.bounds = getLocalBounds();

    renderer->beginFrame();
    renderer->render (scene);
    renderer->endFrameAndPresent();

    {
        const juce::ScopedLock sl (lock);
        latestStats = renderer->getStats();
    }

    // A repaint happens only with the HUD on, so new figures appear each frame.
    if (hud)
        repaint();
}

juce::Rectangle<int> RenderHostComponent::hudPanelBounds() const
{
    // Room for the three 16 px lines of 12 px text and their 7 px margins,
    // and for the timing line at full length (a 270 x 42 panel showed two
    // lines and cut the second).
    const auto b = getLocalBounds();
    // The panel is at most 376 x 78 inside an 8 px margin, aligned right. For a 500 x 200 host, w
    // is 360 and h is 62, placed at (132, 8). A host 16 px wide gives w 0 and an empty panel.
    const int w = std::min (b.getWidth(), hudMaxWidth) - 16, h = std::min (b.getHeight(), hudMaxHeight) - 16;

    if (w < 1 || h < 1)
        return {};

    return { b.getX() + b.getWidth() - std::min (b.getWidth(), hudMaxWidth) + 8, b.getY() + 8, w, h };
}

void RenderHostComponent::paint (juce::Graphics& g)
{
    RenderStats stats;
    juce::String label;
    bool hud = false;

    {
        const juce::ScopedLock sl (lock);
        stats = latestStats;
        label = backendLabel;
        hud = diagnosticsHud;
    }

    const auto panel = hudPanelBounds();

    if (! hud || panel.isEmpty())
        return;

    const auto p = panel.toFloat();
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRoundedRectangle (p, 6.0f);
    g.setColour (juce::Colours::white.withAlpha (0.18f));
    // The outline is shrunk by one pixel so its 1 px stroke stays within the filled panel.
    g.drawRoundedRectangle (p.withSizeKeepingCentre (std::max (0.0f, p.getWidth() - 1.0f), std::max (0.0f, p.getHeight() - 1.0f)), 6.0f, 1.0f);

    const juce::String lines[] = {
        "Renderer: " + label + (scheduler.isUsingDisplayLink() ? "  | DisplayLink" : "  | Timer"),
        juce::String::formatted ("frame avg %.2fms  p95 %.2fms  p99 %.2fms  worst %.2fms", stats.avgFrameMs, stats.p95FrameMs, stats.p99FrameMs, stats.worstFrameMs),
        "draw " + juce::String (stats.drawCalls) + "  cache " + juce::String (stats.cacheHits) + "/" + juce::String (stats.cacheMisses) + "  gpu "
            + (stats.gpu ? "on" : "off")
    };

    g.setColour (juce::Colours::white.withAlpha (0.92f));
    g.setFont (juce::Font (12.0f));
    // There are 7 px margins above and below. Each line gets up to 16 px of what is left, and
    // lines past the room get zero height. A panel of height 62 leaves 48, enough for all three
    // lines. A height of 30 leaves 16, which shows only the first line.
    int left = panel.getHeight() - 14;
    int y = panel.getY() + 7;

    for (const auto& line : lines)
    {
        const int h = std::max (0, std::min (16, left));
        g.drawText (line, panel.getX() + 10, y, std::max (0, panel.getWidth() - 20), h, juce::Justification::centredLeft, true);
        y += 16;
        left -= h;
    }
}

} // namespace orvale::render
