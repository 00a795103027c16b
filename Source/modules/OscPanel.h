#pragma once

#include "modules/ModuleView.h"
#include "modules/StereoTapBuffer.h"
#include "spectral/VisualizerEngine.h"
#include "ui/RepaintThrottle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

namespace orvale
{

/** The oscilloscope module's view: a container whose one child draws the
    newest stretch of the waveform (a window in milliseconds) or an X/Y
    figure of left against right. Message thread only. */
class OscPanel : public juce::Component
{
public:
    class OscilloscopeComponent : public ModuleView
    {
    public:
        static constexpr int blockSize = 1024;
        static constexpr int maxLissajousSegments = 1200;

        OscilloscopeComponent();
        ~OscilloscopeComponent() override;

        void setVisualizerEngine (VisualizerEngine* e) noexcept { engine = e; }
        /** The processor's stereo tap: the X/Y figure plots its left channel
            against its right. */
        void setStereoTap (const StereoTapBuffer* tap) noexcept { stereoTap = tap; }
        void setDisplayMode (int mode);
        int getDisplayMode() const noexcept { return displayMode; }
        /** Clamped to 0.2 ... 20 ms. */
        void setTimebaseMs (double ms);
        double getTimebaseMs() const noexcept { return timebaseMs; }

        void paint (juce::Graphics& g) override;
        /** One poll, as the timer takes it. */
        void timerCallback() override;

        /** A time on the scope's axis: "0.50 ms", "1.5 ms", "15 ms". */
        static juce::String timeLabel (double ms);

        /** Samples of the waveform the current window draws. */
        int getWaveformSampleCount() const noexcept;
        bool hasData() const noexcept { return dataPresent; }
        const std::vector<float>& getXSource() const noexcept { return xSource; }
        const std::vector<float>& getYSource() const noexcept { return ySource; }

    private:
        void paintBackdrop (juce::Graphics& g, juce::Rectangle<float> bounds) const;
        void paintTimeAxis (juce::Graphics& g, juce::Rectangle<float> bounds) const;
        void paintLissajous (juce::Graphics& g, juce::Rectangle<float> bounds);

        VisualizerEngine* engine = nullptr;
        const StereoTapBuffer* stereoTap = nullptr;
        bool dataPresent = false;
        int displayMode = 1;
        double timebaseMs = 2.0, sampleRate = 48000.0;
        std::vector<float> xSource, ySource, waveSource;
        std::array<StereoTapBuffer::Sample, StereoTapBuffer::readCount> tapCopy {};
        juce::Path wavePath;
        std::vector<juce::Point<float>> lissajousPoints;
        juce::Image backdrop, frame;
        int backdropKeyDrawn = -1;
        RepaintThrottle repaints;
    };

    OscPanel();

    void setVisualizerEngine (VisualizerEngine* e) noexcept { scope.setVisualizerEngine (e); }
    void setStereoTap (const StereoTapBuffer* tap) noexcept { scope.setStereoTap (tap); }
    void setActive (bool shouldBeActive) { scope.setActive (shouldBeActive); }
    void setDisplayMode (int mode) { scope.setDisplayMode (mode); }
    void setTimebaseMs (double ms) { scope.setTimebaseMs (ms); }
    void setExpandedMode (bool expanded) { scope.setExpandedMode (expanded); }
    OscilloscopeComponent& getScope() noexcept { return scope; }

    void resized() override { scope.setBounds (getLocalBounds()); }
    /** Opaque, so it paints its whole area: the scope covers it, but JUCE
        paints the panel itself whenever the scope is drawn faded or
        transformed (a hovered tile). */
    void paint (juce::Graphics& g) override;

private:
    OscilloscopeComponent scope;
};

} // namespace orvale
