#pragma once

#include "core/UiSnapshot.h"
#include "modules/ModuleView.h"
#include "ui/RepaintThrottle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <deque>
#include <functional>

namespace orvale
{

/** The Graph module's view: the last 10 to 120 s of momentary and short-term
    loudness, true peak, dynamic range and crest factor, each on its own fixed
    scale, with a legend of chips that fade series in and out and, when
    expanded, a hover readout of the nearest sample. Message thread only. */
class OverviewGraphComponent : public ModuleView
{
public:
    static constexpr int numSeries = 5;

    struct Sample
    {
        double time = 0.0;
        MeteringSnapshot metrics;
    };

    OverviewGraphComponent();
    ~OverviewGraphComponent() override;

    /** Clamped to 10 ... 120 s. */
    void setTimeRangeSeconds (float seconds);
    /** Takes one forwarded snapshot. Snapshots built from the transport
        (block size 0) count samples since another origin and are left out. */
    void pushSnapshot (const UiSnapshot& snapshot);
    void clearHistory();

    double timelineSecondsForSnapshot (const UiSnapshot& snapshot) const;
    static float crestFactor (const MeteringSnapshot& m) noexcept { return m.peakDbtp - m.lufsShortTerm; }
    static float mapValue (float value, juce::Range<float> range, float height, float bottom) noexcept;
    static juce::Range<float> rangeOf (int series);
    static float valueOf (int series, const MeteringSnapshot& m);
    static juce::String legendLabelOf (int series);
    static juce::Colour colourOf (int series);

    void paint (juce::Graphics& g) override;
    void resized() override { repaint(); }
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    /** One fade step, as the timer takes it. */
    void timerCallback() override;

    // State for tests and the rack.
    const std::deque<Sample>& getHistory() const noexcept { return history; }
    int getMaximumSampleCount() const noexcept { return maximumSamples; }
    float getTimeRangeSeconds() const noexcept { return timeRange; }
    bool isSeriesVisible (int series) const noexcept { return visible[(size_t) juce::jlimit (0, numSeries - 1, series)]; }
    float getSeriesWeight (int series) const noexcept { return weight[(size_t) juce::jlimit (0, numSeries - 1, series)]; }
    juce::Rectangle<int> getChipBounds (int series) const noexcept { return chips[(size_t) juce::jlimit (0, numSeries - 1, series)]; }
    juce::Rectangle<float> getPlotArea() const noexcept { return plotArea; }
    bool isFading() const noexcept { return isTimerRunning(); }
    int getHoveredIndex() const noexcept { return hover.isActive() ? hoverIndex : -1; }
    const juce::String& getHoverText() const noexcept { return hover.getText(); }
    /** The title of the empty-state card, or empty when the graph shows. */
    juce::String getEmptyStateTitle() const;

private:
    void expandedChanged() override;
    void trimHistory();
    void drawLegend (juce::Graphics& g, juce::Rectangle<float> area);
    void updateHover (juce::Point<int> position);
    void updateMouseCursor (juce::Point<int> position);
    void layout (juce::Rectangle<float> bounds, juce::Rectangle<float>& legend);

    /** What the next paint would draw, as a key: equal keys, equal pixels. */
    std::uint64_t contentKey() const;

    std::deque<Sample> history;
    int maximumSamples = 4096;
    float timeRange = 45.0f;
    juce::Rectangle<float> plotArea;
    int hoverIndex = -1;
    std::array<bool, numSeries> visible { false, true, true, true, false };
    std::array<float, numSeries> weight { 0.0f, 1.0f, 1.0f, 1.0f, 0.0f };
    std::array<float, numSeries> targetWeight { 0.0f, 1.0f, 1.0f, 1.0f, 0.0f };
    std::array<juce::Rectangle<int>, numSeries> chips;
    double fadeClockMs = 0.0;
    RepaintThrottle repaints { 15.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverviewGraphComponent)
};

} // namespace orvale
