/*
 * Exercises how a module rack saves its UI session as a JSON document and restores it. The tests
 * cover first-run defaults, rejection and clamping of bad documents, restoring expansion and
 * views, exact round trips, debounced writes, the flush on shutdown, and a chosen delivery
 * standard that survives a reopen. Tests that need persistence build the rack through Configured,
 * which gives it a real processor, preferences and engine, so written text lands in both their
 * session states. The other tests use a bare rack and compare serialised text directly.
 */
#include "rack/ModuleRack.h"

#include <gtest/gtest.h>

#include <thread>

using orvale::ModuleRack;
using Id = orvale::ModuleRack::ModuleId;

namespace
{
/** A rack configured on a real processor and the test's own preferences. */
struct Configured
{
    // Members are destroyed in reverse order, so rack, declared last, goes before the engine,
    // preferences and processor it was configured on.
    OrvaleAudioProcessor processor;
    orvale::Preferences preferences;
    orvale::VisualizerEngine engine;
    std::unique_ptr<ModuleRack> rack;

    explicit Configured (const juce::String& projectSession = {})
    {
        // The session is set on the processor before the rack exists, so configure can restore
        // from it; with the default empty string the first-run test sees the rack's defaults.
        processor.setUiSessionState (projectSession);
        rack = std::make_unique<ModuleRack>();
        rack->setSize (1250, 760);
        rack->configure (processor, preferences, engine);
    }

    ~Configured()
    {
        // beginShutdown runs before the rack is destroyed; ClosingRightAfterAChangeKeepsIt shows
        // that it flushes a pending session write.
        if (rack != nullptr)
            rack->beginShutdown();
    }
};

// Wraps a body of members in braces, so session ("\"a\":1") gives {"a":1}.
juce::String session (const juce::String& body) { return "{" + body + "}"; }
} // namespace

TEST (ModuleRackSession, FirstRunShowsStereoAndSpectrumWithTheMeters)
{
    Configured c;
    // Mask 0x05 sets bits 0 and 2, which the test name calls stereo and spectrum; the side panel
    // starts open and the spectrum shows mid/side.
    EXPECT_EQ (c.rack->getEnabledMask(), 0x05);
    EXPECT_TRUE (c.rack->getSidePanel().getState().isOpen);
    EXPECT_EQ (c.rack->getSpectrumView().getChannelViewMode(), orvale::SimpleSpectrumComponent::ChannelViewMode::MidSide);
    // The plug-in state carries a valid document from the start.
    ModuleRack other;
    // A second, unconfigured rack must accept what the first wrote, so the processor holds a valid
    // document from the start rather than nothing.
    EXPECT_TRUE (other.restoreSessionState (c.processor.getUiSessionState()));
}

TEST (ModuleRackSession, DocumentsAreCheckedAndClamped)
{
    ModuleRack rack;
    rack.setSize (1250, 760);
    // Taken before the loop so each rejected document can be shown to leave the state untouched.
    const auto before = rack.serialiseSessionState();

    // Rejected: empty text, an array, versions 5 and -1, a document holding only
    // targetPresetIndex, a truncated object and a version given as a string.
    for (const char* rejected : { "", "[]", "{\"version\":5,\"enabledMask\":1}", "{\"version\":-1,\"enabledMask\":1}", "{\"targetPresetIndex\":2}",
                                  "{\"enabledMask\":1", "{\"version\":\"4\",\"enabledMask\":1}" })
    {
        EXPECT_FALSE (rack.restoreSessionState (rejected)) << rejected;
        EXPECT_EQ (rack.serialiseSessionState(), before) << rejected;
    }

    // Nesting deep enough to exhaust the parser's stack, and a document too
    // large to be a session.
    EXPECT_FALSE (rack.restoreSessionState ("{\"enabledMask\":" + juce::String::repeatedString ("[", 100000) + "}"));
    // A 70000-character layout string makes the whole restore fail even though enabledMask is
    // valid.
    EXPECT_FALSE (rack.restoreSessionState (session ("\"enabledMask\":1,\"layout\":\"" + juce::String::repeatedString ("x", 70000) + "\"")));

    ASSERT_TRUE (rack.restoreSessionState ("{\"enabledMask\":255}"));
    // 255 is masked to 0x5F, so bits 5 and 7 are not stored.
    EXPECT_EQ (rack.getEnabledMask(), 0x5F);

    ASSERT_TRUE (rack.restoreSessionState (session ("\"enabledMask\":95,\"rightDockWidthPx\":50,\"sidePanel\":{\"widthPx\":10,\"mode\":7}")));
    // A dock width of 50 is raised to 156. A side panel width of 10 goes to the panel's minimum,
    // and the unknown mode 7 ends as Detailed.
    EXPECT_EQ (rack.getRightDockWidthPx(), 156);
    EXPECT_EQ (rack.getSidePanel().getState().widthPx, rack.getSidePanel().getMinWidth());
    EXPECT_EQ (rack.getSidePanel().getState().mode, orvale::MetersSidePanel::SidePanelMetersView::Detailed);

    // Huge and fractional numbers are clamped as doubles, strings ignored.
    // (A rack without a size: a layout would fit a customised dock width to
    // the window.)
    ModuleRack unsized;
    unsized.setEnabledMask (0x5F, false);
    ASSERT_TRUE (unsized.restoreSessionState (session ("\"enabledMask\":\"7\",\"rightDockWidthPx\":1e300,\"targetPresetIndex\":-1e300")));
    // The string "7" is ignored, so the mask set just before, 0x5F, stays.
    EXPECT_EQ (unsized.getEnabledMask(), 0x5F);
    // 1e300 clamps to 2400 and -1e300 clamps the preset to 0, so the values are clamped while
    // still doubles, before any int conversion.
    EXPECT_EQ (unsized.getRightDockWidthPx(), 2400);
    EXPECT_EQ (unsized.getTargetPresetIndex(), 0);
}

