// Each view's paint at its default and largest size as a share of a 60 Hz
// frame (16.7 ms), fed readouts such as a loud master produces.

#include "BenchSupport.h"
#include "core/LoudnessHistory.h"
#include "modules/MetersDashboardView.h"
#include "modules/OscPanel.h"
#include "modules/OverviewGraphComponent.h"
#include "modules/ReferenceView.h"
#include "modules/StatsRailComponent.h"
#include "modules/StereoGoniometerComponent.h"
#include "modules/WaveformLivePanel.h"
#include "modules/SimpleSpectrumComponent.h"
#include "modules/ScrollingTestSpectrogramComponent.h"
#include "rack/ModuleTile.h"
#include "rack/ModuleTopBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// A 60 Hz frame lasts 16.7 ms; every share in this file divides by it.
constexpr double frameSeconds = 1.0 / 60.0;

orvale::UiSnapshot loudSnapshot (int i)
{
    orvale::UiSnapshot s;
    auto& m = s.metering;
    // The wobble swings ±0.5 dB with a period of about 63 frames. At i = 0 momentary reads -8.5;
    // at i = 16, sin(1.6) ≈ 1, so it reads about -8.0. The other readouts stay fixed.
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
    // Time advances one frame per index from 1.0 s, so index 60 is 2.0 s.
    s.timeSeconds = 1.0 + i * frameSeconds;
    return s;
}

double paintShare (juce::Component& view, const std::function<void (int)>& feed, int width, int height)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    // The framework is started here, per measurement, before the view is sized and painted.
    view.setBounds (0, 0, width, height);
    // An editor window's backing store on Linux is an opaque RGB image.
    juce::Image image (juce::Image::RGB, width, height, true);

    // 700 untimed feeds, about 11.7 s at 60 Hz, fill the view's histories and caches. The timed
    // frames then restart their index at 0.
    for (int i = 0; i < 700; ++i)
        feed (i);

    constexpr int frames = 120;
    // Each timed frame includes its feed as well as the paint, so work a view does on new data
    // counts toward its share.
    const double seconds = vantor::bench::threadCpuSeconds ([&]
    {
        for (int i = 0; i < frames; ++i)
        {
            feed (i);
            juce::Graphics g (image);
            view.paintEntireComponent (g, true);
        }
    });

    // Seconds per frame over the frame length: 2.5 ms gives 0.15.
    return seconds / frames / frameSeconds;
}

template <typename View>
void add (const char* name, std::function<void (View&, int)> feed, juce::Point<int> size, std::function<void (View&)> setUp = {})
{
    // The label comes out as, for example, "ReferenceView paint 760x560 / 60 Hz frame".
    const auto label = juce::String (name) + " paint " + juce::String (size.x) + "x" + juce::String (size.y) + " / 60 Hz frame";
    // The measurement keeps only the c_str pointer of the label; this static list owns the text it
    // points into.
    static std::vector<std::string> names;
    names.push_back (label.toStdString());

    // Feed, size and set-up are captured by value. Each run of the measurement therefore builds a
    // fresh view and applies set-up before paintShare sets its bounds. The goal is 0.05 of a frame
    // unless changed later.
    vantor::bench::measurements().push_back ({ names.back().c_str(), [feed, size, setUp]
    {
        View view;

        if (setUp)
            setUp (view);

        return paintShare (view, [&] (int i) { feed (view, i); }, size.x, size.y);
    }, 0.05, "of a frame" });
}

/** A tile around an empty module, at rest or hovered (header, highlight
    and glow). */
template <bool hovered>
struct BenchTile : juce::Component
{
    // An empty component, so only the tile's own chrome is painted.
    juce::Component module;
    orvale::ModuleTile tile { "Spectrum", module };

