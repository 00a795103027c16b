/*
 * Paints each of the plugin's views, fed by simulated playback, in every theme at two sizes, and
 * writes the images and an HTML index to a gallery folder; a second test paints the overlays that
 * open over a live rack. entries() describes each view as a GalleryEntry: a factory that builds it
 * already configured, a feed callback that wires it to a harness's processor and hands it each
 * drained snapshot, and the sizes to paint. The first test builds views in batches, plays each
 * batch through harnesses side by side, detaches each view from its processor's buffers, then
 * paints and saves it before that harness is destroyed. The theme is global state in ThemeManager,
 * so each paint sets it and both tests leave ProDark set at the end.
 */
#include "modules/MetersDashboardView.h"
#include "modules/OscPanel.h"
#include "modules/WaveformLivePanel.h"
#include "modules/SimpleSpectrumComponent.h"
#include "modules/ScrollingTestSpectrogramComponent.h"
#include "rack/MetersSidePanel.h"
#include "rack/ModuleTile.h"
#include "rack/ModuleTopBar.h"
#include "rack/LayoutDialog.h"
#include "services/AboutOverlay.h"
#include "services/CrashPromptOverlay.h"
#include "ui/FileAnalysisOverlay.h"
#include "ui/OrvaleLookAndFeel.h"
#include "rack/ModuleRack.h"
#include "support/RackFeeder.h"
#include "modules/OverviewGraphComponent.h"
#include "modules/ReferenceView.h"
#include "modules/StatsRailComponent.h"
#include "modules/StereoGoniometerComponent.h"
#include "support/TestHost.h"
#include "support/ViewHarness.h"
#include "ui/ThemeManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

using orvale::OscPanel;
using orvale::Theme;
using vantor::test::Programme;
using vantor::test::ViewHarness;

namespace
{
/** A tile framing a live spectrum, as the rack shows it. */
struct SpectrumTile : juce::Component
{
    // Declared before the tile so it is constructed first: the tile's initialiser takes a
    // reference to it.
    orvale::SimpleSpectrumComponent view;
    orvale::ModuleTile tile { "Spectrum", view };
    // The header stays shown and the overlay is on, so the tile paints as it does in the rack.
    SpectrumTile()
    {
        addAndMakeVisible (tile);
        tile.setHeaderHeight (24);
        tile.setPersistentHeader (true);
        tile.setOverlayVisible (true);
    }
    // A 6 px margin on every side: at the default 432x272 the tile gets 420x260, the size the bare
    // spectrum entry uses.
    void resized() override { tile.setBounds (getLocalBounds().reduced (6)); }
};

/** The whole rack, every module on, fed as the editor feeds it. */
struct LiveRack : juce::Component
{
    // Members are built in this order and destroyed in reverse, so the rack goes before the engine
    // and the preferences it was configured with.
    orvale::Preferences preferences;
    orvale::VisualizerEngine engine;
    orvale::ModuleRack rack;
    // The processor the rack is configured for; null until the first feed and again after
    // disconnect().
    OrvaleAudioProcessor* connected = nullptr;

    // The component marks itself visible because nothing else does, and the rack is added as a
    // visible child of it.
    LiveRack()
    {
        setVisible (true);
        addAndMakeVisible (rack);
    }

    // Disconnecting here shuts the rack down and clears the engine's ring pointer before any
    // member is destroyed.
    ~LiveRack() override { disconnect(); }

    // The first snapshot from a processor, or the first after switching to another one, connects
    // the engine and configures the rack; every call then forwards the snapshot through feedRack.
    void feed (const orvale::UiSnapshot& s, OrvaleAudioProcessor& p)
    {
        if (connected != &p)
        {
            engine.setRingBuffer (&p.getAudioRing());
            rack.configure (p, preferences, engine);
            // Set right after configure, so the mask is in place before the first snapshot reaches
            // the rack.
            rack.setEnabledMask (0x5F, false);
            connected = &p;
        }

        vantor::test::feedRack (rack, engine, s);
    }

    // Does nothing when not connected, so the test may call it and the destructor may call it
    // again; the rack begins its shutdown before the engine loses its ring.
    void disconnect()
    {
        if (connected != nullptr)
        {
            rack.beginShutdown();
            engine.setRingBuffer (nullptr);
            connected = nullptr;
        }
    }

