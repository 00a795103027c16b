#pragma once

#include "core/MeteringSnapshot.h"
#include "ui/CachedLayer.h"
#include "ui/FrameTimer.h"
#include "ui/RepaintThrottle.h"
#include "ui/TooltipRegions.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <optional>

namespace orvale
{

/** The meters module's readout view: a "Loudness" card (integrated loudness
    large, short-term, momentary, a sparkline of recent short-term loudness,
    loudness range, true peak) above a "Peaks" card (left and right sample
    peaks as numbers and bars with a held peak and an over light per channel).
    Fed by the rack through setReadouts. The bars move at the frame rate (a
    peak at once, its fall glides); the numbers change at most ten times a
    second so that they can be read, a peak number showing the highest peak
    of its interval. The timer runs only while something is still to show.
    Message thread only. */
class MetersDashboardView : public juce::Component, public juce::TooltipClient, private FrameTimer
{
public:
    static constexpr int numSlots = 7;
    static constexpr int historySize = 96;
    /** The glide's unit: a fifth of the way to the reading per 60th of a
        second, whatever the rate the view is drawn at. */
    static constexpr double targetFps = 60.0;
    static constexpr double frameIntervalMs = 1000.0 / targetFps;
    /** Bars read as smooth at 30 frames a second; the numbers change at 10. */
    static constexpr double drawFps = 30.0;
    static constexpr double numberRateFps = 10.0;
    /** How often the numbers may change. */
    static constexpr double numberIntervalMs = 100.0;
    /** How long a bar's peak marker stays before it falls to the bar. */
    static constexpr double peakHoldMs = 2000.0;

    /** Displayed or target values: short-term, integrated, momentary, LRA,
        true peak, left and right sample peak, in that order. */
    using SmoothedValues = std::array<float, numSlots>;

    MetersDashboardView();
    ~MetersDashboardView() override;

    /** Takes the readouts of one UI snapshot. */
    void setReadouts (const MeteringSnapshot& snapshot);

    /** The loudness measurement was restarted: every number shows no
        reading at once (no glide down from the old values) and the
        sparkline starts again. */
    void showReset();

    /** The true-peak ceiling above which a channel's over light comes on and
        the programme's maximum is flagged (dBTP, -1 until told otherwise). */
    void setTruePeakCeiling (float dbtp);
    float getTruePeakCeiling() const noexcept { return truePeakCeiling; }

    /** Whether a channel's over light is lit (0 left, 1 right): a sample
        peak at or above 0 dBFS or a true peak above the ceiling since the
        light was last cleared by a click on it or a reset. */
    bool isOverLit (int channel) const noexcept { return overLit[(size_t) (channel & 1)]; }
    void clearOver (int channel);
    /** A bar's held peak in dBFS (-120 while none). */
    float getHeldPeak (int channel) const noexcept { return heldPeak[(size_t) (channel & 1)]; }
    /** Where the over lights are drawn (after the last paint). */
    juce::Rectangle<float> getOverLightBounds (int channel) const noexcept { return overLights[(size_t) (channel & 1)]; }

    /** The numbers as drawn: same slots as getDisplayed. */
    const SmoothedValues& getShownNumbers() const noexcept { return shownNumbers; }
    /** The texts as drawn for the integrated, short-term, momentary, LRA
        and true-peak readouts and the two sample peaks, in slot order. */
    juce::String getShownText (int slot) const;

    /** Called by the card's "Reset" button. */
    std::function<void()> onReset;
    juce::TextButton& getResetButton() noexcept { return resetButton; }
    /** The programme's statistics as shown (maximum short-term and
        momentary loudness, PLR, PSR), changing with the numbers; -120 for
        none. They take a row of the loudness card where it has room. */
    using Statistics = std::array<float, 4>;
    const Statistics& getShownStatistics() const noexcept { return shownStatistics; }
    bool isShowingStatistics() const noexcept { return statisticsShown; }
    /** The programme's maximum true peak as shown under the held value. */
    float getProgrammeTruePeak() const noexcept { return programmeTruePeak; }
    static juce::String formatProgrammeTruePeak (float dbtp);

    void resized() override;
    void paint (juce::Graphics& g) override;

    static juce::String formatLufs (float value);
    static juce::String formatDb (float value);
    static juce::String formatLu (float value);
    static float meterNormFromDb (float db) noexcept;
    static float loudnessNormFromLufs (float lufs) noexcept;
    static float smooth (float current, float target, float alpha) noexcept;
    static bool approximatelyEqual (float a, float b, float tolerance) noexcept;
    static bool shouldAnimateToTarget (const SmoothedValues& displayed, const SmoothedValues& target) noexcept;
    /** The glide's share of the remaining distance for a tick dt ms after
        the previous one. */
    static float alphaForInterval (double dtMs) noexcept;
    void stepDisplayValues (float alpha) noexcept;