    BenchTile()
    {
        addAndMakeVisible (tile);
        tile.setHeaderHeight (24);
        tile.setPersistentHeader (true);

        // The hovered tile shows its overlay and bubble state and is ticked twenty times before
        // any paint.
        if (hovered)
        {
            tile.setOverlayVisible (true);
            tile.setBubbleVisualState (1.0f, 0.0f);

            for (int i = 0; i < 20; ++i)
                tile.timerCallback();
        }
    }

    // The tile fills the whole benchmark component at every size.
    void resized() override { tile.setBounds (getLocalBounds()); }
};

struct RackTopBar : orvale::ModuleTopBar
{
    RackTopBar()
    {
        // Each pair is an id and the label shown for it, in display order.
        setModules ({ { 5, "Meters" }, { 0, "Stereo" }, { 1, "Oscilloscope" }, { 2, "Spectrum" }, { 3, "Waveform" }, { 6, "Graph" }, { 4, "Spectro" } });
        setStatusText (juce::String::fromUTF8 ("LIVE \xe2\x80\xa2 48.0 kHz"));
    }
};

const bool registered = []
{
    using orvale::MetersDashboardView;
    using orvale::ReferenceView;
    using orvale::StatsRailComponent;
    using orvale::OverviewGraphComponent;
    using orvale::StereoGoniometerComponent;

    // Each feeder builds the snapshot for frame i, so readouts move from frame to frame.
    auto dashboard = [] (MetersDashboardView& v, int i) { v.setReadouts (loudSnapshot (i).metering); };
    auto rail = [] (StatsRailComponent& v, int i) { v.setStats (loudSnapshot (i).metering); };
    auto reference = [] (ReferenceView& v, int i) { v.setSnapshot (loudSnapshot (i)); };
    // Set-up for the expanded rail, applied once before painting.
    auto expanded = [] (StatsRailComponent& v) { v.setExpandedMode (true); };

    for (auto size : { juce::Point<int> { 210, 460 }, juce::Point<int> { 520, 900 } })
        add<MetersDashboardView> ("MetersDashboardView", dashboard, size);

    add<StatsRailComponent> ("StatsRailComponent compact", rail, { 200, 240 });
    // The expanded rail is measured at two sizes under the same name; the size in the label tells
    // them apart.
    add<StatsRailComponent> ("StatsRailComponent expanded", rail, { 860, 520 }, expanded);
    add<StatsRailComponent> ("StatsRailComponent expanded", rail, { 1600, 940 }, expanded);

    for (auto size : { juce::Point<int> { 760, 560 }, juce::Point<int> { 1600, 940 } })
        add<ReferenceView> ("ReferenceView", reference, size);

    // The graph over three hours of history, following the present as
    // points arrive, at three zooms: the last 45 s, 10 minutes, everything.
    static const auto session = []
    {
        // 3 × 3600 × 10 = 108000 points, one per 100 ms for three hours.
        auto store = std::make_unique<orvale::LoudnessHistory>();
        orvale::LoudnessHistory::Point p;

        for (int i = 0; i < 3 * 3600 * 10; ++i)
        {
            // The slow swell repeats about every 2992 points (about 5 minutes) and the fast one
            // about every 134 points (about 13 s).
            const float swell = 6.0f * std::sin ((float) i * 0.0021f) + 3.0f * std::sin ((float) i * 0.047f);
            p.values = { -16.0f + swell, -17.0f + 0.7f * swell, -17.5f, -2.0f + 0.3f * swell, -2.5f + 0.3f * swell, 10.0f + 0.4f * swell };
            // Points 8990 to 8999 of every 9000 carry no measured flag, so each 15 minutes ends
            // with a one-second gap.
            p.flags = (std::uint8_t) ((i % 9000) < 8990 ? orvale::LoudnessHistory::measured : 0);
            store->append (p);
        }

        return store;
    }();
    // The fixed session gets no new points, so its feed only refreshes.
    auto graph = [] (OverviewGraphComponent& v, int) { v.refresh(); };

    // Following the present while points arrive: every frame a new point,
    // so the plot is drawn again each time (the graph's worst case).
    static auto growing = []
    {
        // A separate store, because the arriving feeder appends to it; the fixed session stays
        // unchanged.
        auto store = std::make_unique<orvale::LoudnessHistory>();
        orvale::LoudnessHistory::Point p;
        p.flags = orvale::LoudnessHistory::measured;

        for (int i = 0; i < 3 * 3600 * 10; ++i)
        {
            const float swell = 6.0f * std::sin ((float) i * 0.0021f);
            p.values = { -16.0f + swell, -17.0f + 0.7f * swell, -17.5f, -2.0f, -2.5f, 10.0f };
            store->append (p);
        }

        return store;
    }();
    // Every frame appends one point cycling through seven levels, then refreshes. All measurements
    // on this store add to it, so it keeps growing from run to run.
    auto arriving = [] (OverviewGraphComponent& v, int i)
    {
        orvale::LoudnessHistory::Point p;
        p.flags = orvale::LoudnessHistory::measured;
        p.values = { -16.0f + (float) (i % 7), -17.0f, -17.5f, -2.0f, -2.5f, 10.0f };
        growing->append (p);
        v.refresh();
    };

    // Two sizes × two spans make four measurements; spans under 100 s take the 45 s label.
    for (auto size : { juce::Point<int> { 860, 190 }, juce::Point<int> { 1600, 940 } })
        for (float span : { 45.0f, 10800.0f })
            add<OverviewGraphComponent> (span < 100.0f ? "OverviewGraphComponent new point each frame, 45 s" : "OverviewGraphComponent new point each frame, 3 h", arriving,
                                         size, [span] (OverviewGraphComponent& v)
            {
                // Set-up points the graph at the growing store and its span before the first
                // paint.
                v.setHistory (growing.get());
                v.setTimeRangeSeconds (span);
            });

    // Three spans × two sizes make six measurements over the fixed session.
    for (auto [span, label] : { std::pair { 45.0f, "OverviewGraphComponent 45 s of 3 h" }, std::pair { 600.0f, "OverviewGraphComponent 10 min of 3 h" },
                                std::pair { 10800.0f, "OverviewGraphComponent all of 3 h" } })
        for (auto size : { juce::Point<int> { 860, 190 }, juce::Point<int> { 1600, 940 } })
            add<OverviewGraphComponent> (label, graph, size, [span] (OverviewGraphComponent& v)
            {
                v.setHistory (session.get());
                v.setTimeRangeSeconds (span);
            });

    // The goniometer fed a stereo tap of noise with some correlation.
    static StereoTapBuffer tap;
    {
        juce::Random rng (5);
        std::vector<float> l (65536), r (65536);

        for (size_t i = 0; i < l.size(); ++i)
        {
            const float common = rng.nextFloat() - 0.5f;
            // Each channel is 0.6 of a shared signal plus 0.2 of its own. The variances give a
            // correlation of 0.36 / (0.36 + 0.04) = 0.9.
            l[i] = 0.6f * common + 0.2f * (rng.nextFloat() - 0.5f);
            r[i] = 0.6f * common + 0.2f * (rng.nextFloat() - 0.5f);
        }

        // 65536 pairs are written once; every goniometer and Lissajous measurement reads this same
        // tap.
        tap.writeBlock (l.data(), r.data(), (int) l.size());
    }

    // Attaches the tap and ticks the view by hand each frame, with no timer running.
    auto goniometer = [] (StereoGoniometerComponent& v, int)
    {
        v.setTapBuffer (&tap);
        v.setActive (true);
        v.timerCallback();
    };

    // Three modes × two sizes make six measurements; modes above 1 are painted expanded.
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
    // Static ring and engine shared by every oscilloscope measurement.
    static orvale::VisualizerEngine engine;
    {
        // A capacity of 1 << 19 = 524288 samples holds the 48000 pushed here.
        ring.initialise (1 << 19);
        std::vector<float> mono (48000);

        // 0.0575 rad per sample is about 439 Hz at 48 kHz (0.0575 × 48000 / 2π).
        for (size_t i = 0; i < mono.size(); ++i)
            mono[i] = 0.6f * std::sin (0.0575f * (float) i);

        ring.pushMono (mono.data(), (int) mono.size());
        engine.setRingBuffer (&ring);
        orvale::UiSnapshot s;
        // The engine takes one default snapshot after the ring is attached and filled.
        engine.ingestSnapshot (s);
    }

    // Like the goniometer's feeder: wires the engine and tap, then ticks the scope by hand.
    auto osc = [] (orvale::OscPanel& v, int)
    {
        v.setVisualizerEngine (&engine);
        v.setStereoTap (&tap);
        v.setActive (true);
        v.getScope().timerCallback();
    };

    // Mode 1 shows the waveform, mode 2 the Lissajous figure of the white-noise tap; two sizes
    // each make four measurements.
    for (int mode : { 1, 2 })
        for (auto size : { juce::Point<int> { 380, 260 }, juce::Point<int> { 1600, 940 } })
            add<orvale::OscPanel> (mode == 1 ? "OscPanel waveform 10 ms" : "OscPanel Lissajous, white noise", osc, size, [mode] (orvale::OscPanel& v)
            {
                v.setDisplayMode (mode);
                v.setTimebaseMs (10.0);
                v.setExpandedMode (true);
            });

    // White noise is the Lissajous figure's worst case (every segment spans
    // the figure); programme material moves far less from sample to sample.
    static StereoTapBuffer programmeTap;
    {
        juce::Random rng (9);
        std::vector<float> l (65536), r (65536);
        float low = 0.0f, lowL = 0.0f, lowR = 0.0f;

        for (size_t i = 0; i < l.size(); ++i)
        {
            // Three one-pole low-passes. The shared one moves slowest (0.05 per sample) and
            // dominates both channels, so successive points of the figure stay close together.
            low += 0.05f * ((rng.nextFloat() - 0.5f) - low);
            lowL += 0.2f * ((rng.nextFloat() - 0.5f) - lowL);
            lowR += 0.2f * ((rng.nextFloat() - 0.5f) - lowR);
            l[i] = 3.0f * low + 1.2f * lowL;
            r[i] = 3.0f * low + 1.2f * lowR;
        }

        // A separate tap, so the white-noise Lissajous measurements above keep their own data.
        programmeTap.writeBlock (l.data(), r.data(), (int) l.size());
    }

    // The Lissajous figure again, this time on the low-passed tap, at the same two sizes.
    for (auto size : { juce::Point<int> { 380, 260 }, juce::Point<int> { 1600, 940 } })
        add<orvale::OscPanel> ("OscPanel Lissajous, low-passed noise", [] (orvale::OscPanel& v, int)
        {
            v.setVisualizerEngine (&engine);
            v.setStereoTap (&programmeTap);
            v.setActive (true);
            v.getScope().timerCallback();
        }, size, [] (orvale::OscPanel& v)
        {
            v.setDisplayMode (2);
            v.setExpandedMode (true);
        });

    // The live waveform over a moving level that crosses palette steps often:
    // a frame's worth of 512-sample blocks a tick, the history full.
    static orvale::WaveformLivePanel::LevelFifo levelFifo;
    // Static fifos shared by every waveform measurement, filled by the feeder below.
    static orvale::WaveformLivePanel::BandFifo bandFifo;

    auto waveform = [] (orvale::WaveformLivePanel& v, int i)
    {
        static juce::Random rng (11);
        // The block counter is static, so the level's sine keeps its phase across frames and
        // measurements.
        static std::int64_t block = 0;
        v.setFifos (&levelFifo, &bandFifo);

        // Two blocks on even frames and one on odd ones average 1.5 a tick. That is 90 blocks a
        // second, or 46080 samples, close to 48 kHz.
        for (int b = 0; b < (i % 2 == 0 ? 2 : 1); ++b, ++block)
        {
            // The level is clamped into 0..1, around a slow sine with noise on top.
            const float level = juce::jlimit (0.0f, 1.0f, 0.35f + 0.3f * std::sin ((float) block * 0.05f) + 0.15f * rng.nextFloat());
            levelFifo.push ({ level, level * 0.9f, level * 0.8f, level * 0.3f, 512 });
            bandFifo.push ({ 0.3f, 0.5f, 0.2f, 0.5f, level > 0.98f ? 0.01f : 0.0f, 512, level > 0.98f });
        }

        v.refreshEnvelopeHistory();
    };

    // Each entry pairs the expanded flag with a size, giving two compact and two expanded
    // measurements.
    const std::pair<bool, juce::Point<int>> waveformSizes[] = { { false, { 420, 220 } }, { false, { 900, 620 } }, { true, { 860, 520 } }, { true, { 1600, 940 } } };

    for (const auto& [expandedPanel, size] : waveformSizes)
        add<orvale::WaveformLivePanel> (expandedPanel ? "WaveformLivePanel expanded" : "WaveformLivePanel compact", waveform, size,
                                        [wide = expandedPanel] (orvale::WaveformLivePanel& v)
        {
            // Set-up makes the panel visible, picks the layout and turns it inactive before the
            // feeds begin.
            v.setVisible (true);
            v.setExpandedMode (wide);
            v.setActive (false);
        });

    // The spectrum over stereo noise with a tone, one analysis frame a poll,
    // from an analyser that resolves the bass as the processor's does.
    static SimpleSpectrumAnalyser analyser { true };

    auto spectrum = [] (orvale::SimpleSpectrumComponent& v, int)
    {
        static juce::Random rng (21);
        static std::int64_t n = 0;
        // One analyser frame per call, so each poll has exactly one new frame to show.
        std::vector<float> l (SimpleSpectrumAnalyser::frameSize), r (SimpleSpectrumAnalyser::frameSize);

        for (size_t i = 0; i < l.size(); ++i, ++n)
        {
            // n runs on across calls, so the tone stays continuous; 0.13 rad per sample is about
            // 993 Hz at 48 kHz.
            const float tone = 0.3f * std::sin (0.13f * (float) n);
            l[i] = tone + 0.2f * (rng.nextFloat() - 0.5f);
            r[i] = tone + 0.2f * (rng.nextFloat() - 0.5f);
        }

        // The analyser is shared and static, so the FFT state carries over between measurements.
        analyser.pushStereoSamples (l.data(), r.data(), (int) l.size());
        v.setAnalyser (&analyser);
        v.timerCallback();
    };

    // One compact and two expanded sizes.
    const std::pair<bool, juce::Point<int>> spectrumSizes[] = { { false, { 420, 260 } }, { true, { 860, 520 } }, { true, { 1600, 940 } } };

    for (const auto& [expandedView, size] : spectrumSizes)
        add<orvale::SimpleSpectrumComponent> (expandedView ? "SimpleSpectrum expanded L/R, FAST+SLOW" : "SimpleSpectrum compact", spectrum, size,
                                              [wide = expandedView] (orvale::SimpleSpectrumComponent& v)
        {
            v.setActive (false);
            v.setExpandedMode (wide);

            // Only the expanded view switches its channel mode and turns on the slow trace,
            // matching the label's L/R and FAST+SLOW.
            if (wide)
            {
                v.setChannelViewModeFromId (1, false);
                v.setSlowTraceEnabled (true, false);
            }
        });

    // The spectrogram: columns of a moving tone over noise, two per tick (120
    // a second), into a full ring.
    static orvale::SpectrogramColumnBuffer columns (512, 256);

    auto pushColumns = [] (int count)
    {
        static juce::Random rng (8);
        static int t = 0;
        // A column of 256 bins.
        std::vector<float> column (256);

        for (int c = 0; c < count; ++c, ++t)
        {
            for (size_t i = 0; i < column.size(); ++i)
                column[i] = 0.25f + 0.15f * rng.nextFloat() + (std::abs ((int) i - 100 - (t / 8) % 60) < 3 ? 0.5f : 0.0f);

            columns.pushColumn (column.data(), (int) column.size());
        }
    };

    // Two columns per tick make 120 a second, then the view renders whatever it has received.
    auto spectrogram = [pushColumns] (ScrollingTestSpectrogramComponent& v, int)
    {
        v.setColumnBuffer (&columns);
        pushColumns (2);
        v.renderColumnsToImage();
    };

    // One compact and two expanded sizes, as for the spectrum.
    const std::pair<bool, juce::Point<int>> spectrogramSizes[] = { { false, { 420, 300 } }, { true, { 860, 520 } }, { true, { 1600, 940 } } };

    for (const auto& [expandedView, size] : spectrogramSizes)
        add<ScrollingTestSpectrogramComponent> (expandedView ? "Spectrogram expanded" : "Spectrogram compact", spectrogram, size,
                                                [wide = expandedView] (ScrollingTestSpectrogramComponent& v)
        {
            // The view is made inactive before its mode changes and active again after.
            v.setActive (false);
            v.setExpandedMode (wide);
            v.setActive (true);
        });

    // Column writes alone: 90 and 180 columns a second at 60 ticks a second.
    for (int perSecond : { 90, 180 })
    {
        // A single static list serves both iterations; it owns each label's text.
        static std::vector<std::string> names;
        names.push_back ("Spectrogram column writes, " + std::to_string (perSecond) + " a second, 420x300 / 60 Hz frame");
        vantor::bench::measurements().push_back ({ names.back().c_str(), [perSecond, pushColumns]
        {
            const juce::ScopedJuceInitialiser_GUI gui;
            ScrollingTestSpectrogramComponent v;
            v.setSize (420, 300);
            v.setColumnBuffer (&columns);
            v.setSpeedMul (4.0f);
            // 600 ticks are ten seconds at 60 Hz; only column rendering is timed, with no paint.
            constexpr int ticks = 600;
            int owed = 0;
            const double seconds = vantor::bench::threadCpuSeconds ([&]
            {
                for (int i = 0; i < ticks; ++i)
                {
                    // Columns owed carry over between ticks. At 90 a second, tick one pushes 1 and
                    // keeps 30, tick two pushes 2 and keeps 0; that averages 1.5 a tick. At 180 it
                    // is exactly 3.
                    owed += perSecond;
                    pushColumns (owed / 60);
                    owed %= 60;
                    v.renderColumnsToImage();
                }
            });
            return seconds / ticks / frameSeconds;
        }, 0.05, "of a frame" });
    }

    // The rack's parts at the editor's default size (goal 3 % each).
    add<BenchTile<false>> ("ModuleTile at rest", [] (BenchTile<false>&, int) {}, { 420, 260 });
    // Feeders that do nothing: the tiles have no data and only repaint their chrome.
    add<BenchTile<true>> ("ModuleTile hovered", [] (BenchTile<true>&, int) {}, { 420, 260 });
    // The active module alternates every frame, so each paint shows a change.
    add<RackTopBar> ("ModuleTopBar", [] (RackTopBar& bar, int i) { bar.setActiveModule (i % 2 == 0 ? 2 : 3); }, { 1250, 90 });

    // The goal is lowered to 0.03 for the last three entries, the two tiles and the top bar. This
    // depends on them being the last ones added.
    for (size_t i = vantor::bench::measurements().size() - 3; i < vantor::bench::measurements().size(); ++i)
        vantor::bench::measurements()[i].goal = 0.03;

    vantor::bench::measurements().push_back ({ "VisualizerEngine ingestSnapshot (800 new samples) / 60 Hz frame", []
    {
        orvale::audio::AudioRingBuffer liveRing;
        // The ring is twice the 1 << 19 of the shared one and is used by this measurement alone.
        liveRing.initialise (1 << 20);
        orvale::VisualizerEngine e;
        e.setRingBuffer (&liveRing);
        std::vector<float> chunk (800);

        for (size_t i = 0; i < chunk.size(); ++i)
            chunk[i] = std::sin (0.05f * (float) i);

        // 800 new samples per tick at 60 ticks a second are 48000 a second. 2000 ticks make the
        // per-tick time stable.
        constexpr int ticks = 2000;
        const orvale::UiSnapshot s;
        const double seconds = vantor::bench::threadCpuSeconds ([&]
        {
            for (int i = 0; i < ticks; ++i)
            {
                liveRing.pushMono (chunk.data(), (int) chunk.size());
                // A default snapshot each tick; the ring grows by 800 samples before each ingest.
                e.ingestSnapshot (s);
            }
        });
        return seconds / ticks / frameSeconds;
    }, 0.05, "of a frame" });

    vantor::bench::measurements().push_back ({ "StereoGoniometer tick (8192 pairs analysed) / 60 Hz frame", []
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        StereoGoniometerComponent v;
        v.setTapBuffer (&tap);
        v.setActive (true);
        constexpr int ticks = 600;
        // The tick alone, without painting, over the same static tap as the goniometer views.
        const double seconds = vantor::bench::threadCpuSeconds ([&] { for (int i = 0; i < ticks; ++i) v.timerCallback(); });
        return seconds / ticks / frameSeconds;
    }, 0.05, "of a frame" });

    return true;
}();
} // namespace

