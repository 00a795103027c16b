#pragma once

#include <cstdint>

#include "core/ZeroTracker.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

/** Turns a stream of stereo samples into linear magnitude spectra of
    non-overlapping 2048-sample frames, one frame per request, in a left/right,
    mid/side or summed view. One pushing thread and one requesting thread; no
    allocation after construction once the caller's vectors hold 1024 values. */
class SimpleSpectrumAnalyser
{
public:
    static constexpr int fftOrder = 11;
    static constexpr int frameSize = 1 << fftOrder;
    static constexpr int numBins = frameSize / 2;
    static constexpr int fifoSize = 8192;

    /** The channels a spectrum shows. The numbers are the options' item ids
        and the view's, and are stored nowhere else. */
    enum class ChannelViewMode : std::uint8_t
    {
        LeftRight = 1,
        MidSide = 2,
        Stereo = 3 // the two channels summed
    };

    /** With lowBandDetail, the lowest bins (up to 16 of the frame's, 375 Hz
        at 48 kHz) come from a longer look at the signal: the last 170 ms,
        low-passed and decimated to about 6 kHz, windowed and zero-padded to
        2048 points, about 2.9 Hz apart. The spectrum then resolves a kick
        from its bass; what it returns is no longer evenly spaced, and
        getBinFrequencies says where each value lies. */
    explicit SimpleSpectrumAnalyser (bool lowBandDetail = false);

    /** Stores rate when it is above 0. */
    void setSampleRate (double rate) noexcept;
    double getSampleRate() const noexcept { return sampleRate; }

    /** Pushing thread. Queues samples; when the queue is full the rest are dropped. */
    void pushStereoSamples (const float* left, const float* right, int numSamples) noexcept;
    void pushSamples (const float* samples, int numSamples) noexcept;

    /** Requesting thread. Computes one frame when 2048 samples are queued;
        false (outputs untouched) otherwise. */
    bool getDualMagnitudes (std::vector<float>& first, std::vector<float>& second, double& sampleRateOut,
                            ChannelViewMode mode);

    /** The summed view's spectrum only. */
    bool getMagnitudes (std::vector<float>& out, double& sampleRateOut);

    int getNumQueued() const noexcept { return fifo.getNumReady(); }

    /** Requesting thread: the frequency of each value of the last result. */
    const std::vector<float>& getBinFrequencies() const noexcept { return binFrequencies; }

    /** How many of the frame's bins the low band replaces, and by how many
        finer ones: the low band's decimation at a sample rate. */
    static constexpr int coarseBinsReplaced = 16;
    static int decimationFor (double rate) noexcept;

    /** Requesting thread: drops every queued sample, so that the next frame
        is made of samples pushed from now on. */
    void discardQueued() noexcept { fifo.finishedRead (fifo.getNumReady()); }

private:
    juce::AbstractFifo fifo { fifoSize };
    juce::dsp::FFT fft { fftOrder };
    juce::dsp::WindowingFunction<float> window { (size_t) frameSize, juce::dsp::WindowingFunction<float>::hann, false, 0.0f };
    std::array<std::array<float, fifoSize>, 2> storage {};
    orvale::ZeroTracker storedZeros { fifoSize }; // frames: both channels at once
    std::array<std::array<float, frameSize>, 2> blocks {};
    std::array<std::array<float, frameSize * 2>, 2> work {};
    std::array<std::array<float, numBins>, 2> magnitudes;
    double sampleRate = 48000.0;
    std::vector<float> discardedSecond; // the summed view's identical second result
    std::vector<float> binFrequencies;

    // The low band: a 6th-order low-pass (three sections) per raw channel,
    // then every decimation-th sample into a ring of the last lowSize.
    static constexpr int lowSize = frameSize / 2;
    void decimateFrame() noexcept;
    void computeLowBand (ChannelViewMode mode, size_t transforms) noexcept;
    void updateBinFrequencies();
    const bool detailed;
    int decimation = 8, decimationPhase = 0, lowWrite = 0;
    double frequenciesFor = 0.0;
    std::array<std::array<float, 5>, 3> sections {};      // b0 b1 b2 a1 a2
    std::array<std::array<float, 6>, 2> sectionState {};  // two per section
    std::array<std::array<float, lowSize>, 2> lowRing {};
    std::array<std::array<float, frameSize>, 2> lowMagnitudes {};
    juce::dsp::WindowingFunction<float> lowWindow { (size_t) lowSize, juce::dsp::WindowingFunction<float>::hann, false, 0.0f };
};