    void resized() override { rack.setBounds (getLocalBounds()); }
};

/** One view as the gallery shows it: how to make it, what to feed it, and
    its default and largest sizes. */
struct GalleryEntry
{
    // Used for the image file names and the index's section headings.
    juce::String name;
    // Returns a new view each call, configured as the entry's name says.
    std::function<std::unique_ptr<juce::Component>()> make;
    // Gets the view that make built, each drained snapshot and the harness's processor; it casts
    // the view to the type make creates, so the two must agree.
    std::function<void (juce::Component&, const orvale::UiSnapshot&, OrvaleAudioProcessor&)> feed;
    // The view is sized to defaultSize while it plays; both sizes are painted afterwards.
    juce::Point<int> defaultSize, largestSize;
};

// The feed lambdas below are shared by several entries, and the factories capture their settings
// by value, so every make() call builds an independent view.
std::vector<GalleryEntry> entries()
{
    // The dashboard needs only the metering readouts of each snapshot.
    auto dashboard = [] (juce::Component& c, const orvale::UiSnapshot& s, OrvaleAudioProcessor&) { static_cast<orvale::MetersDashboardView&> (c).setReadouts (s.metering); };
    auto rail = [] (juce::Component& c, const orvale::UiSnapshot& s, OrvaleAudioProcessor&) { static_cast<orvale::StatsRailComponent&> (c).setStats (s.metering); };
    auto reference = [] (juce::Component& c, const orvale::UiSnapshot& s, OrvaleAudioProcessor&) { static_cast<orvale::ReferenceView&> (c).setSnapshot (s); };
    // The oscilloscope reads an engine of its own here, fed from the harness's
    // processor as the editor feeds it.
    auto osc = [] (juce::Component& c, const orvale::UiSnapshot& s, OrvaleAudioProcessor& p)
    {
        // The engine is created for a panel on its first tick and kept for every later tick, so
        // the panel reads state that accumulates over the whole programme.
        auto& panel = static_cast<OscPanel&> (c);
        // One engine per panel: several panels may play at once.
        static std::map<juce::Component*, std::unique_ptr<orvale::VisualizerEngine>> engines;
        auto& slot = engines[&c];

        if (slot == nullptr)
            slot = std::make_unique<orvale::VisualizerEngine>();

        auto& engine = *slot;
        // Pointed again at this processor's ring on every tick, then handed the snapshot.
        engine.setRingBuffer (&p.getAudioRing());
        engine.ingestSnapshot (s);
        panel.setVisualizerEngine (&engine);
        panel.setStereoTap (&p.getStereoTap());
        panel.setActive (true);
        // The scope's timer callback is called directly so it draws from what was just ingested,
        // without waiting for its own timer.
        panel.getScope().timerCallback();
    };
    // Each call returns a factory with the mode and the expanded flag baked in.
    auto oscIn = [] (int mode, bool expanded)
    {
        return [mode, expanded]
        {
            auto v = std::make_unique<OscPanel>();
            v->setDisplayMode (mode);
            v->setExpandedMode (expanded);
            return std::unique_ptr<juce::Component> (std::move (v));
        };
    };
    // The graph reads the processor's loudness history directly; the snapshot is not used.
    auto graph = [] (juce::Component& c, const orvale::UiSnapshot&, OrvaleAudioProcessor& p)
    {
        auto& view = static_cast<orvale::OverviewGraphComponent&> (c);
        view.setHistory (&p.getLoudnessHistory());
        view.refresh();
    };
    // Builds the graph in compact or expanded form.
    auto graphIn = [] (bool expanded)
    {
        return [expanded]
        {
            auto v = std::make_unique<orvale::OverviewGraphComponent>();
            v->setExpandedMode (expanded);
            return std::unique_ptr<juce::Component> (std::move (v));
        };
    };
    // The goniometer reads the processor's stereo tap and the snapshot, and draws through a direct
    // call to its timer callback.
    auto goniometer = [] (juce::Component& c, const orvale::UiSnapshot& s, OrvaleAudioProcessor& p)
    {
        auto& view = static_cast<orvale::StereoGoniometerComponent&> (c);
        view.setTapBuffer (&p.getStereoTap());
        view.setActive (true);
        view.setSnapshot (s);
        view.timerCallback();
    };
    // Builds the goniometer in the given display mode, compact or expanded.
    auto goniometerIn = [] (int mode, bool expanded)
    {
        return [mode, expanded]
        {
            auto v = std::make_unique<orvale::StereoGoniometerComponent>();
            v->setDisplayModeFromId (mode, false);
            v->setExpandedMode (expanded);
            return std::unique_ptr<juce::Component> (std::move (v));
        };
    };

    // The waveform takes the processor's sample rate source, its level and band FIFOs and the
    // snapshot, then rebuilds its envelope history.
    auto waveform = [] (juce::Component& c, const orvale::UiSnapshot& s, OrvaleAudioProcessor& p)
    {
        auto& panel = static_cast<orvale::WaveformLivePanel&> (c);
        panel.setSampleRateSource (p.getEditorFeeds().sampleRate);
        panel.setFifos (&p.getLevelFifo(), &p.getBandFifo());
        panel.setSnapshot (s);
        panel.refreshEnvelopeHistory();
    };
    // Builds the waveform panel, compact or expanded.
    auto waveformIn = [] (bool expanded)
    {
        return [expanded]
        {
            auto v = std::make_unique<orvale::WaveformLivePanel>();
            v->setExpandedMode (expanded);
            // Marked visible here because the gallery never adds it to a parent.
            v->setVisible (true);
            return std::unique_ptr<juce::Component> (std::move (v));
        };
    };

    // The spectrum pulls from the processor's analyser; the snapshot is not used.
    auto spectrum = [] (juce::Component& c, const orvale::UiSnapshot&, OrvaleAudioProcessor& p)
    {
        auto& view = static_cast<orvale::SimpleSpectrumComponent&> (c);
        view.setAnalyser (&p.getSpectrumAnalyser());
        view.timerCallback();
    };
    // Builds the spectrum with a channel view mode, the expanded flag and the slow trace on or
    // off.
    auto spectrumIn = [] (int mode, bool expanded, bool slow)
    {
        return [mode, expanded, slow]
        {
            auto v = std::make_unique<orvale::SimpleSpectrumComponent>();
            v->setChannelViewModeFromId (mode, false);
            v->setExpandedMode (expanded);
            v->setSlowTraceEnabled (slow, false);
            return std::unique_ptr<juce::Component> (std::move (v));
        };
    };
    // The spectrogram is wired to the processor's column buffer and engine, and takes the
    // snapshot's sample rate.
    auto spectrogram = [] (juce::Component& c, const orvale::UiSnapshot& s, OrvaleAudioProcessor& p)
    {
        auto& view = static_cast<ScrollingTestSpectrogramComponent&> (c);
        view.setColumnBuffer (p.getSpectrogramColumns());
        view.setEngine (p.getSpectrogramEngine());
        view.setSampleRate (s.sampleRate);
        // The engine runs on its own thread; the harness plays faster than
        // real time.
        juce::Thread::sleep (2);
        // Columns are rendered explicitly each tick, after the pause above.
        view.renderColumnsToImage();
    };
    // Builds the spectrogram, compact or expanded.
    auto spectrogramIn = [] (bool expanded)
    {
        return [expanded]
        {
            auto v = std::make_unique<ScrollingTestSpectrogramComponent>();
            v->setExpandedMode (expanded);
            return std::unique_ptr<juce::Component> (std::move (v));
        };
    };

    // The rack's parts: a tile framing a live spectrum, the top bar with the
    // rack's tabs and status, the side panel in its three looks.
    auto tile = [] (juce::Component& c, const orvale::UiSnapshot&, OrvaleAudioProcessor& p)
    {
        // The spectrum inside the tile is fed as the bare spectrum is.
        auto& t = static_cast<SpectrumTile&> (c);
        t.view.setAnalyser (&p.getSpectrumAnalyser());
        t.view.timerCallback();
    };
    auto topBar = [] (juce::Component& c, const orvale::UiSnapshot& s, OrvaleAudioProcessor&)
    {
        auto& bar = static_cast<orvale::ModuleTopBar&> (c);
        // Sample rate in kHz with one decimal: a snapshot at 48000 Hz gives "48.0 kHz".
        bar.setStatusText (juce::String::fromUTF8 ("LIVE \xe2\x80\xa2 ") + juce::String (s.sampleRate / 1000.0, 1) + " kHz");
    };
    auto topBarIn = []
    {
        // Seven modules with their ids, listed in tab order; the module with id 4 is shown
        // disabled.
        auto bar = std::make_unique<orvale::ModuleTopBar>();
        bar->setModules ({ { 5, "Meters" }, { 0, "Stereo" }, { 1, "Oscilloscope" }, { 2, "Spectrum" }, { 3, "Waveform" }, { 6, "Graph" }, { 4, "Spectro" } });
        bar->setModuleEnabled (4, false);
        return std::unique_ptr<juce::Component> (std::move (bar));
    };
    auto sidePanel = [] (juce::Component& c, const orvale::UiSnapshot& s, OrvaleAudioProcessor&)
    {
        // The panel takes the readouts; the rail is updated too when it is the first child of the
        // viewport's viewed component.
        auto& panel = static_cast<orvale::MetersSidePanel&> (c);
        panel.setReadouts (s.metering);

        if (auto* railView = dynamic_cast<orvale::StatsRailComponent*> (panel.getViewport().getViewedComponent()->getNumChildComponents() > 0
                                                                        ? panel.getViewport().getViewedComponent()->getChildComponent (0) : nullptr))
            railView->setStats (s.metering);
    };
    // Look 1 is the detailed view, look 2 is collapsed, and any other value keeps the default.
    auto sidePanelIn = [] (int look)
    {
        return [look]
        {
            // The panel does not own its widgets: the rail lives beside it.
            struct Panel : orvale::MetersSidePanel
            {
                // The subclass holds the rail, so it lives exactly as long as the panel that shows
                // it.
                orvale::StatsRailComponent rail;
            };
            auto panel = std::make_unique<Panel>();
            // The rail is registered under a widget key, as the panel's only widget.
            panel->setWidgets ({ { "meters.main", &panel->rail } });

            if (look == 1)
                panel->setViewMode (orvale::MetersSidePanel::SidePanelMetersView::Detailed);
            else if (look == 2)
                panel->setCollapsed (true);

            return std::unique_ptr<juce::Component> (std::move (panel));
        };
    };

    auto railIn = [] (bool wide, bool expanded)
    {
        return [wide, expanded]
        {
            // Builds the stats rail, wide or narrow, compact or expanded.
            auto r = std::make_unique<orvale::StatsRailComponent>();
            r->setWideTileMode (wide);
            r->setExpandedMode (expanded);
            return std::unique_ptr<juce::Component> (std::move (r));
        };
    };

    // The order here is both the order of the batches and the order of the sections in index.html;
    // there are 28 entries.
    return {
        { "dashboard", [] { return std::unique_ptr<juce::Component> (new orvale::MetersDashboardView()); }, dashboard, { 210, 460 }, { 520, 900 } },
        { "statsrail-compact", railIn (false, false), rail, { 200, 240 }, { 520, 420 } },
        { "statsrail-wide", railIn (true, false), rail, { 420, 220 }, { 900, 420 } },
        { "statsrail-expanded", railIn (false, true), rail, { 860, 520 }, { 1600, 940 } },
        { "reference", [] { return std::unique_ptr<juce::Component> (new orvale::ReferenceView()); }, reference, { 760, 560 }, { 1600, 940 } },
        { "reference-ebu-r128", []
          {
              // The standard is chosen before the first snapshot arrives.
              auto view = std::make_unique<orvale::ReferenceView>();
              view->getStandardsPanel().setChoice ("ebu-r128", {});
              return std::unique_ptr<juce::Component> (std::move (view));
          }, reference, { 760, 560 }, { 1600, 940 } },
        { "reference-audiobook-narrow", []
          {
              // The audiobook standard, painted at a narrower range of sizes.
              auto view = std::make_unique<orvale::ReferenceView>();
              view->getStandardsPanel().setChoice ("audiobook", {});
              return std::unique_ptr<juce::Component> (std::move (view));
          }, reference, { 700, 620 }, { 740, 700 } },
        { "oscilloscope", oscIn (1, false), osc, { 380, 260 }, { 900, 620 } },
        { "oscilloscope-lissajous-expanded", oscIn (2, true), osc, { 860, 520 }, { 1600, 940 } },
        { "waveform", waveformIn (false), waveform, { 420, 220 }, { 900, 620 } },
        { "waveform-expanded", waveformIn (true), waveform, { 860, 520 }, { 1600, 940 } },
        { "spectrum", spectrumIn (3, false, false), spectrum, { 420, 260 }, { 900, 620 } },
        { "spectrum-lr-expanded", spectrumIn (1, true, true), spectrum, { 860, 520 }, { 1600, 940 } },
        { "spectrum-ms-expanded", spectrumIn (2, true, false), spectrum, { 860, 520 }, { 1600, 940 } },
        { "spectrogram", spectrogramIn (false), spectrogram, { 420, 300 }, { 900, 620 } },
        { "spectrogram-expanded", spectrogramIn (true), spectrogram, { 860, 520 }, { 1600, 940 } },
        { "tile-spectrum", [] { return std::unique_ptr<juce::Component> (new SpectrumTile()); }, tile, { 432, 272 }, { 900, 620 } },
        { "topbar", topBarIn, topBar, { 1250, 90 }, { 1920, 120 } },
        { "sidepanel-dashboard", sidePanelIn (0), sidePanel, { 170, 560 }, { 520, 900 } },
        { "sidepanel-detailed", sidePanelIn (1), sidePanel, { 210, 560 }, { 520, 900 } },
        { "sidepanel-collapsed", sidePanelIn (2), sidePanel, { 40, 560 }, { 40, 900 } },
        { "rack", [] { return std::unique_ptr<juce::Component> (new LiveRack()); },
          [] (juce::Component& c, const orvale::UiSnapshot& s, OrvaleAudioProcessor& p) { static_cast<LiveRack&> (c).feed (s, p); }, { 1250, 760 }, { 1920, 1080 } },
        { "graph", graphIn (false), graph, { 860, 190 }, { 1600, 420 } },
        { "graph-expanded", graphIn (true), graph, { 1200, 620 }, { 1600, 940 } },
        { "goniometer-vectorscope", goniometerIn (1, false), goniometer, { 380, 260 }, { 900, 620 } },
        { "goniometer-vectorscope-expanded", goniometerIn (1, true), goniometer, { 860, 520 }, { 1600, 940 } },
        { "goniometer-field", goniometerIn (2, true), goniometer, { 860, 520 }, { 1600, 940 } },
        { "goniometer-ms", goniometerIn (3, true), goniometer, { 860, 520 }, { 1600, 940 } },
    };
}

// A non-empty VANTOR_GALLERY_DIR overrides the default, which is a "gallery" folder in the
// screenshot directory.
juce::File galleryFolder()
{
    if (const char* dir = std::getenv ("VANTOR_GALLERY_DIR"); dir != nullptr && *dir != 0)
        return juce::File (dir);

    return juce::File (VANTOR_SCREENSHOT_DIR).getChildFile ("gallery");
}

// Any theme other than LiquidGlass and Cinematic is named "pro-dark".
juce::String themeName (Theme t)
{
    return t == Theme::LiquidGlass ? "liquid-glass" : (t == Theme::Cinematic ? "cinematic" : "pro-dark");
}
} // namespace