#include "ui/LineRaster.h"

#include <benchmark/benchmark.h>

namespace
{
/** The X/Y figure's raster alone: 1024 segments of low-passed stereo noise
    at 380 x 260, with the figure's length in pixels as a counter. */
void BM_LineRasterFigure (benchmark::State& state)
{
    // The image is created once and never cleared, so every iteration draws over the previous
    // ones.
    juce::Image image (juce::Image::ARGB, 380, 260, true);
    juce::Random rng (3);
    std::vector<juce::Point<float>> points (1024);
    float low = 0.0f, lowL = 0.0f, lowR = 0.0f;

    for (auto& p : points)
    {
        low += 0.05f * ((rng.nextFloat() - 0.5f) - low);
        lowL += 0.2f * ((rng.nextFloat() - 0.5f) - lowL);
        lowR += 0.2f * ((rng.nextFloat() - 0.5f) - lowR);
        const float l = 3.0f * low + 1.2f * lowL, r = 3.0f * low + 1.2f * lowR;
        // Left maps to x across 0..380 and right to y across 0..260, with +1 at the top. Both are
        // clamped to ±1 first, so no point leaves the image.
        p = { (0.5f + 0.5f * juce::jlimit (-1.0f, 1.0f, l)) * 380.0f, (0.5f - 0.5f * juce::jlimit (-1.0f, 1.0f, r)) * 260.0f };
    }

    double length = 0.0;

    // The figure's length is summed once, outside the timed loop: the sum of all 1023 segment
    // lengths.
    for (size_t i = 1; i < points.size(); ++i)
        length += points[i].getDistanceFrom (points[i - 1]);

    for (auto _ : state)
    {
        // A fresh raster each iteration, so any set-up it does is timed along with the drawing.
        orvale::LineRaster raster (image);
        raster.drawPolyline (points.data(), points.size(), juce::Colour (0xFF4A9EFF), 1.3f);
        benchmark::DoNotOptimize (raster.getTouchedArea());
    }

    // A plain counter, reported as it stands rather than as a rate.
    state.counters["lengthPx"] = length;
}
// Registered with the library's default settings, unlike the measurements above.
BENCHMARK (BM_LineRasterFigure);
} // namespace
