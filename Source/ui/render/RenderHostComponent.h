#pragma once

#include "ui/render/FrameScheduler.h"
#include "ui/render/IRenderer.h"
#include "ui/render/RendererPreference.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace orvale::render
{

/** Laid over the rack: holds the rack's latest scene, runs the chosen back
    end on every frame tick and shows an optional diagnostics HUD (back end,
    tick source, frame statistics). It draws nothing else and lets every
    click through. Message thread. */
class RenderHostComponent : public juce::Component
{
public:
    static constexpr int hudMaxWidth = 376, hudMaxHeight = 78;

    RenderHostComponent();
    ~RenderHostComponent() override;

    void setRendererPreference (RendererPreference preference, bool diagnosticsHud, bool allowFallback);
    void setUiScalePercent (int percent);
    int getUiScalePercent() const noexcept { return uiScalePercent; }
    void setTargetFps (int fps);
    int getTargetFps() const;
    void setScene (const RenderScene& scene);

    RenderStats getLatestStats() const;
    juce::String getBackendLabel() const;
    bool hasRenderer() const noexcept { return renderer != nullptr; }
    bool isTicking() const noexcept { return scheduler.isRunning(); }
    /** Renderer rebuilds so far (for tests). */
    int getRebuildCount() const noexcept { return rebuilds; }
    /** The HUD panel for the current size (empty when there is no room). */
    juce::Rectangle<int> hudPanelBounds() const;

    /** One frame, as the scheduler ticks it. */
    void onFrameTick();

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void rebuildRenderer();

    juce::CriticalSection lock;
    RendererConfig config;
    bool diagnosticsHud = false;
    RendererPreference preference = RendererPreference::Off;
    int uiScalePercent = 100;
    RenderScene latestScene;
    RenderStats latestStats;
    juce::String backendLabel { "JUCE" };
    std::unique_ptr<IRenderer> renderer;
    FrameScheduler scheduler;
    int rebuilds = 0;
};

} // namespace orvale::render
