/*
 * Drives a ModuleTile wrapped around a module with simulated mouse input and direct calls. The
 * tests check header-height clamping, the drag threshold, the hover overlay, fade timing, button
 * layout, persistent-header layout and background caching. Most tests build a Rig, which parents
 * and places the tile and records every callback into counters and vectors that the assertions
 * then read.
 */
#include "modules/SimpleSpectrumComponent.h"
#include "rack/ModuleTile.h"
#include "support/MouseEvents.h"
#include "support/Screenshots.h"
#include "support/ViewHarness.h"
#include "ui/ThemeManager.h"

#include <gtest/gtest.h>

#include <thread>

using orvale::ModuleTile;
using vantor::test::MouseDriver;

namespace
{
/** A module with a plain background and a slider in it. */
struct Module : juce::Component
{
    juce::Slider slider;
    Module()
    {
        addAndMakeVisible (slider);
        // The slider covers x 10 to 160 and y 100 to 124, so presses on the module's plain
        // background at (200, 60) miss it.
        slider.setBounds (10, 100, 150, 24);
    }
};

// Members are built in declaration order, so the tile is built after the module it wraps and the
// mouse driver after the tile. They are destroyed in reverse order.
struct Rig
{
    juce::Component parent;
    Module module;
    ModuleTile tile { "Spectrum", module };
    MouseDriver mouse { tile };
    int dragsStarted = 0, doubleClicks = 0;
    // lastEnd starts at (-1, -1) so that a missing drag-end report can be told apart from a real
    // offset of (0, 0).
    juce::Point<int> lastMove, lastEnd { -1, -1 };
    // Holds every onHoverChanged value in the order it arrived, so tests can check that no
    // duplicate transitions were reported.
    std::vector<bool> hover;

    Rig()
    {
        parent.setSize (800, 600);
        parent.addAndMakeVisible (tile);
        // The tile is 420 by 260, so local x 60 lies inside it and x 500 lies outside; the hover
        // test relies on this.
        tile.setBounds (100, 50, 420, 260);
        tile.onDragStarted = [this] { ++dragsStarted; };
        tile.onDragMoved = [this] (juce::Point<int> o) { lastMove = o; };
        tile.onDragEnded = [this] (juce::Point<int> o) { lastEnd = o; };
        tile.onHeaderDoubleClicked = [this] { ++doubleClicks; };
        tile.onHoverChanged = [this] (bool h) { hover.push_back (h); };
    }
};
} // namespace

TEST (ModuleTile, HeaderHeightIsClamped)
{
    Module m;
    ModuleTile tile ("x", m);

    // Requests are clamped to the range 24 to 34: 10 rises to 24, 40 falls to 34, and 30 passes
    // through unchanged.
    for (auto [asked, stored] : { std::pair { 10, 24 }, std::pair { 40, 34 }, std::pair { 30, 30 } })
    {
        tile.setHeaderHeight (asked);
        EXPECT_EQ (tile.getHeaderHeight(), stored);
    }
}

TEST (ModuleTile, DragStartsOnlyAfterFivePixelsFromTheModulesBackground)
{
    Rig rig;
    rig.mouse.press (rig.module, { 200.0f, 60.0f });
    EXPECT_TRUE (rig.tile.isDragArmed());
    // (3, 3) from the press is sqrt(18), about 4.24 px, which is under the threshold, so the drag
    // is armed but not started.
    rig.mouse.drag (rig.module, { 203.0f, 63.0f }); // 4.2 px
    EXPECT_EQ (rig.dragsStarted, 0);
    // (4, 3) from the press is exactly 5 px, which starts the drag.
    rig.mouse.drag (rig.module, { 204.0f, 63.0f }); // 5 px
    EXPECT_EQ (rig.dragsStarted, 1);
    EXPECT_EQ (rig.lastMove, juce::Point<int> (4, 3));
    rig.mouse.drag (rig.module, { 250.0f, 90.0f });
    // Offsets are measured from the press point, not from the previous drag position: (250, 90) -
    // (200, 60) = (50, 30).
    EXPECT_EQ (rig.lastMove, juce::Point<int> (50, 30));
    rig.mouse.release (rig.module, { 260.0f, 100.0f });
    // Release reports its own offset (60, 40) and then clears both the armed and the dragging
    // state.
    EXPECT_EQ (rig.lastEnd, juce::Point<int> (60, 40));
    EXPECT_FALSE (rig.tile.isDragging());
    EXPECT_FALSE (rig.tile.isDragArmed());
}

