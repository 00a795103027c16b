/*
 * Checks MetersSidePanel's state handling and layout. setState and the individual setters
 * normalise open, collapsed, preset and pixel width into a State and report each real change once
 * through onStateChanged. The panel is sized from that state: 0 wide when closed, the 40 px rail
 * when collapsed. Further cases cover width limits, switching between the dashboard and the
 * scrolling detailed view through the view menu, and a painted dashboard.
 */
#include "rack/MetersSidePanel.h"
#include "support/Screenshots.h"
#include "support/ViewHarness.h"

#include <gtest/gtest.h>

using orvale::MetersSidePanel;
using State = orvale::MetersSidePanel::State;
using Preset = orvale::MetersSidePanel::WidthPreset;
using Mode = orvale::MetersSidePanel::SidePanelMetersView;

TEST (MetersSidePanel, StateIsNormalisedOnTheWayIn)
{
    struct Case { const char* what; State in; bool open, collapsed; int width, current; };

    // A width of 0 takes the preset's width (Narrow 140, Wide 210), and explicit widths clamp to
    // 140 to 520. Collapsed keeps widthPx but shows only the 40 px rail; a closed panel is 0 wide
    // and cannot stay collapsed.
    const Case cases[] = {
        { "closed cannot be collapsed", { false, true, Preset::Normal, 170, Mode::Dashboard, {} }, false, false, 170, 0 },
        { "no width takes the preset", { true, false, Preset::Wide, 0, Mode::Dashboard, {} }, true, false, 210, 210 },
        { "narrow preset", { true, false, Preset::Narrow, 0, Mode::Dashboard, {} }, true, false, 140, 140 },
        { "too wide", { true, false, Preset::Normal, 1000, Mode::Dashboard, {} }, true, false, 520, 520 },
        { "too narrow", { true, false, Preset::Normal, 60, Mode::Dashboard, {} }, true, false, 140, 140 },
        { "collapsed is a rail", { true, true, Preset::Normal, 300, Mode::Dashboard, {} }, true, true, 300, 40 },
    };

    for (const auto& c : cases)
    {
        MetersSidePanel panel;
        panel.setState (c.in);
        SCOPED_TRACE (c.what);
        EXPECT_EQ (panel.getState().isOpen, c.open);
        EXPECT_EQ (panel.getState().isCollapsed, c.collapsed);
        EXPECT_EQ (panel.getState().widthPx, c.width);
        EXPECT_EQ (panel.getCurrentWidth(), c.current);
    }
}

TEST (MetersSidePanel, SettersReportChangesOnce)
{
    MetersSidePanel panel;
    std::vector<State> reported;
    panel.onStateChanged = [&] (const State& s) { reported.push_back (s); };

    panel.setWidthPreset (Preset::Narrow);
    ASSERT_EQ (reported.size(), 1u);
    EXPECT_EQ (reported.back().widthPx, 140);

    // The same state again: neither a repaint nor a report.
    const int repaints = panel.getStateRepaintCount();
    // Applying the current state and preset again must change nothing: no onStateChanged call and
    // no repaint.
    panel.setState (panel.getState());
    panel.setWidthPreset (Preset::Narrow);
    EXPECT_EQ (reported.size(), 1u);
    EXPECT_EQ (panel.getStateRepaintCount(), repaints);

    panel.setCollapsed (true);
    EXPECT_EQ (panel.getCurrentWidth(), 40);
    // Closing clears the collapsed flag and hides the component.
    panel.setOpen (false);
    EXPECT_FALSE (panel.getState().isCollapsed);
    EXPECT_FALSE (panel.isVisible());
    panel.toggleOpen();
    EXPECT_TRUE (panel.getState().isOpen);
    panel.resetWidthToDefault();
    // Resetting the width restores the Normal preset at 170 px.
    EXPECT_EQ (panel.getState().widthPx, 170);
    EXPECT_EQ (panel.getState().widthPreset, Preset::Normal);
    panel.setWidgetOrder ("meters.main");
    EXPECT_EQ (reported.back().widgetOrder, "meters.main");
}

TEST (MetersSidePanel, WidthLimitsNeverGoBelowTheRail)
{
    MetersSidePanel panel;
    // Both limits are raised to the 40 px rail, and the maximum to at least the minimum, so 10 and
    // 5 both become 40 and the width follows.
    panel.setWidthLimits (10, 5);
    EXPECT_EQ (panel.getMinWidth(), 40);
    EXPECT_EQ (panel.getMaxWidth(), 40);
    EXPECT_EQ (panel.getState().widthPx, 40);

    panel.setWidthLimits (200, 300);
    // Widths outside the new 200 to 300 range clamp to the nearer end.
    panel.setWidthPx (100);
    EXPECT_EQ (panel.getCurrentWidth(), 200);
    panel.setWidthPx (900);
    EXPECT_EQ (panel.getCurrentWidth(), 300);
}

TEST (MetersSidePanel, ViewsAndTheRail)
{
    MetersSidePanel panel;
    panel.setSize (170, 600);
    EXPECT_TRUE (panel.getDashboard().isVisible());
    EXPECT_EQ (panel.getDashboard().getBounds(), panel.getLocalBounds());

    // Menu result 2 selects Detailed: the dashboard hides and the scrolling viewport shows.
    panel.handleViewMenuResult (2);
    EXPECT_EQ (panel.getState().mode, Mode::Detailed);
    EXPECT_FALSE (panel.getDashboard().isVisible());
    EXPECT_TRUE (panel.getViewport().isVisible());

    const auto menu = panel.createViewMenu();
    // The first two items are the two views, ticked for the current mode.
    juce::PopupMenu::MenuItemIterator items (menu);
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().text, "Dashboard view");
    EXPECT_FALSE (items.getItem().isTicked);
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().text, "Detailed view");
    EXPECT_TRUE (items.getItem().isTicked);

    // Collapsing shows the rail and hides the viewport.
    panel.setCollapsed (true);
    EXPECT_TRUE (panel.getRail().isVisible());
    EXPECT_FALSE (panel.getViewport().isVisible());
}

TEST (MetersSidePanel, DetailedWidgetsFillOrScroll)
{
    // At 600 px the widget stretches to fill the panel; at 150 px it keeps 220 px, and the content
    // grows past the viewport, so it scrolls.
    for (auto [height, widget, content] : { std::tuple { 600, 600, 600 }, std::tuple { 150, 220, 220 } })
    {
        MetersSidePanel panel;
        juce::Component widgetComponent;
        panel.setWidgets ({ { "meters.main", &widgetComponent } });
        panel.setViewMode (Mode::Detailed);
        panel.setSize (170, height);
        EXPECT_EQ (widgetComponent.getHeight(), widget) << height;
        EXPECT_EQ (panel.getViewport().getViewedComponent()->getHeight(), content) << height;
    }
}

TEST (MetersSidePanel, PaintsTheDashboard)
{
    MetersSidePanel panel;
    orvale::MeteringSnapshot m;
    m.lufsMomentary = -14.2f;
    m.lufsShortTerm = -14.8f;
    m.lufsIntegrated = -15.1f;
    panel.setReadouts (m);
    const auto image = vantor::test::ViewHarness::paint (panel, 170, 560, orvale::Theme::ProDark);
    vantor::test::saveScreenshot (image, "test-sidepanel-dashboard");
    // At least one pixel in the readout area must differ from the corner colour by more than 40.
    EXPECT_TRUE (vantor::test::anyPixelDiffers (image, { 10, 10, 150, 300 }, image.getPixelAt (5, 5), 40));
}
