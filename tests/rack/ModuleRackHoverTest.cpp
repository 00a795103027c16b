/*
 * Tests the rack's hover emphasis. Entering a tile makes it glow while its neighbours dim, more
 * for a tile in its row than for a diagonal one, through springs stepped by the rack's own timer.
 * The timer runs at 60 Hz only while springs move and stops at rest; no tile ever moves, scales or
 * leaves its cell. Other cases cover hovers the rack refuses and state changes that clear the
 * emphasis at once. Each rig calls beginShutdown before the rack is destroyed.
 */
#include "rack/ModuleRack.h"
#include "support/MouseEvents.h"
#include "support/TestHost.h"

#include <gtest/gtest.h>

#include <map>

using orvale::ModuleRack;
using Id = orvale::ModuleRack::ModuleId;
using vantor::test::MouseDriver;

namespace
{
constexpr std::uint8_t gridOfFour = 0x0F; // Stereo, Oscilloscope, Spectrum, Waveform: a 2 x 2 grid

struct Rig
{
    ModuleRack rack;

    explicit Rig (std::uint8_t mask = gridOfFour)
    {
        // 1250 × 760 with mask 0x0F gives the four-tile grid the tests rely on.
        rack.setSize (1250, 760);
        rack.setEnabledMask (mask, false);
    }

    ~Rig() { rack.beginShutdown(); }

    const ModuleRack::TilePlacement& placementOf (Id id)
    {
        for (const auto& p : rack.getPlacements())
            if (p.module == (std::uint8_t) id)
                return p;

        // Throws when the module has no tile placement rather than return a dangling reference.
        throw std::runtime_error ("no placement");
    }

    void enter (Id id)
    {
        auto& tile = rack.tileFor (id);
        // A fresh MouseDriver enters at the tile's centre, as a real pointer arrival would.
        MouseDriver (tile).enter (tile, tile.getLocalBounds().getCentre().toFloat());
    }

    void leave (Id id)
    {
        auto& tile = rack.tileFor (id);
        // Exits toward (-40, -40), a point outside the tile.
        MouseDriver (tile).exit (tile, { -40.0f, -40.0f });
    }

};
} // namespace

TEST (ModuleRackHover, HoveredTileGlowsWithoutMovingItsNeighboursRecedeAndAllReturnWhenThePointerLeaves)
{
    Rig rig;
    const auto& stereo = rig.placementOf (Id::Stereo);
    const auto& osc = rig.placementOf (Id::Oscilloscope);
    const auto& waveform = rig.placementOf (Id::Waveform);
    ASSERT_EQ (stereo.row, osc.row);                                            // shares the hovered tile's row
    ASSERT_TRUE (waveform.row != stereo.row && waveform.col != stereo.col); // diagonal
    // At rest before any hover, the timer is off.
    EXPECT_EQ (rig.rack.getTimerRateHz(), 0);

    std::map<Id, juce::Rectangle<int>> before;

    for (auto id : { Id::Stereo, Id::Oscilloscope, Id::Spectrum, Id::Waveform })
        before[id] = rig.rack.tileFor (id).getBoundsInParent();

    rig.enter (Id::Stereo);
    ASSERT_EQ (rig.rack.getHoveredModule(), Id::Stereo);
    EXPECT_EQ (rig.rack.getTimerRateHz(), 60);

    // The springs (stepped by the rack's own timer) settle in about half a second.
    const bool settled = vantor::test::waitUntil ([&] { return ! rig.rack.getHoverEmphasis().isAnimating (0.0015f); });
    ASSERT_TRUE (settled);

    // Dim is 0.03 plus 0.11 times 0.6 for the row neighbour (0.096) and 0.11 times 0.35 for the
    // diagonal tile (0.0685); the hovered tile itself stays undimmed.
    EXPECT_NEAR (rig.rack.tileFor (Id::Oscilloscope).getBubbleDim(), 0.03f + 0.11f * 0.6f, 0.003f);
    EXPECT_NEAR (rig.rack.tileFor (Id::Waveform).getBubbleDim(), 0.03f + 0.11f * 0.35f, 0.003f);
    EXPECT_NEAR (rig.rack.tileFor (Id::Stereo).getBubbleGlow(), 1.0f, 0.003f);
    EXPECT_EQ (rig.rack.tileFor (Id::Stereo).getBubbleDim(), 0.0f);
    // The spectrograph is outside mask 0x0F, so its tile never lights.
    EXPECT_EQ (rig.rack.tileFor (Id::Spectrograph).getBubbleGlow(), 0.0f);

    // Nothing grows or moves: a swollen tile cut its own title and buttons
    // and covered its neighbours, and every pixel of a scaled view was
    // resampled on each frame.
    for (auto id : { Id::Stereo, Id::Oscilloscope, Id::Spectrum, Id::Waveform })
    {
        EXPECT_TRUE (rig.rack.tileFor (id).getTransform().isIdentity()) << (int) id;
        EXPECT_EQ (rig.rack.tileFor (id).getBoundsInParent(), before[id]) << (int) id;
    }

    // The timer stops once everything rests, even while still hovered.
    EXPECT_EQ (rig.rack.getTimerRateHz(), 0);

    rig.leave (Id::Stereo);
    EXPECT_FALSE (rig.rack.getHoveredModule().has_value());
    // Leaving restarts the timer so the springs can return; it stops again once they rest.
    EXPECT_EQ (rig.rack.getTimerRateHz(), 60);
    ASSERT_TRUE (vantor::test::waitUntil ([&] { return rig.rack.getTimerRateHz() == 0; }));

    for (auto id : { Id::Stereo, Id::Oscilloscope, Id::Spectrum, Id::Waveform })
    {
        EXPECT_NEAR (rig.rack.tileFor (id).getBubbleGlow(), 0.0f, 0.002f) << (int) id;
        EXPECT_NEAR (rig.rack.tileFor (id).getBubbleDim(), 0.0f, 0.002f) << (int) id;
    }
}