    // What the view shows, for tests and the rack's hover readout.
    const SmoothedValues& getDisplayed() const noexcept { return displayed; }
    const SmoothedValues& getTargets() const noexcept { return targets; }
    int getHistoryCount() const noexcept { return historyCount; }
    /** The history entries, oldest first. */
    float getHistoryEntry (int index) const noexcept;
    /** Whether a bar or a figure is still gliding to its reading (the timer
        may run on a little longer to show the next numbers). */
    bool isAnimating() const noexcept { return isTimerRunning() && shouldAnimateToTarget (displayed, targets); }
    juce::Rectangle<int> getLoudnessCardBounds() const noexcept { return loudnessCard; }
    // How much larger than at the first opening's size the card's text is drawn.
    static float textScaleFor (juce::Rectangle<float> card) noexcept;
    juce::Rectangle<int> getPeaksCardBounds() const noexcept { return peaksCard; }
    /** Where the bars are drawn (after the last paint). */
    juce::Rectangle<float> getLeftBarBounds() const noexcept { return leftBar; }
    juce::Rectangle<float> getRightBarBounds() const noexcept { return rightBar; }
    /** The integrated readout's colour for a value: positive inside the
        window the chosen standard or platform allows, negative above it,
        warning below it, plain without a window. */
    static juce::Colour integratedColour (float lufs, std::optional<juce::Range<double>> window);
    /** The window the integrated loudness is judged against (the chosen
        delivery standard's tolerance or the chosen platform's target). */
    void setIntegratedWindow (std::optional<juce::Range<double>> window);
    std::optional<juce::Range<double>> getIntegratedWindow() const noexcept { return integratedWindow; }
    static juce::Colour barColour (float dbfs);
    static juce::Colour truePeakColour (float dbtp);
    /** The programme maximum's note ("Max -4.3", "Max 0.4 over" above the
        ceiling when room allows). */
    static juce::String formatProgrammeTruePeak (float dbtp, float ceiling, bool roomForWord);

    void mouseDown (const juce::MouseEvent& e) override;
    /** What the caption, figure or light under the pointer means. */
    juce::String getTooltip() override;
    /** Both cards' parts, as last painted. */
    TooltipRegions getTooltipRegions() const
    {
        auto all = loudnessTips;
        all.addAll (peaksTips);
        return all;
    }

    /** One animation step, as the timer takes it. */
    void timerCallback() override;

private:
    void drawCardBackground (juce::Graphics& g, juce::Rectangle<float> card, float shadowAlpha, float shadowRadius) const;
    void paintLoudnessCard (juce::Graphics& g, juce::Rectangle<float> card) const;
    void paintPeaksCard (juce::Graphics& g);
    void layoutPeaks();
    void drawPeaksStatic (juce::Graphics& g) const;

    void layoutResetButton();
    void refreshNumbers (double nowMs) noexcept;
    bool numbersPending() const noexcept;
    void ensureTimer();
    void requestRepaints();

    juce::TextButton resetButton { "Reset" };
    mutable TooltipRegions loudnessTips, peaksTips;
    float programmeTruePeak = -120.0f;
    MeteringSnapshot last;
    SmoothedValues displayed, targets;
    SmoothedValues shownNumbers, intervalPeaks;
    Statistics shownStatistics { -120.0f, -120.0f, -120.0f, -120.0f };
    mutable bool statisticsShown = false;
    double numbersShownMs = -1.0e9;
    bool intervalHasReadouts = false; // readouts arrived since the numbers were last shown
    std::array<float, 2> heldPeak { -120.0f, -120.0f };
    std::array<double, 2> holdUntilMs {};
    std::array<bool, 2> overLit {};
    std::array<juce::Rectangle<float>, 2> overLights;
    float truePeakCeiling = -1.0f;
    std::optional<juce::Range<double>> integratedWindow;
    std::array<float, historySize> history {};
    int historyIndex = 0, historyCount = 0;
    double lastHistoryMs = -1.0;
    RepaintThrottle peakRepaints { drawFps }, peakNumberRepaints { numberRateFps }, loudnessRepaints { numberRateFps };
    double lastTickMs = -1.0;
    juce::Rectangle<int> loudnessCard, peaksCard;
    juce::Rectangle<float> leftBar, rightBar;

    /** The peaks card's parts, laid out with the view. */
    struct PeaksLayout
    {
        float s = 1.0f;
        juce::Rectangle<float> header, scaleColumn, bars, barArea;
        /** Empty in a card too short for the numbers. */
        std::array<juce::Rectangle<float>, 2> cells;
    };

    PeaksLayout peaks;
    CachedLayer cardLayer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetersDashboardView)
};

} // namespace orvale
