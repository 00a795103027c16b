#pragma once

#include "core/EnvelopePoint.h"
#include "core/WaveformFifos.h"
#include "core/UiSnapshot.h"
#include "core/WaveColourSample.h"
#include "modules/ModuleView.h"
#include "ui/RepaintThrottle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <vector>

namespace orvale
{

/** The waveform module's view: a scrolling peak envelope of the last few
    seconds, coloured by level. Compact it shows one envelope of the louder
    channel; expanded a "Detail" envelope above an "Overview" of mid and side.

    It reads the processor's per-block level and band FIFOs on its own 60 Hz
    timer. Blocks are gathered into history points of a fixed duration (the
    window over the number of points), so the picture and the hover time are in
    seconds whatever block size the host uses. Message thread only. */
class WaveformLivePanel : public ModuleView
{
public:
    using LevelFifo = orvale::LevelFifo;
    using BandFifo = orvale::BandFifo;

    static constexpr float smoothing = 0.32f;
    static constexpr float clipRed = 0.95f;

    /** One column of the compact envelope. */
    struct Column
    {
        float peak = 0.0f, floor = 0.0f, levelDb = -180.0f;
        bool clipped = false;
    };

    WaveformLivePanel();
    ~WaveformLivePanel() override;

    /** The rack: the audio side's FIFOs (this panel is their only reader) and
        its sample rate, which sets the time scale. Nulls detach and keep the
        picture. */
    void setFifos (LevelFifo* level, BandFifo* band);
    void setSampleRateSource (const std::atomic<double>* rate) noexcept { audioSampleRate = rate; }


    void setSnapshot (const UiSnapshot& snapshot) { lastSnapshot = snapshot; }
    void setHostPlaying (bool isPlaying) noexcept { hostPlaying = isPlaying; }
    void setEnabled (bool shouldUpdate) noexcept { updatesEnabled = shouldUpdate; }
    void setDisplayGain (float gain) noexcept;
    void setOverlayEnabled (bool shouldShow);

    /** The history's time span (5, 10, 30 or 60 s from the options; clamped to
        1 ... 600). */
    void setWindowSeconds (double seconds);
    double getWindowSeconds() const noexcept { return windowSeconds; }

    /** Off freezes the picture while the FIFOs keep draining; on resumes with
        a fresh history. */
    void setAutoScroll (bool shouldScroll);
    bool isAutoScrolling() const noexcept { return autoScroll; }

    /** One timer tick. */
    void refreshEnvelopeHistory();

    /** Reads every record ready; the number read (0 without a FIFO). */
    int popEnvelopeFifo();
    int popWaveColourFifo();

    /** Appends |x|, dropping the oldest entries so that at most h remain. */
    static void pushValue (std::vector<float>& history, float x, std::size_t h);
    /** The palette of both envelopes for a level in dB. */
    static juce::Colour paletteColour (float levelDb, bool clipped) noexcept;
    static juce::Colour visibleBandColour (juce::Colour colour, bool clipped);
    /** History length for a width and a window. */
    static std::size_t historyLengthFor (int width, double windowSeconds) noexcept;
    /** The step between the time labels: at least 70 px apart. */
    static double timeLabelStep (double windowSeconds, float width) noexcept;

    /** Points the histories hold, and the samples each point stands for. */
    std::size_t getHistoryLength() const noexcept { return rawLeft.size(); }
    double getSamplesPerPoint() const noexcept { return samplesPerPoint; }
    const std::vector<float>& getRawLeft() const noexcept { return rawLeft; }
    const std::vector<float>& getRawRight() const noexcept { return rawRight; }
    const std::vector<float>& getSmoothedLeft() const noexcept { return smoothLeft; }
    const std::vector<WaveColourSample>& getColourHistory() const noexcept { return smoothColour; }

    /** The compact columns for a content width (as paint builds them). */
    const std::vector<Column>& buildWaveColumns (int contentWidth);

    bool isHoverActive() const noexcept { return hover.isActive(); }
    /** Expanded only: the readout for a position in this component. */
    void updateHover (juce::Point<float> position);
    const juce::String& getHoverText() const noexcept { return hover.getText(); }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

private:
    /** A block's peaks or band data waiting to fill a whole point. */
    struct PendingLevel
    {
        EnvelopePoint peaks;
        double samples = 0.0;
    };
    struct PendingColour
    {
        WaveColourSample colour;
        double samples = 0.0;
    };

    void timerCallback() override { refreshEnvelopeHistory(); }
    /** Starting again discards what queued up meanwhile and begins a fresh
        history, so stale audio never joins live audio. */
    void activeChanged() override;
    void expandedChanged() override;
    void startFresh();
    void discardQueued();
    bool canUpdate() const;
    double currentSampleRate() const noexcept;
    void appendLevel (const EnvelopePoint& p, std::size_t h);
    void appendColour (const WaveColourSample& c, std::size_t h);
    void rebin (std::size_t newLength, double newSamplesPerPoint);
    void fitToLength (std::size_t h);
    void smoothWaveHistory();
    WaveColourSample sampleWaveColour (float fraction) const;
    float sampleCombinedEnvelope (const std::vector<float>& a, const std::vector<float>& b, float fraction) const;
    void drawTimeAxis (juce::Graphics& g, juce::Rectangle<float> area);
    void drawWaveColour (juce::Graphics& g, juce::Rectangle<float> area);
    void drawExpandedDetailWaveform (juce::Graphics& g, juce::Rectangle<float> area);
    void drawChannel (juce::Graphics& g, juce::Rectangle<float> area, const std::vector<float>& history, juce::Colour colour);
    void drawOverlay (juce::Graphics& g);
    void clearHover();
    juce::Rectangle<float> contentArea() const;

    LevelFifo* levelFifo = nullptr;
    BandFifo* bandFifo = nullptr;
    const std::atomic<double>* audioSampleRate = nullptr;
    UiSnapshot lastSnapshot;

    float displayGain = 1.0f;
    bool overlay = false, hostPlaying = true, updatesEnabled = true;
    bool autoScroll = true, resetPending = false;
    double windowSeconds = 10.0;
    double sampleRate = 0.0;
    double samplesPerPoint = 0.0;


    std::vector<float> rawLeft, rawRight, rawMid, rawSide;
    std::vector<float> smoothLeft, smoothRight, smoothMid, smoothSide;
    std::vector<WaveColourSample> rawColour, smoothColour;
    std::vector<EnvelopePoint> poppedLevels;
    std::vector<WaveColourSample> poppedColours;
    int levelsPopped = 0, coloursPopped = 0;
    PendingLevel pendingLevel;
    PendingColour pendingColour;

    std::vector<Column> columns;
    std::vector<float> rebinScratch;
    std::vector<WaveColourSample> rebinColourScratch;
    juce::Path runPath;
    std::vector<float> columnExtents;
    std::vector<juce::Colour> columnColours;
    RepaintThrottle repaints;
};

} // namespace orvale
