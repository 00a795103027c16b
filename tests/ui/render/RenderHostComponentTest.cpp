/*
 * Tests the render layer: RendererFactory choosing a back end and reporting fallbacks,
 * RenderStatsCollector's frame window and percentiles, CpuSkiaRenderer's per-layer cache counts,
 * and RenderHostComponent. The host rebuilds its renderer only when the preference changes and
 * paints a HUD panel in its top-right corner. The host tests call onFrameTick directly to drive
 * frames and paint the result into images.
 */
#include "ui/render/CpuSkiaRenderer.h"
#include "ui/render/RenderHostComponent.h"
#include "ui/render/RendererFactory.h"

#include "support/Screenshots.h"

#include <gtest/gtest.h>

using namespace orvale::render;

TEST (RendererFactory, GpuFallsBackOrFailsAsConfigured)
{
    // Each row gives the enabled flag, the back end as a raw byte, and whether fallback is
    // allowed. It then gives the expected back-end name (null when no renderer should be made),
    // whether a fallback should be reported, and the expected message.
    struct Case { bool enabled; std::uint8_t backend; bool fallback; const char* name; bool fellBack; const char* message; };

    // Back end 0 gives CpuSkia directly, and 1 and 2 give it only by falling back. Back end 1
    // without fallback fails with its own message, 7 is outside the known preferences, and a
    // disabled preference fails whatever else it asks for.
    const Case cases[] = {
        { true, 0, true, "CpuSkia", false, "" },
        { true, 1, true, "CpuSkia", true, "" },
        { true, 2, true, "CpuSkia", true, "" },
        { true, 1, false, nullptr, false, "GpuMetal unavailable in this build" },
        { true, 7, true, nullptr, false, "Unsupported backend preference" },
        { false, 0, true, nullptr, false, "Renderer disabled" },
    };

    for (const auto& c : cases)
    {
        auto result = RendererFactory::create ({ c.enabled, c.backend, c.fallback, 60 }, nullptr, 800, 600, 1.0f);
        SCOPED_TRACE ((int) c.backend);
        EXPECT_EQ (result.renderer != nullptr, c.name != nullptr);

        if (c.name != nullptr)
        {
            EXPECT_STREQ (result.renderer->backendName(), c.name);
        }

        EXPECT_EQ (result.usedFallback, c.fellBack);
        EXPECT_FALSE (result.gpu);
        EXPECT_EQ (result.message, c.message);
    }
}

TEST (RenderStatsCollector, PercentilesAndTheNewest240Frames)
{
    std::array<double, RenderStatsCollector::capacity> samples {};
    samples[0] = 4.0;
    samples[1] = 1.0;
    samples[2] = 3.0;
    samples[3] = 2.0;
    // The samples sort to 1, 2, 3, 4. The 95th percentile sits at rank 0.95 × 3 = 2.85, between 3
    // and 4, giving 3.85, and the 99th sits at rank 2.97, giving 3.97.
    EXPECT_NEAR (RenderStatsCollector::percentile (samples, 4, 95.0), 3.85, 1e-12);
    EXPECT_NEAR (RenderStatsCollector::percentile (samples, 4, 99.0), 3.97, 1e-12);
    EXPECT_EQ (RenderStatsCollector::percentile (samples, 0, 50.0), 0.0);

    RenderStatsCollector stats;
    stats.endFrame (1, 2, 3, false); // no frame open: nothing recorded
    EXPECT_EQ (stats.getCount(), 0u);

    // 300 frames overflow the window, so the count stops at 240 and only the newest 240 timings
    // are kept.
    for (int i = 0; i < 300; ++i)
    {
        stats.beginFrame();
        stats.endFrame ((std::uint32_t) i, 5, 6, false);
    }

    EXPECT_EQ (stats.getCount(), 240u);
    const auto s = stats.getStats();
    // These are the last frame's figures (i = 299), not totals over the window.
    EXPECT_EQ (s.drawCalls, 299u);
    EXPECT_EQ (s.cacheHits, 5u);
    EXPECT_GE (s.worstFrameMs, s.p99FrameMs);
    EXPECT_GE (s.p99FrameMs, s.p95FrameMs);
}

TEST (CpuSkiaRenderer, CountsHitsAndMissesPerLayer)
{
    CpuSkiaRenderer r;
    ASSERT_TRUE (r.initialise (nullptr, 800, 600, 1.0f));

    RenderScene scene;
    scene.bounds = { 0, 0, 800, 600 };
    scene.sequence = 1;
    scene.themeVersion = 1;
    scene.layoutVersion = 1;
    scene.spectrum = { { 0, 0, 400, 300 }, 1, true };
    scene.waveform = { { 400, 0, 400, 300 }, 1, true };
    scene.spectrogram = { { 0, 300, 400, 300 }, 1, false }; // hidden: not counted

    // Runs one begin, render and present cycle. The returned stats cover that frame alone, as the
    // totals of the second and third frames show.
    auto frame = [&]
    {
        r.beginFrame();
        r.render (scene);
        r.endFrameAndPresent();
        return r.getStats();
    };

    auto first = frame();
    // Base, Layout and Overlay plus the two visible modules make five misses, since nothing is
    // cached yet.
    EXPECT_EQ (first.cacheMisses, 5u);
    EXPECT_EQ (first.cacheHits, 0u);
    EXPECT_EQ (first.drawCalls, 5u);

    // A new scene with nothing invalidated: Base and Overlay carry the new
    // sequence and miss; Layout and the unchanged modules hit.
    scene.sequence = 2;
    scene.invalidation = LayerInvalidation::none();
    auto second = frame();
    EXPECT_EQ (second.cacheMisses, 2u);
    EXPECT_EQ (second.cacheHits, 3u);

    // Only the waveform's content changes, so it misses along with Base and Overlay. That leaves
    // Layout and the spectrum as the two hits.
    scene.waveform.contentVersion = 2;
    scene.sequence = 3;
    auto third = frame();
    EXPECT_EQ (third.cacheMisses, 3u);
    EXPECT_EQ (third.cacheHits, 2u);
}