// Writes every view for each programme at both of its sizes in all three themes: with 28 entries
// that is 28 × 3 × 2 × 3 = 504 images.
TEST (ViewGallery, EveryViewInEveryThemeAtDefaultAndLargestSize)
{
    const auto folder = galleryFolder();
    // Both gallery tests may create it (and its parents) at once: JUCE then
    // fails in the one that loses the race for a parent, so it tries again.
    for (int attempt = 0; attempt < 5 && ! folder.isDirectory(); ++attempt)
        folder.createDirectory();

    // With no folder nothing can be written, so the test stops here.
    ASSERT_TRUE (folder.isDirectory());

    // The programme and how many seconds of it each view plays.
    struct Feed { Programme programme; double seconds; };
    // Silence plays for only 2 s.
    const std::vector<Feed> programmes { { Programme::sineAtMinus23(), 10.0 }, { Programme::loudMaster(), 10.0 }, { Programme::silence(), 2.0 } };

    // The index's head; the figures are appended after all painting is done.
    juce::String html ("<!doctype html><meta charset=\"utf-8\"><title>Vantor v2 views</title>\n"
                       "<style>body{background:#111;color:#ddd;font-family:sans-serif}img{border:1px solid #333;margin:4px;max-width:100%}"
                       "figure{display:inline-block;vertical-align:top}</style>\n");

    const auto all = entries();
    // The figures of each view and programme, listed view by view at the end.
    std::vector<juce::String> figures (all.size() * programmes.size());
    // Each view plays through a harness of its own, as if alone; a dozen play
    // at once, so their analysis workers catch up side by side.
    constexpr size_t viewsPlayingAtOnce = 13;

    // Each programme plays every batch from the start with fresh views and harnesses.
    for (size_t p = 0; p < programmes.size(); ++p)
    {
        const auto& feed = programmes[p];

        for (size_t first = 0; first < all.size(); first += viewsPlayingAtOnce)
        {
            // With 28 entries and 13 at a time the batches hold 13, 13 and 2 views.
            const auto count = std::min (viewsPlayingAtOnce, all.size() - first);
            std::vector<std::unique_ptr<juce::Component>> views;
            std::vector<std::unique_ptr<ViewHarness>> harnesses;
            std::vector<ViewHarness::Player> players;

            // Each view is set to its default size before it plays.
            for (size_t k = 0; k < count; ++k)
            {
                const auto& entry = all[first + k];
                views.push_back (entry.make());
                views.back()->setBounds (0, 0, entry.defaultSize.x, entry.defaultSize.y);
                harnesses.push_back (std::make_unique<ViewHarness>());
            }

            for (size_t k = 0; k < count; ++k)
            {
                auto* view = views[k].get();
                auto* harness = harnesses[k].get();
                const auto* entry = &all[first + k];
                // The lambda keeps raw pointers to the entry, the view and the harness; all of
                // them outlive playTogether below.
                players.push_back ({ *harness, [entry, view, harness] (const orvale::UiSnapshot& s) { entry->feed (*view, s, harness->getProcessor()); } });
            }

            // Every harness of the batch plays the same programme in lockstep on this thread.
            ViewHarness::playTogether (feed.programme, feed.seconds, players);

            // What a user sees a moment later: the glides have settled.
            vantor::test::waitUntil ([] { return false; }, 400);

            for (size_t k = 0; k < count; ++k)
            {
                const auto& entry = all[first + k];
                auto& figure = figures[(first + k) * programmes.size() + p];
                // Moved out so the view is destroyed at the end of this iteration, after its
                // harness has been reset.
                auto view = std::move (views[k]);

                // Each view drops its pointers into the processor's buffers and stops its own
                // updates before the harness goes; views of other types hold none of these.
                if (auto* g = dynamic_cast<orvale::StereoGoniometerComponent*> (view.get()))
                    g->setTapBuffer (nullptr);

                if (auto* o = dynamic_cast<OscPanel*> (view.get()))
                {
                    o->setStereoTap (nullptr);
                    o->setActive (false);
                }

                // The rack shuts down and its engine lets go of the processor's ring.
                if (auto* lr = dynamic_cast<LiveRack*> (view.get()))
                    lr->disconnect();

                // A SpectrumTile is not a SimpleSpectrumComponent, so its inner spectrum is
                // detached separately.
                if (auto* st = dynamic_cast<SpectrumTile*> (view.get()))
                {
                    st->view.setActive (false);
                    st->view.setAnalyser (nullptr);
                }

                if (auto* sp = dynamic_cast<orvale::SimpleSpectrumComponent*> (view.get()))
                {
                    sp->setActive (false);
                    sp->setAnalyser (nullptr);
                }

                if (auto* sg = dynamic_cast<ScrollingTestSpectrogramComponent*> (view.get()))
                {
                    sg->setActive (false);
                    sg->setColumnBuffer (nullptr);
                    sg->setEngine (nullptr);
                }

                if (auto* w = dynamic_cast<orvale::WaveformLivePanel*> (view.get()))
                {
                    w->setActive (false);
                    w->setFifos (nullptr, nullptr);
                    w->setSampleRateSource (nullptr);
                }

                // Painted at the default size first, then at the largest, in each theme.
                for (auto size : { entry.defaultSize, entry.largestSize })
                {
                    for (auto theme : { Theme::ProDark, Theme::LiquidGlass, Theme::Cinematic })
                    {
                        // Painting twice lets the glides of the first frame settle
                        // into what a user sees after a moment.
                        auto image = ViewHarness::paint (*view, size.x, size.y, theme);
                        // Read after paint has set the theme, so the image is compared with that
                        // theme's background.
                        const auto background = orvale::ThemeManager::instance().getTokens().background;
                        EXPECT_TRUE (vantor::test::anyPixelDiffers (image, image.getBounds(), background))
                            << entry.name << " painted nothing";

                        // For example "spectrum-silence-420x260-cinematic.png".
                        const auto file = entry.name + "-" + feed.programme.name + "-" + juce::String (size.x) + "x"
                                          + juce::String (size.y) + "-" + themeName (theme) + ".png";
                        // FileOutputStream keeps an existing file's contents and writes at its
                        // end, so the position is reset and the file truncated to overwrite an
                        // image from an earlier run.
                        juce::FileOutputStream out (folder.getChildFile (file));
                        out.setPosition (0);
                        out.truncate();
                        ASSERT_TRUE (out.openedOk());
                        juce::PNGImageFormat().writeImageToStream (image, out);
                        // Appended to this view's figure slot for the current programme.
                        figure << "<figure><img src=\"" << file << "\"><figcaption>" << file << "</figcaption></figure>\n";
                    }
                }

                // The harness goes before the view, which may still point into it.
                harnesses[k].reset();
            }
        }
    }

    // Sections follow the order of entries(), each listing its programmes in the order they
    // played.
    for (size_t i = 0; i < all.size(); ++i)
    {
        html << "<h2>" << all[i].name << "</h2>\n";

        for (size_t p = 0; p < programmes.size(); ++p)
            html << figures[i * programmes.size() + p];
    }

    // Leaves the default theme set for tests that run after this one.
    orvale::ThemeManager::instance().setTheme (Theme::ProDark, false);
    // The index is written only after every image has been saved.
    ASSERT_TRUE (folder.getChildFile ("index.html").replaceWithText (html));
}

