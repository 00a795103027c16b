#pragma once

#include "core/LoudnessHistory.h"
#include "modules/GraphTimeWindow.h"
#include "modules/ModuleView.h"
#include "ui/RepaintThrottle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>
#include <vector>

namespace orvale
{

/** The Graph module's view of the session's loudness history (kept by the
    processor): momentary, short-term and integrated loudness and the true
    peak against one level axis on the left, dynamic range and crest factor
    against a dB axis of their own on the right, elapsed session time below,
    the chosen target as a line, resets and transport stops as ticks, gaps
    where nothing was measured. It follows the present; the wheel zooms from
    10 s to the whole session, a drag scrolls back, a double-click or "Now"
    follows again. Expanded, the pointer reads every series at its moment.
    A legend of chips fades series in and out. Message thread only. */
class OverviewGraphComponent : public ModuleView, public juce::SettableTooltipClient
{
public:
    static constexpr int numSeries = 6;
    /** Both axes' ranges. */
    static constexpr float levelBottom = -60.0f, levelTop = 3.0f, dynamicsTop = 30.0f;

    OverviewGraphComponent();
    ~OverviewGraphComponent() override;

    /** The store it reads (null: none, the idle card). */
    void setHistory (const LoudnessHistory* store);
    /** Looks for new points; repaints when the shown stretch changed. */
    void refresh();
    /** The level drawn as a target line (the chosen standard's or platform's). */
    void setTargetLufs (std::optional<float> lufs);

    /** A span chosen in the options (10 s to an hour); follows the present. */
    void setTimeRangeSeconds (float seconds);
    /** Back to following the present at the chosen span. */
    void returnToPresent();

    static juce::Range<float> rangeOf (int series);
    /** The series' value in a point; NaN where it has none. */
    static float valueOf (int series, const LoudnessHistory::Point& p) noexcept;
    static juce::String legendLabelOf (int series);
    static juce::Colour colourOf (int series);
    static float mapValue (float value, juce::Range<float> range, float height, float bottom) noexcept;
    /** Elapsed session time as m:ss or h:mm:ss (tenths where asked). */
    static juce::String formatTime (double seconds, bool tenths = false);
    /** The step between time labels that leaves at least minPixels between
        them for a stretch of span seconds over width pixels. */
    static double timeStepFor (double span, float width, float minPixels) noexcept;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    /** One fade step, as the timer takes it. */
    void timerCallback() override;

    // State for tests and the rack.
    const GraphTimeWindow& getTimeWindow() const noexcept { return window; }
    /** The shown stretch in session seconds. */
    juce::Range<double> getShownRange() const noexcept;
    double getSessionSeconds() const noexcept { return history != nullptr ? history->durationSeconds() : 0.0; }
    float getTimeRangeSeconds() const noexcept { return (float) window.getSpan(); }
    bool isSeriesVisible (int series) const noexcept { return visible[(size_t) juce::jlimit (0, numSeries - 1, series)]; }
    float getSeriesWeight (int series) const noexcept { return weight[(size_t) juce::jlimit (0, numSeries - 1, series)]; }
    juce::Rectangle<int> getChipBounds (int series) const noexcept { return chips[(size_t) juce::jlimit (0, numSeries - 1, series)]; }
    juce::Rectangle<float> getPlotArea() const noexcept { return plotArea; }
    juce::TextButton& getNowButton() noexcept { return nowButton; }
    bool isFading() const noexcept { return isTimerRunning(); }
    const juce::String& getHoverText() const noexcept { return hover.getText(); }
    /** The title of the empty-state card, or empty when the graph shows. */
    juce::String getEmptyStateTitle() const;
    /** The columns last drawn: per pixel column the largest values of the
        points under it (NaN in a gap). */
    const std::vector<LoudnessHistory::Point>& getColumns() const noexcept { return columns; }

    /** How many of the history's points the last picture asked for took in. */
    std::int64_t getPointsFollowed() const noexcept { return refreshedSize; }
    /** How many points a pause adds before the picture follows it. */
    static constexpr std::int64_t pausedPointsPerPicture = 10;

private:
    void expandedChanged() override;
    void drawLegend (juce::Graphics& g, juce::Rectangle<float> area);
    /** Draws the plot (grid, gaps, marks, target, traces) into its layer. */
    void renderPlotLayer (juce::Range<double> shown);
    void drawTargetLabel (juce::Graphics& g);
    void drawGrid (juce::Graphics& g, juce::Range<double> shown);
    void drawMarks (juce::Graphics& g);
    void drawAxisLabels (juce::Graphics& g, juce::Range<double> shown);
    float levelStep() const noexcept;
    double timeStep (juce::Range<double> shown) const noexcept;
    float xOf (double time, juce::Range<double> shown) const noexcept;
    static juce::Colour backgroundColour();
    void buildColumns (juce::Range<double> shown);
    void updateHover (juce::Point<int> position);
    void updateMouseCursor (juce::Point<int> position);
    void layout();
    void requestPaint();
    bool anyDynamicsShown() const noexcept;

    /** What the next paint would draw, as a key: equal keys, equal pixels. */
    std::uint64_t contentKey() const;

    const LoudnessHistory* history = nullptr;
    GraphTimeWindow window;
    std::optional<float> targetLufs;
    std::vector<LoudnessHistory::Point> columns;
    // The plot as an opaque picture, its traces drawn straight into pixels
    // (stroked paths of a few thousand segments and a blended layer cost
    // most of a frame at full size).
    juce::Image plotLayer;
    std::uint64_t plotKey = 0;
    std::vector<juce::Point<float>> trace;
    juce::Rectangle<float> plotArea, legendArea, leftAxisArea, rightAxisArea, timeAxisArea;
    juce::TextButton nowButton { "Now" };
    double dragStartEnd = 0.0;
    bool dragging = false;
    std::int64_t hoverIndex = -1;
    std::int64_t refreshedSize = 0; // the history's size at the last refresh that asked for a picture
    std::array<bool, numSeries> visible { false, true, true, true, true, false };
    std::array<float, numSeries> weight { 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f };
    std::array<float, numSeries> targetWeight { 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f };
    std::array<juce::Rectangle<int>, numSeries> chips;
    double fadeClockMs = 0.0;
    RepaintThrottle repaints { 15.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverviewGraphComponent)
};

} // namespace orvale
