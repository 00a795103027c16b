#pragma once

#include "modules/ModuleView.h"
#include "spectral/SimpleSpectrumAnalyser.h"
#include "ui/CachedLayer.h"
#include "ui/RepaintThrottle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace orvale
{

/** The spectrum module's view: a log-frequency, dB-scaled plot of the
    analyser's magnitudes with a FAST trace (this frame) and a SLOW one
    (smoothed), for the mono sum, L/R or M/S; it marks where FAST departs from
    SLOW, finds resonant peaks and reports a hover readout. It polls the
    analyser at 30 Hz. Message thread only. */
class SimpleSpectrumComponent : public ModuleView
{
public:
    using ChannelViewMode = SimpleSpectrumAnalyser::ChannelViewMode;

    struct ResonantPeak
    {
        int bin = 0;
        float frequency = 0.0f;
        float levelDb = 0.0f;
    };

    using HoverInfo = HoverReadout::Info;

    static constexpr int radioGroup = 764;

    SimpleSpectrumComponent();
    ~SimpleSpectrumComponent() override;

    void setAnalyser (SimpleSpectrumAnalyser* a) noexcept { analyser = a; }

    void setChannelViewMode (ChannelViewMode mode, bool notify);
    void setChannelViewModeFromId (int id, bool notify);
    ChannelViewMode getChannelViewMode() const noexcept { return channelMode; }

    void setFastTraceEnabled (bool enabled, bool shouldRepaint);
    void setSlowTraceEnabled (bool enabled, bool shouldRepaint);
    bool isFastTraceEnabled() const noexcept { return fastEnabled; }
    bool isSlowTraceEnabled() const noexcept { return slowEnabled; }

    void setSmoothingMode (int mode);
    float getSmoothingCoefficient() const noexcept { return smoothingAlpha; }

    /** Keeps a span of at least 6 dB. */
    void setDbRange (float minDb, float maxDb);
    float getMinDb() const noexcept { return minDb; }
    float getMaxDb() const noexcept { return maxDb; }

    /** One poll, as the timer takes it. */
    void timerCallback() override;

    /** The readout for a position in this component. */
    void updateHover (juce::Point<float> position);
    void clearHover();

    bool hasSpectrum() const noexcept { return spectrumHeld; }
    double getSampleRate() const noexcept { return sampleRate; }
    const std::vector<float>& getFastDb (int channel) const noexcept { return channel == 0 ? fastA : fastB; }
    const std::vector<float>& getSlowDb (int channel) const noexcept { return channel == 0 ? slowA : slowB; }
    const std::vector<ResonantPeak>& getResonantPeaks() const noexcept { return peaks; }
    bool isHoverActive() const noexcept { return hover.isActive(); }
    const juce::String& getHoverText() const noexcept { return hover.getText(); }

    juce::Rectangle<float> getPlotArea() const noexcept { return plotArea; }
    juce::Rectangle<int> getControlArea() const noexcept { return controlArea; }
    /** Where the strip of buttons would squeeze the plot under 60 % of the
        view, they fold into this one button over the plot's corner, which
        opens them as a menu. */
    juce::TextButton& getFoldedControlsButton() noexcept { return foldedButton; }
    juce::PopupMenu buildFoldedControlsMenu() const;
    void handleFoldedControlsChoice (int id);
    juce::Rectangle<int> getTitleArea() const noexcept { return {}; }
    bool shouldUseStackedControls() const noexcept { return getWidth() < 260; }

    /** Resonant peaks of a dB spectrum: bins above -40 dB standing 5 dB over
        both neighbours, none within two bins of the previous one. */
    static std::vector<ResonantPeak> findResonantPeaks (const std::vector<float>& values, double sampleRate);

    /** Plot position of a frequency and of a level. */
    float xForFrequency (float hz) const noexcept;
    float yForDb (float db) const noexcept;
    float binFrequency (int bin) const noexcept;

    std::function<void (int)> onChannelModeChanged;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override { updateHover (e.position); }
    void mouseDown (const juce::MouseEvent& e) override { updateHover (e.position); }
    void mouseExit (const juce::MouseEvent&) override;

    /** Whether the tile draws its frequency and level scales inside the
        plot (large enough to read them beside the trace). */
    bool compactScalesShown() const noexcept;

private:
    void refreshButtons();
    void rebuildPath();
    void rebuildChannelPath (const std::vector<float>& values, juce::Path& line, juce::Path* fill);
    /** Brings binX up to date with the bins, the rate and the plot. */
    void updateBinX();
    void rebuildDeltaHighlightPath (const std::vector<float>& fast, const std::vector<float>& slow, juce::Path& path);
    void dropSpectrum();
    void drawStatic (juce::Graphics& g);
    void drawTraceSet (juce::Graphics& g, const juce::Path& fast, const juce::Path& slow, juce::Colour colour, bool channelB);
    void drawLegend (juce::Graphics& g);
    juce::Colour channelColour (bool channelB) const;
    juce::String channelLabel (bool channelB) const;
    bool twoChannels() const noexcept { return channelMode != ChannelViewMode::Stereo; }

    SimpleSpectrumAnalyser* analyser = nullptr;
    ChannelViewMode channelMode = ChannelViewMode::Stereo;
    bool fastEnabled = true, slowEnabled = false;
    int smoothingMode = 2;
    float smoothingAlpha = 0.78f;
    float minDb = -90.0f, maxDb = 0.0f;
    double sampleRate = 48000.0;
    bool spectrumHeld = false, reseed = true, updatingButtons = false;

    std::vector<float> magnitudesA, magnitudesB;
    std::vector<float> fastA, fastB, slowA, slowB, workA, workB, binHz;
    // Each bin's x in the plot: a logarithm per bin, four traces a frame,
    // worked out again only when the bins, the rate or the plot change.
    std::vector<float> binX;
    std::uint64_t binXKey = 0;
    juce::Path fastLineA, fastLineB, slowLineA, slowLineB, fillA, fillB, deltaPath, scratchFill;
    std::vector<ResonantPeak> peaks;

    float hoverFrequency = 0.0f;

    juce::Rectangle<float> plotArea;
    juce::Rectangle<int> controlArea;
    juce::TextButton stereoButton { "Stereo" }, leftRightButton { "L/R" }, midSideButton { "M/S" }, fastButton { "FAST" }, slowButton { "SLOW" };
    juce::TextButton foldedButton;
    CachedLayer staticLayer;
    RepaintThrottle repaints;
};

} // namespace orvale
