/*
 * Hosts the meters panel's three presentations: the rail when folded, the dashboard, or a
 * scrolling viewport of widget components in detailed mode. Which one shows, and how wide the
 * panel is, both come from one State record. Every setter copies the state, edits a field and goes
 * through setState. setState normalises the width and the open/collapsed flags, returns early when
 * nothing changed, then re-lays out, repaints and notifies onStateChanged. Readouts go to the rail
 * or the dashboard by the collapsed flag. A right-click over the open panel opens a view menu
 * whose choice comes back asynchronously.
 */
#include "rack/MetersSidePanel.h"
#include "ui/MenuPlacement.h"

#include "ui/ThemeManager.h"
#include "ui/UIThemeTokens.h"
#include "ui/VantorTypography.h"

namespace orvale
{
namespace
{
/** The detailed view's thin scroll bar. */
struct ThinScrollBarLook : juce::LookAndFeel_V4
{
    // Draws only the thumb, inset one pixel on each side, with no track; the mouse-over and
    // mouse-down flags are ignored.
    void drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height, bool vertical, int thumbStart, int thumbSize, bool, bool) override
    {
        g.setColour (juce::Colours::white.withAlpha (0.18f));

        if (vertical)
            g.fillRoundedRectangle ((float) x + 1.0f, (float) thumbStart, (float) width - 2.0f, (float) thumbSize, 3.0f);
        else
            g.fillRoundedRectangle ((float) thumbStart, (float) y + 1.0f, (float) thumbSize, (float) height - 2.0f, 3.0f);
    }
};

// Shared by every panel and built on first use; each panel clears its scroll bar's look in its
// destructor, so no bar keeps pointing at it.
ThinScrollBarLook& thinScrollBarLook()
{
    static ThinScrollBarLook look;
    return look;
}
} // namespace

MetersSidePanel::MetersSidePanel()
{
    setOpaque (false);

    // A click on the rail unfolds the panel; setCollapsed also forces it open.
    rail.onExpandRequested = [this] { setCollapsed (false); };
    addChildComponent (rail);

    // false: the viewport does not take ownership of content, which is a member of this panel.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (8);
    viewport.getVerticalScrollBar().setLookAndFeel (&thinScrollBarLook());
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    addChildComponent (viewport);
    addChildComponent (dashboard);

    // The readouts cover the panel: a right-click on them opens the panel's
    // menu too.
    viewport.addMouseListener (this, true);
    dashboard.addMouseListener (this, true);

    applyStateToControls();
}

MetersSidePanel::~MetersSidePanel()
{
    // Undoes what the constructor attached: this panel as mouse listener on its children, and the
    // shared scroll-bar look.
    viewport.removeMouseListener (this);
    dashboard.removeMouseListener (this);
    viewport.getVerticalScrollBar().setLookAndFeel (nullptr);
}

int MetersSidePanel::widthForPreset (WidthPreset preset) noexcept
{
    switch (preset)
    {
        case WidthPreset::Narrow: return 140;
        case WidthPreset::Wide: return 210;
        case WidthPreset::Normal:
        // Normal and any unexpected value give 170 px, the width State starts with.
        default: return 170;
    }
}

int MetersSidePanel::clampOpenWidth (int px) const noexcept
{
    // The lower bound is never below collapsedWidth (40), and the upper never below the lower, so
    // even inverted limits yield a value. With the default 140..520, 100 gives 140, 600 gives 520
    // and 300 stays 300.
    const int lo = std::max (collapsedWidth, minWidth);
    return juce::jlimit (lo, std::max (lo, maxWidth), px);
}

int MetersSidePanel::getCurrentWidth() const noexcept
{
    // A closed panel takes no width; a folded one takes the fixed rail width whatever widthPx
    // holds.
    if (! state.isOpen)
        return 0;

    if (state.isCollapsed)
        return collapsedWidth;

    return clampOpenWidth (state.widthPx);
}

void MetersSidePanel::setState (const State& requested)
{
    State s = requested;
    // A widthPx of zero or less means "use the preset": Wide gives 210 before clamping.
    s.widthPx = clampOpenWidth (s.widthPx > 0 ? s.widthPx : widthForPreset (s.widthPreset));

    // Collapsed only matters while open, so a closed state always stores it false; two closed
    // states therefore compare equal.
    if (! s.isOpen)
        s.isCollapsed = false;

    // Comparison happens after normalising, so a repeated request, or one that only differed by an
    // out-of-range width, causes no layout, repaint or callback.
    if (s == state)
        return;

    state = s;
    // resized chooses and sizes the visible child; layoutWidgets then sizes the detailed column;
    // stateRepaints counts only these state-driven repaints.
    setVisible (state.isOpen);
    resized();
    layoutWidgets();
    ++stateRepaints;
    repaint();

    // Notified after layout, so a listener reading sizes sees the new ones.
    if (onStateChanged)
        onStateChanged (state);
}