TEST (ModuleTile, ControlsAndTheHeaderButtonsNeverStartADrag)
{
    Rig rig;

    // Presses on the slider and on the options button belong to those controls. A right-button
    // press on the background neither arms nor starts a drag.
    rig.mouse.press (rig.module.slider, { 20.0f, 10.0f });
    rig.mouse.drag (rig.module.slider, { 120.0f, 60.0f });
    rig.mouse.release (rig.module.slider, { 120.0f, 60.0f });

    rig.mouse.press (rig.tile.getOptionsButton(), { 5.0f, 5.0f });
    rig.mouse.drag (rig.tile.getOptionsButton(), { 60.0f, 60.0f });

    rig.mouse.press (rig.module, { 200.0f, 60.0f }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_FALSE (rig.tile.isDragArmed());
    rig.mouse.drag (rig.module, { 260.0f, 90.0f });

    EXPECT_EQ (rig.dragsStarted, 0);
    // isInteractiveSource is what tells a child control apart from the module's own background.
    EXPECT_TRUE (rig.tile.isInteractiveSource (&rig.module.slider));
    EXPECT_FALSE (rig.tile.isInteractiveSource (&rig.module));
}

TEST (ModuleTile, HoverShowsTheHeaderAndLeavingHidesIt)
{
    Rig rig;
    EXPECT_FALSE (rig.tile.isOverlayVisible());
    EXPECT_FALSE (rig.tile.getOptionsButton().isVisible());

    rig.mouse.enter (rig.tile, { 50.0f, 50.0f });
    EXPECT_TRUE (rig.tile.isOverlayVisible());
    EXPECT_TRUE (rig.tile.getOptionsButton().isVisible());
    EXPECT_TRUE (rig.tile.getExpandButton().isVisible());
    EXPECT_TRUE (rig.tile.getTitleLabel().isVisible());

    // Still inside the bounds (moving onto a child): the header stays.
    rig.mouse.exit (rig.tile, { 60.0f, 60.0f });
    EXPECT_TRUE (rig.tile.isOverlayVisible());

    // x 500 is past the 420 px width, so the overlay hides. Only one true and one false were
    // recorded, so the exit at (60, 60) produced no callback.
    rig.mouse.exit (rig.tile, { 500.0f, 60.0f });
    EXPECT_FALSE (rig.tile.isOverlayVisible());
    EXPECT_EQ (rig.hover, (std::vector<bool> { true, false }));

    // A hidden header never shows its overlay.
    rig.tile.setHeaderVisible (false);
    rig.mouse.enter (rig.tile, { 50.0f, 50.0f });
    EXPECT_FALSE (rig.tile.isOverlayVisible());
}

TEST (ModuleTile, HeaderFadesInOverAboutAHundredAndTwentyMilliseconds)
{
    Rig rig;
    rig.tile.setOverlayVisible (true);
    rig.tile.timerCallback();
    // 0.1388889 equals (1/60) / 0.12, the share of a 120 ms fade that one sixtieth of a second
    // covers.
    EXPECT_NEAR (rig.tile.getHeaderHighlight(), 0.1388889f, 1e-5f);

    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    rig.tile.timerCallback();
    // 30 ms is a quarter of 120 ms, so the highlight must have grown by more than 0.2 without
    // reaching full.
    EXPECT_GT (rig.tile.getHeaderHighlight(), 0.1388889f + 0.2f);
    EXPECT_LT (rig.tile.getHeaderHighlight(), 1.0f);

    std::this_thread::sleep_for (std::chrono::milliseconds (130));
    rig.tile.timerCallback();
    // The extra 130 ms takes the fade past its length, and the value is clamped to exactly 1.
    EXPECT_EQ (rig.tile.getHeaderHighlight(), 1.0f);
}

TEST (ModuleTile, DoubleClickOnTheHeaderButNotOnItsButtons)
{
    Rig rig;
    // (40, 10) lies in the header strip away from the buttons. The double-click on the expand
    // button is taken by the button and not reported.
    rig.mouse.doubleClick (rig.tile, { 40.0f, 10.0f });
    EXPECT_EQ (rig.doubleClicks, 1);
    rig.mouse.doubleClick (rig.tile.getExpandButton(), { 4.0f, 4.0f });
    EXPECT_EQ (rig.doubleClicks, 1);
}

TEST (ModuleTile, ButtonAreaAndBubbleState)
{
    Rig rig;
    rig.tile.setOverlayVisible (true);
    // u = 27: the area is 50 wide at the right, Options 23, gap 4, Expand 23.
    EXPECT_EQ (rig.tile.getOptionsButton().getBounds(), juce::Rectangle<int> (369, 1, 23, 27));
    // 369 + 23 + 4 = 396 and 396 + 23 = 419, which is the tile width less a 1 px edge.
    EXPECT_EQ (rig.tile.getExpandButton().getBounds(), juce::Rectangle<int> (396, 1, 23, 27));

    rig.tile.setExpandButtonEnabled (false);
    // With Expand disabled, Options takes the whole 50 px area, and Expand gets empty bounds and
    // is hidden.
    EXPECT_EQ (rig.tile.getOptionsButton().getBounds(), juce::Rectangle<int> (369, 1, 50, 27));
    EXPECT_TRUE (rig.tile.getExpandButton().getBounds().isEmpty());
    EXPECT_FALSE (rig.tile.getExpandButton().isVisible());

    // Glow is clamped to at most 1.2 and dim to at least 0.
    rig.tile.setBubbleVisualState (1.5f, -0.2f);
    EXPECT_EQ (rig.tile.getBubbleGlow(), 1.2f);
    EXPECT_EQ (rig.tile.getBubbleDim(), 0.0f);
}

TEST (ModuleTile, PersistentHeaderPutsTheModuleBelowIt)
{
    Rig rig;
    rig.tile.setHeaderHeight (24);
    rig.tile.setPersistentHeader (true);
    // The module starts below the 24 px header: y = 1 + 24 = 25 and height 260 - 2 - 24 = 234,
    // with a 1 px edge on each side. The title shows, but Options stays hidden without hover.
    EXPECT_EQ (rig.module.getBounds(), juce::Rectangle<int> (1, 25, 418, 234));
    EXPECT_TRUE (rig.tile.getTitleLabel().isVisible());
    EXPECT_FALSE (rig.tile.getOptionsButton().isVisible());

    rig.tile.setHeaderVisible (false);
    // Hiding the header gives the module the whole inner area: 258 = 260 - 2.
    EXPECT_EQ (rig.module.getBounds(), juce::Rectangle<int> (1, 1, 418, 258));
    EXPECT_FALSE (rig.tile.getTitleLabel().isVisible());
}

TEST (ModuleTile, BackgroundIsDrawnOnceAndShowsTheGlow)
{
    orvale::SimpleSpectrumComponent view;
    ModuleTile tile ("Spectrum", view);
    tile.setHeaderHeight (24);
    tile.setPersistentHeader (true);

    auto plain = vantor::test::ViewHarness::paint (tile, 420, 260, orvale::Theme::ProDark);
    vantor::test::ViewHarness::paint (tile, 420, 260, orvale::Theme::ProDark);
    // Two paints render the background only once, so it is cached between paints.
    EXPECT_EQ (tile.getBackgroundRenderCount(), 1);

    tile.setOverlayVisible (true);
    tile.setBubbleVisualState (1.0f, 0.0f);
    auto glowing = vantor::test::ViewHarness::paint (tile, 420, 260, orvale::Theme::ProDark);
    vantor::test::saveScreenshot (glowing, "test-tile-spectrum-hovered");
    // Changing the overlay and the bubble state does not invalidate the cached background.
    EXPECT_EQ (tile.getBackgroundRenderCount(), 1);

    // The glow's accent bar along the bottom edge pulls it towards the accent.
    const auto accent = orvale::ThemeManager::instance().getTokens().accent;
    // Sum of the absolute per-channel differences in red, green and blue from the accent colour.
    auto distance = [&accent] (juce::Colour c)
    {
        return std::abs (c.getRed() - accent.getRed()) + std::abs (c.getGreen() - accent.getGreen()) + std::abs (c.getBlue() - accent.getBlue());
    };
    // Row 258 is second from the bottom of the 260 px image. The glowing pixel must be more than
    // 40 closer to the accent than the plain one.
    EXPECT_LT (distance (glowing.getPixelAt (200, 258)) + 40, distance (plain.getPixelAt (200, 258)));
}
