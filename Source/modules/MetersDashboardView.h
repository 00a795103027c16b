#pragma once

#include "core/MeteringSnapshot.h"
#include "ui/CachedLayer.h"
#include "ui/RepaintThrottle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace orvale
{

/** The meters module's readout view: a "Loudness" card (integrated loudness
    large, short-term, momentary, a sparkline of recent short-term loudness,
    loudness range, true peak) above a "Peaks" card (left and right sample
    peaks as numbers and bars). Fed by the rack through setReadouts; the
    numbers glide to new values and the timer runs only while they move.
    Message thread only. */
class MetersDashboardView : public juce::Component, private juce::Timer
{
public:
    static constexpr int numSlots = 7;
    static constexpr int historySize = 96;
    static constexpr double targetFps = 60.0;
    static constexpr double frameIntervalMs = 1000.0 / targetFps;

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

    /** Called by the card's "Reset" button. */
    std::function<void()> onReset;
    juce::TextButton& getResetButton() noexcept { return resetButton; }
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
    bool isAnimating() const noexcept { return isTimerRunning(); }
    juce::Rectangle<int> getLoudnessCardBounds() const noexcept { return loudnessCard; }
    juce::Rectangle<int> getPeaksCardBounds() const noexcept { return peaksCard; }
    /** Where the bars are drawn (after the last paint). */
    juce::Rectangle<float> getLeftBarBounds() const noexcept { return leftBar; }
    juce::Rectangle<float> getRightBarBounds() const noexcept { return rightBar; }
    /** The integrated readout's colour for a value. */
    static juce::Colour integratedColour (float lufs);
    static juce::Colour barColour (float dbfs);
    static juce::Colour truePeakColour (float dbtp);

    /** One animation step, as the timer takes it. */
    void timerCallback() override;

private:
    void drawCardBackground (juce::Graphics& g, juce::Rectangle<float> card, float shadowAlpha, float shadowRadius) const;
    void paintLoudnessCard (juce::Graphics& g, juce::Rectangle<float> card) const;
    void paintPeaksCard (juce::Graphics& g, juce::Rectangle<float> card);

    void layoutResetButton();

    juce::TextButton resetButton { "Reset" };
    bool showAuthority = true;
    float programmeTruePeak = -120.0f;
    MeteringSnapshot last;
    SmoothedValues displayed, targets;
    std::array<float, historySize> history {};
    int historyIndex = 0, historyCount = 0;
    RepaintThrottle repaints { targetFps };
    double lastTickMs = -1.0;
    juce::Rectangle<int> loudnessCard, peaksCard;
    juce::Rectangle<float> leftBar, rightBar;
    CachedLayer cardLayer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetersDashboardView)
};

} // namespace orvale
