#pragma once

#include "core/MeteringSnapshot.h"
#include "modules/ModuleView.h"
#include "ui/CachedLayer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace orvale
{

/** The meters module's detailed readout list: labelled rows with an accent
    strip, a tint that warns when a figure is hot, and values that change at
    most ten times a second (a peak row showing the highest peak of the
    interval, the others gliding to new readings). Compact (narrow or wide) inside the side panel, expanded
    when the meters module fills the rack. Message thread only. */
class StatsRailComponent : public ModuleView, public juce::TooltipClient
{
public:
    enum RowId : int
    {
        status = 0,
        lufsI,
        lufsS,
        lufsM,
        lra,
        dynamicRange,
        crest,
        correlation,
        truePeak,
        truePeakLeft,
        truePeakRight,
        peakMax,
        peakLeft,
        peakRight,
        truePeakProgramme,
        lufsMomentaryMax,
        lufsShortTermMax,
        plr,
        psr
    };

    struct RowState
    {
        RowId id = status;
        juce::String label;
        juce::Colour accent;
        juce::String valueText { juce::CharPointer_UTF8 ("\xe2\x80\x94") };
        float displayValue = 0.0f;
        float targetValue = 0.0f;
        bool available = true;
        bool hasDisplayValue = false;
    };

    static constexpr int maxRows = 20;
    /** The numbers change at most this often. */
    static constexpr double numberIntervalMs = 100.0;

    StatsRailComponent();
    ~StatsRailComponent() override;

    void setStats (const MeteringSnapshot& stats);
    void setWideTileMode (bool wide);
    /** 0 turns the true-peak hold off. */
    void setPeakHoldSeconds (float seconds);
    /** Starts the peak hold afresh. */
    void resetLocal();

    void resized() override;
    void paint (juce::Graphics& g) override;

    static juce::String labelFor (RowId id);
    static juce::Colour accentFor (RowId id);
    float valueFor (RowId id) const;
    float crestFactor() const noexcept { return stats.peakDbtp - stats.lufsShortTerm; }
    static bool isStatusRow (RowId id) noexcept { return id == status; }
    static bool isValueAvailable (RowId id, float value) noexcept;
    static juce::String formatValue (RowId id, float value);
    static juce::Colour tintedRowColour (RowId id, float value);

    // What the rail shows, for tests and the rack.
    int getNumRows() const noexcept { return rowCount; }
    /** What the row under the pointer means. */
    juce::String getTooltip() override;
    static juce::String explain (RowId id);

    const RowState& getRow (int index) const noexcept { return rows[(size_t) juce::jlimit (0, maxRows - 1, index)]; }
    /** The row showing id, or null. */
    const RowState* findRow (RowId id) const noexcept;
    juce::Rectangle<float> getRowBounds (int index) const noexcept { return rowBounds[(size_t) juce::jlimit (0, maxRows - 1, index)]; }
    juce::Rectangle<float> getValueBounds (int index) const noexcept { return valueBounds[(size_t) juce::jlimit (0, maxRows - 1, index)]; }
    bool isTwoColumn() const noexcept { return twoColumns; }
    float getDividerX() const noexcept { return dividerX; }
    juce::Font getLabelFont() const { return labelFont; }
    juce::Rectangle<float> getLabelBounds (int index) const noexcept { return labelBounds[(size_t) juce::jlimit (0, maxRows - 1, index)]; }
    /** The row's label as drawn: in full where it fits, else its standard
        abbreviation ("Dyn. range", "TP max"). */
    juce::String getShownLabel (int index) const;
    static juce::String shortLabelFor (const juce::String& label);
    juce::Font getValueFont() const { return valueFont; }
    float getHeldPeak() const noexcept { return heldPeak; }
    bool isGliding() const noexcept { return isTimerRunning(); }

    /** One glide step, as the timer takes it. */
    void timerCallback() override;

private:
    void expandedChanged() override;
    void rebuildRowList();
    void rebuildLayout();
    void updateRowValues();
    void showPendingStats();
    void appendRow (RowId id, const juce::String& label);
    void paintStaticParts (juce::Graphics& g) const;
    void layoutColumn (int first, int count, float x0, float y0, float cw, float ch, float valueShare);

    std::array<RowState, maxRows> rows;
    int rowCount = 0;
    std::array<juce::Rectangle<float>, maxRows> rowBounds, labelBounds, valueBounds;
    int sectionSizes[4] {};
    bool wide = false, twoColumns = false, layoutDirty = true;
    MeteringSnapshot stats;
    bool receivedStats = false;
    MeteringSnapshot pendingStats; // folded records not yet shown
    bool hasPendingStats = false;
    double statsShownMs = -1.0e9;
    float holdSeconds = 0.0f;
    float heldPeak = std::numeric_limits<float>::quiet_NaN();
    double holdExpiryMs = 0.0;
    juce::Rectangle<int> lastLayoutBounds;
    float dividerX = 0.0f;
    juce::Rectangle<float> headerA, headerB;
    juce::Font labelFont, valueFont;
    double glideClockMs = 0.0;
    CachedLayer rowLayer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatsRailComponent)
};

} // namespace orvale
