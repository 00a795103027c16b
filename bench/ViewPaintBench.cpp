// Each view's paint at its default and largest size as a share of a 60 Hz
// frame (16.7 ms), fed readouts such as a loud master produces.

#include "BenchSupport.h"
#include "modules/MetersDashboardView.h"
#include "modules/OscPanel.h"
#include "modules/OverviewGraphComponent.h"
#include "modules/ReferenceView.h"
#include "modules/StatsRailComponent.h"
#include "modules/StereoGoniometerComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
constexpr double frameSeconds = 1.0 / 60.0;

orvale::UiSnapshot loudSnapshot (int i)
{
    orvale::UiSnapshot s;
    auto& m = s.metering;
    const float wobble = 0.5f * std::sin ((float) i * 0.1f);
    m.lufsMomentary = -8.5f + wobble;
    m.lufsShortTerm = -9.0f + wobble;
    m.lufsIntegrated = -9.2f;
    m.loudnessRangeLu = 4.1f;
    m.truePeakMaxDbtp = m.peakDbtp = 0.6f;
    m.truePeakLeftDbtp = 0.6f;
    m.truePeakRightDbtp = 0.2f;
    m.samplePeakDbfs = m.samplePeakLeftDbfs = -0.4f + wobble;
    m.samplePeakRightDbfs = -0.8f;
    m.dynamicRangeDb = 7.5f;
    m.correlation = 0.82f;
    s.isPlaying = true;
    s.blockSize = 512;
    s.timeSeconds = 1.0 + i * frameSeconds;
    return s;
}

double paintShare (juce::Component& view, const std::function<void (int)>& feed, int width, int height)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    view.setBounds (0, 0, width, height);
    juce::Image image (juce::Image::ARGB, width, height, true);

    for (int i = 0; i < 700; ++i)
        feed (i);

    constexpr int frames = 120;
    const double seconds = vantor::bench::threadCpuSeconds ([&]
    {
        for (int i = 0; i < frames; ++i)
        {
            feed (i);
            juce::Graphics g (image);
            view.paintEntireComponent (g, true);
        }
    });

    return seconds / frames / frameSeconds;
}

template <typename View>
void add (const char* name, std::function<void (View&, int)> feed, juce::Point<int> size, std::function<void (View&)> setUp = {})
{
    const auto label = juce::String (name) + " paint " + juce::String (size.x) + "x" + juce::String (size.y) + " / 60 Hz frame";
    static std::vector<std::string> names;
    names.push_back (label.toStdString());

    vantor::bench::measurements().push_back ({ names.back().c_str(), [feed, size, setUp]
    {
        View view;

        if (setUp)
            setUp (view);

        return paintShare (view, [&] (int i) { feed (view, i); }, size.x, size.y);
    }, 0.05, "of a frame" });
}