TEST (RenderHostComponent, PreferenceBuildsTheBackEnd)
{
    RenderHostComponent host;
    host.setSize (800, 600);
    EXPECT_FALSE (host.hasRenderer());
    EXPECT_EQ (host.getBackendLabel(), "JUCE");

    // The third argument allows fallback, so the GPU request lands on CpuSkia and ticking starts.
    // The second argument shows the HUD, as the HUD test below relies on.
    host.setRendererPreference (RendererPreference::Gpu, false, true);
    EXPECT_EQ (host.getBackendLabel(), "CpuSkia");
    EXPECT_TRUE (host.isTicking());
    const int rebuilds = host.getRebuildCount();

    // Setting the same preference again must not rebuild the renderer.
    host.setRendererPreference (RendererPreference::Gpu, false, true);
    EXPECT_EQ (host.getRebuildCount(), rebuilds);

    // Refusing fallback does rebuild. With the GPU back end unavailable, this leaves no renderer
    // and puts the factory's message in the label.
    host.setRendererPreference (RendererPreference::Gpu, false, false);
    EXPECT_EQ (host.getRebuildCount(), rebuilds + 1);
    EXPECT_FALSE (host.hasRenderer());
    EXPECT_FALSE (host.isTicking());
    EXPECT_EQ (host.getBackendLabel(), "JUCE (GpuMetal unavailable in this build)");

    host.setRendererPreference (RendererPreference::Cpu, true, true);
    host.onFrameTick();
    host.onFrameTick();
    const auto stats = host.getLatestStats();
    EXPECT_EQ (stats.cacheHits + stats.cacheMisses, 3u); // a default scene: Base, Layout and Overlay over the host's bounds

    host.setRendererPreference (RendererPreference::Off, false, true);
    EXPECT_FALSE (host.hasRenderer());
    EXPECT_FALSE (host.isTicking());
}

TEST (RenderHostComponent, ClampsAndHudGeometry)
{
    RenderHostComponent host;
    // The frame rate clamps to 15 ... 240 and the UI scale to at least 50 percent.
    host.setTargetFps (5);
    EXPECT_EQ (host.getTargetFps(), 15);
    host.setTargetFps (1000);
    EXPECT_EQ (host.getTargetFps(), 240);
    host.setUiScalePercent (20);
    EXPECT_EQ (host.getUiScalePercent(), 50);

    host.setSize (200, 40);
    // A small host's panel is inset 8 pixels on every side: 200 − 16 = 184 wide and 40 − 16 = 24
    // high.
    EXPECT_EQ (host.hudPanelBounds(), juce::Rectangle<int> (8, 8, 184, 24));
    host.setSize (1000, 700);
    // A large host caps the panel at 360 by 62, anchored 8 pixels from the top right: x = 1000 −
    // 376 + 8 = 632.
    EXPECT_EQ (host.hudPanelBounds(), juce::Rectangle<int> (1000 - 376 + 8, 8, 360, 62));
    host.setSize (10, 10);
    EXPECT_TRUE (host.hudPanelBounds().isEmpty());
}

TEST (RenderHostComponent, HudShowsTheBackEndAndTheFrames)
{
    RenderHostComponent host;
    host.setSize (600, 300);
    host.setRendererPreference (RendererPreference::Auto, true, true);

    for (int i = 0; i < 10; ++i)
        host.onFrameTick();

    juce::Image image (juce::Image::ARGB, 600, 300, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xFF202830));
        host.paintEntireComponent (g, true);
    }

    vantor::test::saveScreenshot (image, "test-render-hud");
    const auto panel = host.hudPanelBounds();
    // At full size the panel starts at 600 − 376 + 8 = 232.
    EXPECT_EQ (panel, juce::Rectangle<int> (232, 8, 360, 62));

    // White text on the dark panel; nothing outside it.
    int bright = 0;

    for (int y = panel.getY(); y < panel.getBottom(); ++y)
        for (int x = panel.getX(); x < panel.getRight(); ++x)
            bright += image.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;

    EXPECT_GT (bright, 100);

    // All three lines show: text in the panel's last line (from y 39 to 55).
    int thirdLine = 0;

    for (int y = panel.getY() + 39; y < panel.getY() + 55; ++y)
        for (int x = panel.getX() + 10; x < panel.getRight() - 10; ++x)
            thirdLine += image.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;

    EXPECT_GT (thirdLine, 20);
    EXPECT_EQ (image.getPixelAt (100, 150), juce::Colour (0xFF202830));

    host.setRendererPreference (RendererPreference::Auto, false, true);
    juce::Image quiet (juce::Image::ARGB, 600, 300, true);
    {
        juce::Graphics g (quiet);
        g.fillAll (juce::Colour (0xFF202830));
        host.paintEntireComponent (g, true);
    }

    // The point (400, 20) lay inside the panel before, so finding the fill colour there shows the
    // HUD is no longer drawn.
    EXPECT_EQ (quiet.getPixelAt (400, 20), juce::Colour (0xFF202830));
}