void MetersSidePanel::setOpen (bool open)
{
    auto s = state;
    s.isOpen = open;

    if (! open)
        s.isCollapsed = false;

    setState (s);
}

void MetersSidePanel::toggleOpen()
{
    setOpen (! state.isOpen);
}

void MetersSidePanel::setCollapsed (bool collapsed)
{
    auto s = state;
    s.isCollapsed = collapsed;
    // Folding or unfolding implies the panel is open.
    s.isOpen = true;
    setState (s);
}

void MetersSidePanel::setWidthPreset (WidthPreset preset)
{
    auto s = state;
    s.widthPreset = preset;
    // Choosing a preset overwrites any custom width with the preset's value.
    s.widthPx = widthForPreset (preset);
    setState (s);
}

void MetersSidePanel::setWidthPx (int px)
{
    auto s = state;
    s.widthPx = clampOpenWidth (px);
    setState (s);
}

void MetersSidePanel::setWidthLimits (int minimum, int maximum, bool clampStoredWidth)
{
    // The minimum cannot fall under the rail width, and the maximum cannot fall under the minimum.
    minWidth = std::max (collapsedWidth, minimum);
    maxWidth = std::max (minWidth, maximum);

    // With clampStoredWidth false, only the layout is refreshed; state.widthPx keeps its value,
    // and getCurrentWidth still clamps it when read.
    if (clampStoredWidth)
        setWidthPx (state.widthPx);
    else
        resized();
}

void MetersSidePanel::resetWidthToDefault()
{
    auto s = state;
    s.widthPreset = WidthPreset::Normal;
    // 170 is the Normal preset's width, matching widthForPreset.
    s.widthPx = 170;
    setState (s);
}

void MetersSidePanel::setViewMode (SidePanelMetersView mode)
{
    auto s = state;
    s.mode = mode;
    setState (s);
}

void MetersSidePanel::setWidgetOrder (const juce::String& order)
{
    auto s = state;
    s.widgetOrder = order;
    setState (s);
}

void MetersSidePanel::setReadouts (const MeteringSnapshot& metering)
{
    // The rail is fed only while folded and the dashboard otherwise, even when the panel is
    // closed. The view not fed keeps its last figures until the state flips and the next snapshot
    // arrives.
    if (state.isCollapsed)
        rail.setReadouts (metering);
    else
        dashboard.setReadouts (metering);
}

void MetersSidePanel::setWidgets (const std::vector<WidgetEntry>& entries)
{
    // Old widget components are detached, never deleted; the panel does not own them. Null entries
    // stay in the list but are skipped everywhere.
    for (const auto& w : widgets)
        if (w.component != nullptr)
            content.removeChildComponent (w.component);

    widgets = entries;

    for (const auto& w : widgets)
        if (w.component != nullptr)
            content.addAndMakeVisible (w.component);

    layoutWidgets();
    repaint();
}

void MetersSidePanel::applyStateToControls()
{
    setVisible (state.isOpen);
    resized();
}

void MetersSidePanel::resized()
{
    const auto bounds = getLocalBounds();

    if (! state.isOpen)
    {
        viewport.setVisible (false);
        dashboard.setVisible (false);
        rail.setVisible (false);
        return;
    }

    if (state.isCollapsed)
    {
        viewport.setVisible (false);
        dashboard.setVisible (false);
        rail.setVisible (true);
        rail.setBounds (bounds);
        return;
    }

    rail.setVisible (false);

    if (state.mode == SidePanelMetersView::Dashboard)
    {
        viewport.setVisible (false);
        dashboard.setVisible (true);
        dashboard.setBounds (bounds);
    }
    else
    {
        dashboard.setVisible (false);
        dashboard.setBounds ({});
        viewport.setVisible (true);
        viewport.setBounds (bounds);
        // The column depends on the viewport's new size, so the widgets are laid out after
        // setBounds.
        layoutWidgets();
    }
}

