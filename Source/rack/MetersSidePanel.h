#pragma once

#include "core/MeteringSnapshot.h"
#include "modules/MetersDashboardView.h"
#include "rack/MetersRailView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace orvale
{

/** The collapsible panel in the rack's left dock with the loudness and level
    readouts: the dashboard, or a scrolling column of widgets (the detailed
    view). Its whole state is one small record the rack persists. Message
    thread only. */
class MetersSidePanel : public juce::Component
{
public:
    enum class WidthPreset : std::uint8_t
    {
        Narrow = 0,
        Normal = 1,
        Wide = 2
    };

    enum class SidePanelMetersView : std::uint8_t
    {
        Dashboard = 0,
        Detailed = 1
    };

    struct State
    {
        bool isOpen = true;
        bool isCollapsed = false;
        WidthPreset widthPreset = WidthPreset::Normal;
        int widthPx = 170;
        SidePanelMetersView mode = SidePanelMetersView::Dashboard;
        juce::String widgetOrder;

        bool operator== (const State& o) const noexcept
        {
            return isOpen == o.isOpen && isCollapsed == o.isCollapsed && widthPreset == o.widthPreset && widthPx == o.widthPx && mode == o.mode
                   && widgetOrder == o.widgetOrder;
        }
        bool operator!= (const State& o) const noexcept { return ! operator== (o); }
    };

    struct WidgetEntry
    {
        juce::String key;
        juce::Component* component = nullptr;
    };

    static constexpr int collapsedWidth = 40;

    MetersSidePanel();
    ~MetersSidePanel() override;

    static int widthForPreset (WidthPreset preset) noexcept;

    void setState (const State& s);
    const State& getState() const noexcept { return state; }
    void setOpen (bool open);
    void toggleOpen();
    void setCollapsed (bool collapsed);
    void setWidthPreset (WidthPreset preset);
    void setWidthPx (int px);
    /** The stored width is clamped to the new limits unless told otherwise
        (a width the user never set is not rewritten by a layout). */
    void setWidthLimits (int minimum, int maximum, bool clampStoredWidth = true);
    int getMinWidth() const noexcept { return minWidth; }
    int getMaxWidth() const noexcept { return maxWidth; }
    void resetWidthToDefault();
    void setViewMode (SidePanelMetersView mode);
    void setWidgetOrder (const juce::String& order);

    int clampOpenWidth (int px) const noexcept;
    int getCurrentWidth() const noexcept;

    /** The readouts for whichever view shows: the dashboard, or the rail
        while the panel is folded. */
    void setReadouts (const MeteringSnapshot& metering);
    void setWidgets (const std::vector<WidgetEntry>& entries);
    void applyStateToControls();

    MetersDashboardView& getDashboard() noexcept { return dashboard; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    MetersRailView& getRail() noexcept { return rail; }
    /** Repaints asked for by state changes (for tests). */
    int getStateRepaintCount() const noexcept { return stateRepaints; }

    /** The view menu's items: "Dashboard view" (1), "Detailed view" (2) and,
        when someone listens, "Options…" (3). */
    juce::PopupMenu createViewMenu() const;
    /** What choosing a menu item does. */
    void handleViewMenuResult (int itemId);

    std::function<void (const State&)> onStateChanged;
    /** "Options…" was chosen; the point is where the menu was asked for, in
        the panel's coordinates. */
    std::function<void (juce::Point<int>)> onOptionsRequested;

    /** The panel's background, for an owner that draws it into a cache of its
        own (setBackgroundDrawnByOwner). */
    static void paintBackground (juce::Graphics& g, juce::Rectangle<float> bounds);
    /** When set, paint leaves the background to the owner. */
    void setBackgroundDrawnByOwner (bool drawnByOwner) noexcept { ownerDrawsBackground = drawnByOwner; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    void layoutWidgets();

    State state;
    int minWidth = 140, maxWidth = 520;
    MetersRailView rail;
    juce::Viewport viewport;
    juce::Component content;
    MetersDashboardView dashboard;
    std::vector<WidgetEntry> widgets;
    int stateRepaints = 0;
    juce::Point<int> menuPosition;
    bool ownerDrawsBackground = false;
};

} // namespace orvale