TEST (ModuleRackSession, ExpansionAndViewsOnRestore)
{
    ModuleRack rack;
    rack.setSize (1250, 760);
    const auto grid = (int) 0x5F;

    // Expanding module 4 from the full mask is refused, yet the restore itself succeeds and the
    // rack stays in the grid.
    ASSERT_TRUE (rack.restoreSessionState (session ("\"enabledMask\":" + juce::String (grid) + ",\"expandedModuleId\":4,\"expandedOrigin\":2")));
    EXPECT_FALSE (rack.isExpanded());

    ASSERT_TRUE (rack.restoreSessionState (session ("\"enabledMask\":3,\"expandedModuleId\":2,\"expandedOrigin\":2")));
    EXPECT_FALSE (rack.isExpanded()); // Spectrum is not enabled

    // Mask 7 includes spectrum (id 2), so the expansion is applied; the unknown origin 9 is read
    // as User.
    ASSERT_TRUE (rack.restoreSessionState (session ("\"enabledMask\":7,\"expandedModuleId\":2,\"expandedOrigin\":9")));
    EXPECT_TRUE (rack.isExpanded());
    EXPECT_EQ (rack.getExpandedModule(), Id::Spectrum);
    EXPECT_EQ (rack.getExpandedOrigin(), ModuleRack::ExpandedOrigin::User);

    // activeView decides here: "Reference" wins over referenceView false.
    ASSERT_TRUE (rack.restoreSessionState (session ("\"referenceView\":false,\"activeView\":\"Reference\"")));
    EXPECT_EQ (rack.getMainView(), ModuleRack::MainView::Reference);
}

TEST (ModuleRackSession, WriteThenRestoreReproducesTheRack)
{
    ModuleRack a;
    a.setSize (1250, 760);
    a.setEnabledMask (0x1F, false);
    ASSERT_TRUE (a.enterExpandedMode (Id::Waveform, ModuleRack::ExpandedOrigin::User));
    a.setTargetPresetIndex (3);
    a.getSidePanel().setWidthPreset (orvale::MetersSidePanel::WidthPreset::Wide);
    a.getSidePanel().setViewMode (orvale::MetersSidePanel::SidePanelMetersView::Detailed);
    const auto text = a.serialiseSessionState();

    ModuleRack b;
    b.setSize (1250, 760);
    ASSERT_TRUE (b.restoreSessionState (text));
    EXPECT_EQ (b.getEnabledMask(), 0x1F);
    EXPECT_TRUE (b.isExpanded());
    EXPECT_EQ (b.getExpandedModule(), Id::Waveform);
    EXPECT_EQ (b.getExpandedOrigin(), ModuleRack::ExpandedOrigin::User);
    EXPECT_EQ (b.getTargetPresetIndex(), 3);
    EXPECT_TRUE (b.getSidePanel().getState() == a.getSidePanel().getState());
    // Reserialising must give the same text, so writing is deterministic and restore drops nothing
    // that was written.
    EXPECT_EQ (b.serialiseSessionState(), text);
}

