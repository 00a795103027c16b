/*
 * Exercises ModuleTopBar's layout arithmetic, label fitting, tab toggling and active-module
 * hand-off, indicator and hover easing, brand-area clicks and painting. Each test calls setModules
 * and setSize, then reads tab geometry through getTab by module id. Animations advance one tick
 * per direct timerCallback call.
 */
#include "rack/ModuleTopBar.h"
#include "support/MouseEvents.h"
#include "support/Screenshots.h"
#include "support/ViewHarness.h"
#include "ui/VantorTypography.h"

#include <gtest/gtest.h>

using orvale::ModuleTopBar;
using vantor::test::MouseDriver;

namespace
{
std::vector<ModuleTopBar::ModuleEntry> rackEntries()
{
    // Module ids paired with names in the order the tray shows them, which is not id order: Meters
    // (id 5) leads and Spectro (id 4) ends.
    return { { 5, "Meters" }, { 0, "Stereo" }, { 1, "Oscilloscope" }, { 2, "Spectrum" }, { 3, "Waveform" }, { 6, "Graph" }, { 4, "Spectro" } };
}

/** Clicks a tab as a user does: press and release over it. */
void click (juce::Button& b)
{
    MouseDriver mouse (b);
    mouse.press (b, { 5.0f, 5.0f });
    // Presses and releases at the same point so that the button sees a complete click.
    mouse.release (b, { 5.0f, 5.0f }, false);
}
} // namespace

TEST (ModuleTopBar, BrandRowAndTrayHeights)
{
    struct Case { int height, row; };

    // A 4 px bar leaves no brand row at all.
    for (const auto& c : { Case { 90, 52 }, Case { 72, 38 }, Case { 120, 66 }, Case { 4, 0 }, Case { 40, 35 } })
        EXPECT_EQ (ModuleTopBar::brandRowHeight (c.height), c.row) << c.height;

    ModuleTopBar bar;
    bar.setModules (rackEntries());
    bar.setSize (1000, 90);
    // At 90 px the tray is inset 9 px on each side, giving 1000 - 18 = 982, and runs from y 55 to
    // 87, below the 52 px brand row.
    EXPECT_EQ (bar.getTabsArea(), juce::Rectangle<int> (9, 55, 982, 32));
}

TEST (ModuleTopBar, SevenTabsShareTheTrayMetersFirstSpectroLast)
{
    ModuleTopBar bar;
    // The modules are given out of order, yet the bar still lays them out with Meters first and
    // Spectro last.
    bar.setModules ({ { 0, "Stereo" }, { 4, "Spectro" }, { 1, "Oscilloscope" }, { 5, "Meters" }, { 2, "Spectrum" }, { 3, "Waveform" }, { 6, "Graph" } });
    bar.setSize (1000, 90);

    const int expectedOrder[] = { 5, 0, 1, 2, 3, 6, 4 };
    int x = 9;

    for (int i = 0; i < 7; ++i)
    {
        auto* tab = bar.getTab (expectedOrder[i]);
        ASSERT_NE (tab, nullptr);
        EXPECT_EQ (tab->getX(), x) << i;
        // 982 px over seven tabs is 140 each with 2 px left over, which go to the first two tabs:
        // 141 + 141 + 5 * 140 = 982.
        EXPECT_EQ (tab->getWidth(), i < 2 ? 141 : 140) << i;
        x += tab->getWidth();
    }
}

TEST (ModuleTopBar, LabelsAreCutToFit)
{
    const auto font = orvale::VantorTypography::uiTitle (12.0f);
    EXPECT_EQ (ModuleTopBar::fitLabel ("Oscilloscope", font, 400), "Oscilloscope");

    // A cut label is the longest prefix that still fits within the width with "..." appended.
    const auto cut = ModuleTopBar::fitLabel ("Oscilloscope", font, 50);
    EXPECT_TRUE (cut.endsWith ("...")) << cut;
    EXPECT_TRUE (juce::String ("Oscilloscope").startsWith (cut.dropLastCharacters (3)));
    EXPECT_LE (font.getStringWidth (cut), 50);
    // The longest such prefix: one more letter would not fit.
    const auto prefix = cut.dropLastCharacters (3);
    EXPECT_GT (font.getStringWidth (juce::String ("Oscilloscope").substring (0, prefix.length() + 1) + "..."), 50);
    // When the width fits only "...", no letters are kept.
    EXPECT_EQ (ModuleTopBar::fitLabel ("Oscilloscope", font, font.getStringWidth ("...") + 2), "...");

    ModuleTopBar bar;
    bar.setModules (rackEntries());
    bar.setSize (420, 90);
    // At 420 px the tabs are too narrow for "Oscilloscope", so its tab shows a cut label.
    EXPECT_TRUE (bar.getTab (1)->getDisplayText().endsWith ("...")) << bar.getTab (1)->getDisplayText();
}