TEST (ViewGallery, OverlaysInEveryTheme)
{
    // What opens over the live rack: the spectrograph's options sheet (a
    // call-out in the window), the layout dialog over its scrim, and the
    // editor's crash prompt and about overlay, the file analysis card (a
    // result and a failure) and the top bar's Reset with the meters hidden.
    const auto folder = galleryFolder();
    // Both gallery tests may create it (and its parents) at once: JUCE then
    // fails in the one that loses the race for a parent, so it tries again.
    for (int attempt = 0; attempt < 5 && ! folder.isDirectory(); ++attempt)
        folder.createDirectory();

    ASSERT_TRUE (folder.isDirectory());
    // Image file prefixes, in the order of the overlay numbers below; number 3 is the about
    // overlay, the final else branch.
    const char* names[] { "rack-options-sheet-", "rack-layout-dialog-", "crash-prompt-", "about-overlay-",
                          "file-analysis-", "file-analysis-failed-", "rack-reset-in-top-bar-" };

    // 7 overlays × 2 sizes × 3 themes gives 42 images, each from a fresh rack that has played its
    // own 4 s.
    for (int overlay = 0; overlay < 7; ++overlay)
    {
        // The editor's first size and its largest.
        for (auto size : { juce::Point<int> (700, 450), juce::Point<int> (1920, 1080) })
        for (auto theme : { Theme::ProDark, Theme::LiquidGlass, Theme::Cinematic })
        {
            // Set before the rack exists as well as after playback, so the rack is configured in
            // this theme.
            orvale::ThemeManager::instance().setTheme (theme, true);
            LiveRack window;
            // Cleared from the window again at the end of the iteration.
            orvale::OrvaleLookAndFeel lookAndFeel; // the editor's, which the overlays draw with
            window.setLookAndFeel (&lookAndFeel);
            window.setBounds (0, 0, size.x, size.y);
            // Declared after the window, so they are destroyed before it.
            orvale::CrashPromptOverlay crashPrompt;
            orvale::AboutOverlay about;
            orvale::FileAnalysisOverlay fileAnalysis;

            for (auto* c : { (juce::Component*) &crashPrompt, (juce::Component*) &about, (juce::Component*) &fileAnalysis })
            {
                // Added hidden; only the one whose show call runs below becomes visible, covering
                // the whole window.
                window.addChildComponent (c);
                c->setBounds (window.getLocalBounds());
            }

            ViewHarness harness;
            // Four seconds of the loud master give the rack readouts to show beneath the overlay.
            harness.play (Programme::loudMaster(), 4.0, [&] (const orvale::UiSnapshot& s) { window.feed (s, harness.getProcessor()); });
            vantor::test::waitUntil ([] { return false; }, 300);
            // The rack took the stored theme when it was configured.
            orvale::ThemeManager::instance().setTheme (theme, true);

            auto& rack = window.rack;
            const auto name = juce::String (names[overlay]) + juce::String (size.x) + "x" + juce::String (size.y) + "-" + themeName (theme) + ".png";
            juce::Rectangle<int> overlayBounds;
            // The colour the card check expects; the crash prompt and the about overlay replace it
            // with colours of their own.
            auto cardColour = orvale::ThemeManager::instance().getTokens().sheetBackground;

            if (overlay == 0)
            {
                // The options sheet is the first child of the call-out; its area is mapped into
                // window coordinates.
                rack.openOptionsSheet (orvale::ModuleRack::ModuleId::Spectrograph, rack.tileFor (orvale::ModuleRack::ModuleId::Spectrograph).getOptionsButton());
                auto* box = rack.getOptionsCallOut();
                ASSERT_NE (box, nullptr);
                auto* sheet = box->getChildComponent (0);
                overlayBounds = window.getLocalArea (sheet, sheet->getLocalBounds());
                // The sheet's size is checked exactly: 226 × 250.
                EXPECT_EQ (overlayBounds.getWidth(), 226);
                EXPECT_EQ (overlayBounds.getHeight(), 250);
            }
            else if (overlay == 1)
            {
                // The dialog's bounds are taken as the rack gives them.
                rack.showLayoutDialog();
                ASSERT_TRUE (rack.isLayoutDialogVisible());
                overlayBounds = rack.getLayoutDialog()->getBounds();
            }
            else if (overlay == 2)
            {
                // A crash record with type, message and summary filled in, shown by the prompt.
                orvale::CrashInfo info;
                info.type = "SIGSEGV";
                info.message = "Segmentation fault in the audio thread";
                info.summary = "SIGSEGV: Segmentation fault in the audio thread";
                crashPrompt.showPrompt (info);
                overlayBounds = crashPrompt.getCardBounds();
                cardColour = juce::Colour (0xff121212);
            }
            else if (overlay == 4 || overlay == 5)
            {
                if (overlay == 4)
                {
                    // The figures of a -23 LUFS stereo 1 kHz tone of 20 s.
                    orvale::AnalysisResult r;
                    r.integratedLufs = -23.0;
                    r.loudnessRangeLu = 0.0;
                    r.truePeakDbtp = r.samplePeakDbfs = -23.0;
                    r.durationSeconds = 20.0;
                    r.completed = true;
                    fileAnalysis.showResult ("seq-3341-1-16bit.wav", r, false);
                }
                else
                {
                    // A failure card, with the file's name and the reason shown.
                    fileAnalysis.showFailure ("damaged-header.wav", "unsupported: 20294 channels (at most 64)");
                }

                overlayBounds = fileAnalysis.getCardBounds();
            }
            else if (overlay == 6)
            {
                // Turning the meters off and running the rack's timer once, directly, makes the
                // top bar show its Reset without waiting for the timer.
                rack.handleToggle (orvale::ModuleRack::ModuleId::Meters, false);
                rack.timerCallback();
                ASSERT_TRUE (rack.isTopBarResetShown());
                overlayBounds = rack.getTopBar().getLocalBounds();
            }
            else
            {
                // The about overlay is shown with auto send off and analytics on.
                about.setAutoSendEnabled (false);
                about.setAnalyticsEnabled (true);
                about.showOverlay (true);
                overlayBounds = about.getCardBounds();
                cardColour = juce::Colours::black;
            }

            // The whole window, with its visible overlay, is painted in the current theme.
            const auto image = ViewHarness::paint (window, size.x, size.y, theme);

            // The overlay is drawn: its card colour fills its lower inset.
            const auto inset = overlayBounds.reduced (20, 0).removeFromBottom (11).removeFromTop (8);

            // The top bar's bounds are local to the bar, so the Reset case skips the check;
            // elsewhere over 80% of the strip must lie within 24 of the card colour in every
            // channel.
            if (overlay != 6)
                EXPECT_GT (vantor::test::fractionOfPixels (image, inset, cardColour, 24), 0.8f) << name;

            juce::FileOutputStream out (folder.getChildFile (name));
            out.setPosition (0);
            out.truncate();
            ASSERT_TRUE (out.openedOk());
            juce::PNGImageFormat().writeImageToStream (image, out);
            // The rack is shut down and the look and feel cleared while the harness, the overlays
            // and the look and feel still exist.
            window.disconnect();
            window.setLookAndFeel (nullptr);
        }
    }

    // Leaves the default theme set for later tests.
    orvale::ThemeManager::instance().setTheme (Theme::ProDark, true);
}