TEST (ModuleRackSession, BurstsOfChangesWriteOnce)
{
    Configured c;
    int writes = 0;
    c.rack->onSessionStateChanged = [&] { ++writes; };

    // Toggles 100 ms apart turn the oscilloscope on, off, on; each flush comes before the quiet
    // period has run out, so none writes.
    for (int i = 0; i < 3; ++i)
    {
        c.rack->handleToggle (Id::Oscilloscope, i % 2 == 0);
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        c.rack->flushSessionStateDebounced();
    }

    EXPECT_EQ (writes, 0);
    // By these timings the debounce window is longer than 100 ms and shorter than 380 ms, so this
    // flush writes once for the whole burst.
    std::this_thread::sleep_for (std::chrono::milliseconds (380));
    c.rack->flushSessionStateDebounced();
    EXPECT_EQ (writes, 1);
    // The last toggle left the oscilloscope on, so the default 0x05 became 7; the writer puts a
    // space after each colon.
    EXPECT_TRUE (c.processor.getUiSessionState().contains ("\"enabledMask\": 7"));
}

TEST (ModuleRackSession, ClosingRightAfterAChangeKeepsIt)
{
    Configured c;
    c.rack->handleToggle (Id::Waveform, true);
    // The toggle leaves a write pending, and beginShutdown must flush it rather than drop it.
    ASSERT_TRUE (c.rack->isSessionPersistPending());
    c.rack->beginShutdown();
    EXPECT_FALSE (c.rack->isSessionPersistPending());

    // Both copies hold the change: the next window opens with it.
    ModuleRack next;
    // The processor and the preferences both received the flushed document.
    ASSERT_TRUE (next.restoreSessionState (c.processor.getUiSessionState()));
    EXPECT_TRUE (next.isModuleActive (Id::Waveform));
    ModuleRack fromPreferences;
    ASSERT_TRUE (fromPreferences.restoreSessionState (c.preferences.getUiSessionState()));
    EXPECT_TRUE (fromPreferences.isModuleActive (Id::Waveform));
}

TEST (ModuleRackSession, TheChosenStandardColoursTheReadoutIsKeptAndComesBack)
{
    Configured c;
    auto& dashboard = c.rack->getSidePanel().getDashboard();
    // Before any choice the previewed platform's target (Spotify, -14) rules.
    ASSERT_TRUE (dashboard.getIntegratedWindow().has_value());
    // With no standard chosen, the window is the previewed target of -14 LUFS plus or minus 1.
    EXPECT_EQ (*dashboard.getIntegratedWindow(), juce::Range<double> (-15.0, -13.0));

    auto& panel = c.rack->getReferenceView().getStandardsPanel();
    orvale::DeliveryStandards::Custom custom;
    custom.targetLufs = -20.0;
    custom.toleranceLu = 2.0;
    panel.setChoice ("atsc-a85", custom);
    // setChoice is followed by an explicit onChoiceChanged call, and it is that call which moves
    // the dashboard window here.
    panel.onChoiceChanged();
    // The window follows the chosen standard, -26 to -22, not the custom target of -20.
    EXPECT_EQ (*dashboard.getIntegratedWindow(), juce::Range<double> (-26.0, -22.0));

    // A standard that does not judge integrated loudness leaves it to the platform.
    panel.setChoice ("audiobook", custom);
    panel.onChoiceChanged();
    EXPECT_EQ (*dashboard.getIntegratedWindow(), juce::Range<double> (-15.0, -13.0));

    panel.setChoice ("custom", custom);
    panel.onChoiceChanged();
    // Writes at once instead of waiting out the debounce.
    c.rack->flushPendingSessionState();
    EXPECT_TRUE (c.processor.getUiSessionState().contains ("\"deliveryStandard\": \"custom\""));

    // A new rack built on the saved text restores the choice and its custom values, so the window
    // becomes -20 plus or minus the tolerance of 2.
    Configured again (c.processor.getUiSessionState());
    EXPECT_EQ (again.rack->getReferenceView().getStandardsPanel().getChoice(), "custom");
    EXPECT_DOUBLE_EQ (again.rack->getReferenceView().getStandardsPanel().getCustom().targetLufs, -20.0);
    EXPECT_EQ (*again.rack->getSidePanel().getDashboard().getIntegratedWindow(), juce::Range<double> (-22.0, -18.0));
}