TEST (ModuleTopBar, ClickingTabsTogglesModulesAndMovesTheActiveOne)
{
    ModuleTopBar bar;
    bar.setModules (rackEntries());
    bar.setSize (1250, 90);
    std::vector<std::pair<int, bool>> toggled;
    std::vector<int> clicked;
    bar.onModuleToggled = [&] (int id, bool on) { toggled.emplace_back (id, on); };
    bar.onModuleClicked = [&] (int id) { clicked.push_back (id); };
    // Meters starts as the active module because it is first in tray order.
    ASSERT_EQ (bar.getActiveModule(), 5);

    // Meters was active: turning it off hands the active state on.
    click (*bar.getTab (5));
    EXPECT_EQ (toggled.back(), std::make_pair (5, false));
    // The active state moves to Stereo, the next tab in tray order, and the disabled tab loses its
    // enabled look.
    EXPECT_EQ (bar.getActiveModule(), 0);
    EXPECT_FALSE (bar.getTab (5)->hasEnabledLook());
    EXPECT_TRUE (bar.getTab (0)->isActive());

    // Turning one on makes it the active one.
    click (*bar.getTab (5));
    EXPECT_EQ (toggled.back(), std::make_pair (5, true));
    EXPECT_EQ (bar.getActiveModule(), 5);
    // onModuleClicked fires on every click, whether the click turned the module on or off.
    EXPECT_EQ (clicked, (std::vector<int> { 5, 5 }));
}

TEST (ModuleTopBar, IndicatorGlidesAndLeavesWithTheLastModule)
{
    ModuleTopBar bar;
    bar.setModules ({ { 0, "Stereo" }, { 1, "Oscilloscope" } });
    bar.setSize (1000, 90);
    ASSERT_TRUE (bar.hasIndicator());
    EXPECT_EQ (bar.getIndicator().getX(), (float) bar.getTab (0)->getX());

    bar.setModuleEnabled (0, false);
    EXPECT_EQ (bar.getActiveModule(), 1);
    const float from = (float) bar.getTab (0)->getX(), to = (float) bar.getTab (1)->getX();
    bar.timerCallback();
    // One tick moves the indicator a fifth of the way: from + 0.2 * (to - from).
    EXPECT_NEAR (bar.getIndicator().getX(), from + 0.2f * (to - from), 1e-3f);

    for (int i = 0; i < 60; ++i)
        bar.timerCallback();

    // After enough ticks the indicator must land exactly on the target, not merely near it.
    EXPECT_EQ (bar.getIndicator().getX(), to);

    bar.setModuleEnabled (1, false);
    // Disabling the last enabled module leaves no active module (-1) and removes the indicator.
    EXPECT_EQ (bar.getActiveModule(), -1);
    EXPECT_FALSE (bar.hasIndicator());

    // Enabling a module while none is active makes it the active one.
    bar.setModuleEnabled (1, true);
    EXPECT_EQ (bar.getActiveModule(), 1);
}

TEST (ModuleTopBar, TabHoverEasesInSixteenPercentATick)
{
    ModuleTopBar bar;
    bar.setModules (rackEntries());
    bar.setSize (1250, 90);
    auto* tab = bar.getTab (2);
    MouseDriver mouse (*tab);
    mouse.enter (*tab, { 4.0f, 4.0f });
    tab->timerCallback();
    // Hover eases 16% of the remaining distance per tick: 0.16 after one tick, then 0.16 + 0.84 *
    // 0.16 = 0.2944.
    EXPECT_NEAR (tab->getHover(), 0.16f, 1e-5f);
    tab->timerCallback();
    EXPECT_NEAR (tab->getHover(), 0.16f + 0.84f * 0.16f, 1e-5f);
}

TEST (ModuleTopBar, BrandAreaAsksForTheAboutCard)
{
    ModuleTopBar bar;
    bar.setModules (rackEntries());
    bar.setSize (1250, 90);
    int asked = 0;
    bar.onAboutRequested = [&] { ++asked; };
    MouseDriver mouse (bar);
    // y 20 lies inside the 52 px brand row.
    mouse.press (bar, { 40.0f, 20.0f });
    mouse.release (bar, { 40.0f, 20.0f }, false);
    EXPECT_EQ (asked, 1);

    // The tray is not the brand.
    mouse.press (bar, { 600.0f, 70.0f });
    mouse.release (bar, { 600.0f, 70.0f }, false);
    EXPECT_EQ (asked, 1);

    int layouts = 0;
    bar.onLayoutClicked = [&] (juce::Component&) { ++layouts; };
    click (bar.getLayoutButton());
    EXPECT_EQ (layouts, 1);
}

TEST (ModuleTopBar, PaintsAsTheRackShowsIt)
{
    ModuleTopBar bar;
    bar.setModules (rackEntries());
    bar.setModuleEnabled (6, false);
    bar.setStatusText (juce::String::fromUTF8 ("LIVE \xe2\x80\xa2 48.0 kHz"));
    bar.setTargetsViewActive (true);
    const auto image = vantor::test::ViewHarness::paint (bar, 1250, 90, orvale::Theme::ProDark);
    vantor::test::saveScreenshot (image, "test-topbar-1250x90");
    // Checks that the tray is not one flat colour: some pixel must differ from the one 2 px inside
    // its top-left corner by more than a tolerance of 30.
    EXPECT_TRUE (vantor::test::anyPixelDiffers (image, bar.getTabsArea(), image.getPixelAt (bar.getTabsArea().getX() + 2, bar.getTabsArea().getY() + 2), 30));
}