void MetersSidePanel::layoutWidgets()
{
    int count = 0;

    for (const auto& w : widgets)
        count += w.component != nullptr ? 1 : 0;

    const int visibleWidth = viewport.getMaximumVisibleWidth();

    // Whenever the column is not showing, content shrinks to a 1 px strip so the viewport has
    // nothing to scroll.
    if (! state.isOpen || state.isCollapsed || state.mode != SidePanelMetersView::Detailed || count == 0)
    {
        content.setSize (std::max (1, visibleWidth), 1);
        return;
    }

    const int v = viewport.getHeight();
    // Each widget gets an equal share of the viewport height, less 3 px gaps between widgets, but
    // never under 220 px. Height 500 with two widgets gives (500 - 6 + 3) / 2 = 248 each. With one
    // widget and height 150, 220 wins and the column scrolls.
    const int each = std::max (220, (v - 3 * count + 3) / count);
    // The scroll bar takes its share of the width only when the column scrolls.
    const int total = count * (each + 3);
    // total - 3 drops the gap after the last widget. Only when that exceeds the viewport height
    // does the scroll bar appear, and then the widgets are narrowed by its thickness.
    const int width = std::max (1, total - 3 > v ? viewport.getWidth() - viewport.getScrollBarThickness() : viewport.getWidth());
    int y = 0;

    for (const auto& w : widgets)
        if (w.component != nullptr)
        {
            w.component->setBounds (0, y, width, each);
            y += each + 3;
        }

    // Content is at least as tall as the viewport, so a short column still fills it.
    content.setSize (width, std::max (v, total - 3));
}

juce::PopupMenu MetersSidePanel::createViewMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (1, "Dashboard view", true, state.mode == SidePanelMetersView::Dashboard);
    menu.addItem (2, "Detailed view", true, state.mode == SidePanelMetersView::Detailed);
    menu.addSeparator();
    // Disabled rather than hidden when nobody listens on onOptionsRequested.
    menu.addItem (3, juce::String::fromUTF8 ("Options\xe2\x80\xa6"), onOptionsRequested != nullptr);
    return menu;
}

void MetersSidePanel::handleViewMenuResult (int itemId)
{
    // Any other id, including 0 from a dismissed menu, does nothing.
    if (itemId == 1)
        setViewMode (SidePanelMetersView::Dashboard);
    else if (itemId == 2)
        setViewMode (SidePanelMetersView::Detailed);
    else if (itemId == 3 && onOptionsRequested)
        onOptionsRequested (menuPosition);
}

void MetersSidePanel::mouseDown (const juce::MouseEvent& e)
{
    // Also reached for clicks on the viewport and dashboard descendants, through the listeners
    // added in the constructor. Only popup-menu clicks on an open, unfolded panel show the menu.
    if (! e.mods.isPopupMenu() || ! state.isOpen || state.isCollapsed)
        return;

    // The event may come from a child, so its position is converted to this panel's coordinates
    // before being kept for onOptionsRequested.
    menuPosition = e.getEventRelativeTo (this).getPosition();
    // The menu result arrives later; the SafePointer makes a result that comes after the panel is
    // deleted do nothing.
    juce::Component::SafePointer<MetersSidePanel> safe (this);
    createViewMenu().showMenuAsync (MenuPlacement::atPointer (*this, e), [safe] (int result)
    {
        if (safe != nullptr)
            safe->handleViewMenuResult (result);
    });
}

void MetersSidePanel::paintBackground (juce::Graphics& g, juce::Rectangle<float> b)
{
    if (b.isEmpty())
        return;

    const auto base = tokens().surfaceRaised.brighter (0.05f);
    g.setGradientFill (juce::ColourGradient (base.darker (0.1f).withAlpha (0.94f), 0.0f, b.getY(), base.darker (0.22f).withAlpha (0.98f), 0.0f, b.getBottom(), false));
    g.fillRect (b);
    g.setColour (juce::Colours::white.withAlpha (0.045f));
    g.fillRect (b.getX(), b.getY(), b.getWidth(), 1.0f);
    g.setColour (tokens().border.withAlpha (0.72f));
    // The right border is inset 2 px top and bottom; max keeps the height non-negative for a panel
    // under 4 px tall.
    g.fillRect (b.getRight() - 1.0f, b.getY() + 2.0f, 1.0f, std::max (0.0f, b.getHeight() - 4.0f));
}

void MetersSidePanel::paint (juce::Graphics& g)
{
    // When the owner draws the background into its cache, drawing it here too would paint it
    // twice.
    if (! state.isOpen || ownerDrawsBackground)
        return;

    paintBackground (g, getLocalBounds().toFloat());
}

} // namespace orvale