const bool registered = []
{
    using orvale::MetersDashboardView;
    using orvale::ReferenceView;
    using orvale::StatsRailComponent;
    using orvale::OverviewGraphComponent;
    using orvale::StereoGoniometerComponent;

    auto dashboard = [] (MetersDashboardView& v, int i) { v.setReadouts (loudSnapshot (i).metering); };
    auto rail = [] (StatsRailComponent& v, int i) { v.setStats (loudSnapshot (i).metering); };
    auto reference = [] (ReferenceView& v, int i) { v.setSnapshot (loudSnapshot (i)); };
    auto expanded = [] (StatsRailComponent& v) { v.setExpandedMode (true); };

    for (auto size : { juce::Point<int> { 210, 460 }, juce::Point<int> { 520, 900 } })
        add<MetersDashboardView> ("MetersDashboardView", dashboard, size);

    add<StatsRailComponent> ("StatsRailComponent compact", rail, { 200, 240 });
    add<StatsRailComponent> ("StatsRailComponent expanded", rail, { 860, 520 }, expanded);
    add<StatsRailComponent> ("StatsRailComponent expanded", rail, { 1600, 940 }, expanded);

    for (auto size : { juce::Point<int> { 760, 560 }, juce::Point<int> { 1600, 940 } })
        add<ReferenceView> ("ReferenceView", reference, size);

    // The graph with a full 45 s history (30 snapshots a second).
    auto graph = [] (OverviewGraphComponent& v, int i)
    {
        auto s = loudSnapshot (i);
        s.samplePosition = (std::int64_t) i * 1600;
        s.sampleRate = 48000.0;
        v.pushSnapshot (s);
    };

    for (auto size : { juce::Point<int> { 860, 190 }, juce::Point<int> { 1600, 940 } })
        add<OverviewGraphComponent> ("OverviewGraphComponent", graph, size);

    // The goniometer fed a stereo tap of noise with some correlation.
    static StereoTapBuffer tap;
    {
        juce::Random rng (5);
        std::vector<float> l (65536), r (65536);

        for (size_t i = 0; i < l.size(); ++i)
        {
            const float common = rng.nextFloat() - 0.5f;
            l[i] = 0.6f * common + 0.2f * (rng.nextFloat() - 0.5f);
            r[i] = 0.6f * common + 0.2f * (rng.nextFloat() - 0.5f);
        }

        tap.writeBlock (l.data(), r.data(), (int) l.size());
    }

    auto goniometer = [] (StereoGoniometerComponent& v, int)
    {
        v.setTapBuffer (&tap);
        v.setActive (true);
        v.timerCallback();
    };

    for (int mode : { 1, 2, 3 })
        for (auto size : { juce::Point<int> { 380, 260 }, juce::Point<int> { 1600, 940 } })
            add<StereoGoniometerComponent> (mode == 1 ? "StereoGoniometer vectorscope" : (mode == 2 ? "StereoGoniometer field" : "StereoGoniometer M/S"),
                                             goniometer, size, [mode] (StereoGoniometerComponent& v)
            {
                v.setDisplayModeFromId (mode, false);
                v.setExpandedMode (mode > 1);
            });

    // The oscilloscope over an engine holding six seconds of a stereo tone.
    static orvale::audio::AudioRingBuffer ring;
    static orvale::VisualizerEngine engine;
    {
        ring.initialise (1 << 19);
        std::vector<float> mono (48000);

        for (size_t i = 0; i < mono.size(); ++i)
            mono[i] = 0.6f * std::sin (0.0575f * (float) i);

        ring.pushMono (mono.data(), (int) mono.size());
        engine.setRingBuffer (&ring);
        orvale::UiSnapshot s;
        engine.ingestSnapshot (s);
    }

    auto osc = [] (orvale::OscPanel& v, int)
    {
        v.setVisualizerEngine (&engine);
        v.setStereoTap (&tap);
        v.setActive (true);
        v.getScope().timerCallback();
    };

    for (int mode : { 1, 2 })
        for (auto size : { juce::Point<int> { 380, 260 }, juce::Point<int> { 1600, 940 } })
            add<orvale::OscPanel> (mode == 1 ? "OscPanel waveform 10 ms" : "OscPanel Lissajous", osc, size, [mode] (orvale::OscPanel& v)
            {
                v.setDisplayMode (mode);
                v.setTimebaseMs (10.0);
                v.setExpandedMode (true);
            });

    vantor::bench::measurements().push_back ({ "StereoGoniometer tick (8192 pairs analysed) / 60 Hz frame", []
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        StereoGoniometerComponent v;
        v.setTapBuffer (&tap);
        v.setActive (true);
        constexpr int ticks = 600;
        const double seconds = vantor::bench::threadCpuSeconds ([&] { for (int i = 0; i < ticks; ++i) v.timerCallback(); });
        return seconds / ticks / frameSeconds;
    }, 0.05, "of a frame" });

    return true;
}();
} // namespace