TEST (ModuleRackHover, CasesThatNeverEmphasise)
{
    struct Case
    {
        const char* name;
        std::uint8_t mask;
        std::function<void (ModuleRack&)> prepare;
        Id hovered;
    };

    // Each case names why a hover is refused: a module kind that is not emphasised, a module
    // disabled by its mask, or a mode or view set by prepare.
    const Case cases[] {
        { "the spectrograph", 0x1F, [] (ModuleRack&) {}, Id::Spectrograph },
        { "the meters", 0x0F, [] (ModuleRack&) {}, Id::Meters },
        { "a disabled module", 0x0B, [] (ModuleRack&) {}, Id::Spectrum },
        { "the graph footer", 0x45, [] (ModuleRack&) {}, Id::Graph },
        { "FL Studio", 0x0F, [] (ModuleRack& r) { r.setFlStudioCompatibilityMode (true); }, Id::Stereo },
        { "expanded", 0x0F, [] (ModuleRack& r) { r.enterExpandedMode (Id::Spectrum, ModuleRack::ExpandedOrigin::User); }, Id::Stereo },
        { "the targets view", 0x0F, [] (ModuleRack& r) { r.setMainView (ModuleRack::MainView::Reference, false); }, Id::Stereo },
    };

    for (const auto& c : cases)
    {
        Rig rig (c.mask);
        c.prepare (rig.rack);
        rig.rack.setHoveredModule (c.hovered);
        EXPECT_FALSE (rig.rack.getHoveredModule().has_value()) << c.name;
        EXPECT_EQ (rig.rack.getHoverEmphasis().getHoveredIndex(), -1) << c.name;
        // A 60 Hz timer here would mean springs had been started.
        EXPECT_NE (rig.rack.getTimerRateHz(), 60) << c.name; // no animation
    }
}

TEST (ModuleRackHover, ClickingTheTabOfADisabledModuleEmphasisesNothing)
{
    Rig rig (0x0B);
    auto& tabs = rig.rack.getTopBar();
    ASSERT_TRUE (tabs.onModuleClicked != nullptr);
    // The callback takes the module id as an int. Spectrum is disabled by mask 0x0B, so clicking
    // it hovers nothing, while the enabled oscilloscope is hovered.
    tabs.onModuleClicked ((int) Id::Spectrum);
    EXPECT_FALSE (rig.rack.getHoveredModule().has_value());
    tabs.onModuleClicked ((int) Id::Oscilloscope);
    EXPECT_EQ (rig.rack.getHoveredModule(), Id::Oscilloscope);
}

TEST (ModuleRackHover, StateChangesClearTheHoverAndTheGlow)
{
    Rig rig;
    rig.enter (Id::Spectrum);
    ASSERT_TRUE (vantor::test::waitUntil ([&] { return rig.rack.tileFor (Id::Spectrum).getBubbleGlow() > 0.6f; }));

    // Switching on FL Studio compatibility mode clears the hover and every glow in the same call,
    // without waiting for the springs.
    rig.rack.setFlStudioCompatibilityMode (true);
    EXPECT_FALSE (rig.rack.getHoveredModule().has_value());

    for (auto id : { Id::Stereo, Id::Oscilloscope, Id::Spectrum, Id::Waveform })
        EXPECT_EQ (rig.rack.tileFor (id).getBubbleGlow(), 0.0f) << (int) id;

    // Springs still holding energy never light the tiles again in this mode.
    EXPECT_EQ (rig.rack.getTimerRateHz(), 0);
    // Stepping the timer by hand, as a stray tick would, must not light the tile again.
    rig.rack.timerCallback();
    EXPECT_EQ (rig.rack.tileFor (Id::Spectrum).getBubbleGlow(), 0.0f);
}

TEST (ModuleRackHover, ARelayoutWhileHoveredKeepsEveryTileInItsCell)
{
    Rig rig;
    rig.enter (Id::Oscilloscope);
    ASSERT_TRUE (vantor::test::waitUntil ([&] { return ! rig.rack.getHoverEmphasis().isAnimating (0.0015f); }));

    // Resizing lays the grid out again while the oscilloscope is still hovered.
    rig.rack.setSize (1600, 900);

    for (auto id : { Id::Stereo, Id::Oscilloscope, Id::Spectrum, Id::Waveform })
    {
        auto& tile = rig.rack.tileFor (id);
        EXPECT_TRUE (tile.getTransform().isIdentity()) << (int) id;
        EXPECT_TRUE (tile.getParentComponent()->getLocalBounds().contains (tile.getBoundsInParent())) << (int) id;
    }

    // The glow survives the relayout.
    EXPECT_NEAR (rig.rack.tileFor (Id::Oscilloscope).getBubbleGlow(), 1.0f, 0.003f);
}
