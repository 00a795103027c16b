#pragma once

#include "StereoAnalysisEngine.h"
#include "StereoTapBuffer.h"
#include "core/UiSnapshot.h"
#include "modules/ModuleView.h"
#include "ui/CachedLayer.h"
#include "ui/RepaintThrottle.h"
#include "ui/TraceDensity.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

namespace orvale
{

/** The stereo module's view: each 60 Hz tick copies the newest tap samples,
    measures them with its own StereoAnalysisEngine and shows a vectorscope
    (mid up, side across: left-only upper left, right-only upper right), a
    "Field" display of correlation and width with their history, or mid and
    side levels, beside a column of stereo readouts. Message thread only. */
class StereoGoniometerComponent : public ModuleView
{
public:
    enum class DisplayMode : int
    {
        Vectorscope = 1,
        Field = 2,
        MidSide = 3
    };

    static constexpr int copyCount = StereoTapBuffer::readCount;
    /** The newest tap samples the vectorscope's trace joins: at the tap's
        half rate about 40 ms at 48 kHz. */
    static constexpr int maxUiPoints = 1024;
    static constexpr int gainRingSize = 30;
    static constexpr float signalThreshold = 0.0035f;

    struct Point
    {
        float left = 0.0f, right = 0.0f;
    };

    StereoGoniometerComponent();
    ~StereoGoniometerComponent() override;

    void setTapBuffer (const StereoTapBuffer* buffer) noexcept { tap = buffer; }
    void setDisplayMode (DisplayMode mode, bool notify);
    void setDisplayModeFromId (int id, bool notify);
    DisplayMode getDisplayMode() const noexcept { return displayMode; }
    void setSmoothingMode (int mode);
    void setScaleMode (int mode);
    void setAutoGainEnabled (bool enabled);
    bool isAutoGainEnabled() const noexcept { return autoGain; }
    void resetPeakHolds() noexcept { engine.resetHeldPeaks(); }
    void setSampleRateHz (double rate) noexcept { engine.setSampleRate (std::max (rate, 8000.0)); }
    void setMetrics (const MeteringSnapshot& snapshot) { metrics = snapshot; }
    /** What the rack hands over per UI snapshot: the readouts, and the rate the
        analysis window is measured at. */
    void setSnapshot (const UiSnapshot& snapshot);
    void clearScopePointRing() noexcept;

    /** Called with the display mode when the user changes it. */
    std::function<void (int)> onDisplayModeChanged;

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& e) override;

    /** One tick, as the timer takes it. */
    void timerCallback() override;

    // What the view measured, for tests and the rack.
    const StereoAnalysisEngine& getEngine() const noexcept { return engine; }
    float getAutoGain() const noexcept { return gain; }
    bool hasSignal() const noexcept { return signal; }
    int getUiPointCount() const noexcept { return uiCount; }
    float getPointRms() const noexcept { return pointRms; }
    float getPointPeak() const noexcept { return pointPeak; }
    /** The correlation the readout column shows. */
    float getShownCorrelation() const noexcept;
    /** Where a sample pair lands in the vectorscope, relative to its centre
        and in units of its radius (before gain): x = (R - L) / 2 across, y
        = -(L + R) / 2 (screen y grows downwards). */
    static juce::Point<float> vectorscopePosition (float left, float right) noexcept;
    juce::Rectangle<float> getScopeArea() const noexcept { return scopeArea; }
    juce::Rectangle<float> getReadoutArea() const noexcept { return readoutArea; }
    /** Texts of the readout column, in order. */
    juce::StringArray getReadoutTexts() const;
    /** The balance as read: the louder side and by how much ("L 18.0 dB",
        "R 3.2 dB"), or "C" when level. Positive dB is a louder left. */
    static juce::String formatBalance (float db);
    /** The inline options menu (shown asynchronously by a right click). */
    juce::PopupMenu buildOptionsMenu();
    void handleMenuResult (int id);

private:
    void computeLayout();
    void snapshotScopePointsForUi();
    void resetAutoGainState() noexcept;
    void paintBackground (juce::Graphics& g) const;
    void drawScopeGrid (juce::Graphics& g, juce::Rectangle<float> area) const;
    void drawVectorscope (juce::Graphics& g, juce::Rectangle<float> area) const;
    void drawField (juce::Graphics& g, juce::Rectangle<float> area) const;
    void drawMidSide (juce::Graphics& g, juce::Rectangle<float> area) const;
    void drawReadouts (juce::Graphics& g, juce::Rectangle<float> area) const;
    void updateButtons();

    const StereoTapBuffer* tap = nullptr;
    std::array<StereoTapBuffer::Sample, copyCount> copy {};
    int copied = 0;
    StereoAnalysisEngine engine;
    MeteringSnapshot metrics;
    DisplayMode displayMode = DisplayMode::Vectorscope;

    std::array<Point, maxUiPoints> uiPoints {};
    int uiCount = 0;

    /** What the next paint would draw in the scope area, as a key: equal
        keys, equal pixels. */
    std::uint64_t contentKey() const noexcept;
    float pointRms = 0.0f, pointPeak = 0.0f;
    bool signal = false;

    bool autoGain = true;
    float gain = 1.0f;
    std::array<float, gainRingSize> gainRing {};
    int gainIndex = 0, gainCount = 0;
    float gainSum = 0.0f;

    juce::TextButton vectorscopeButton { "Vectorscope" }, fieldButton { "Field" }, midSideButton { "M/S" };
    bool updatingButtons = false;
    RepaintThrottle repaints, readoutRepaints { 10.0 };
    juce::Rectangle<float> headerArea, scopeArea, readoutArea;
    CachedLayer backgroundLayer;
    mutable juce::Image dotLayer;
    mutable juce::Rectangle<int> dotTouched;
    mutable std::vector<juce::Point<float>> trace;
    mutable TraceDensity traceDensity;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StereoGoniometerComponent)
};

} // namespace orvale
