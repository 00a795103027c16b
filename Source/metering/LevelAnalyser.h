#pragma once

#include "Ebur128Meter.h"
#include "core/MeteringSnapshot.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace orvale
{

/** Turns one block of audio (at most two channels) into one MeterFrame:
    loudness and true peak, sample peaks, slow RMS and dynamic range,
    correlation, side-to-mid, low-band power and transients per beat. Keeps its
    running state between blocks. One thread at a time (the analysis worker). */
class LevelAnalyser
{
public:
    LevelAnalyser();

    /** Sizes every buffer and filter for the rate, block size and channel
        count (clamped to 1..2), then resets. Allocates. */
    void prepare (double sampleRate, int blockSize, int numChannels);

    /** Clears every running measurement, loudness integration included. */
    void reset();

    /** Analyses one block; bpm <= 0 keeps the last tempo. Allocates only when
        the block is larger than any before. */
    MeterFrame analyse (const juce::AudioBuffer<float>& input, double bpm);

    void updateRms (const juce::AudioBuffer<float>& work);
    void updateMidSide (const juce::AudioBuffer<float>& input);
    void updateLowBand (const juce::AudioBuffer<float>& input);
    void updateTransientRate (const juce::AudioBuffer<float>& input);

    const MeterFrame& getLastFrame() const noexcept { return lastFrame; }
    const Ebur128Meter& getLoudnessMeter() const noexcept { return loudness; }
    double getTempo() const noexcept { return tempo; }

    float lowBandPower = 0.0f;
    float fastRms = 0.0f;
    float slowRms = 0.0f;
    float dynamicRange = 0.0f;
    float correlation = 0.0f;
    float sideToMidDb = -60.0f;
    float transientsPerBeat = 0.0f;
    bool truePeakOver = false;
    float transientEnvelope = 0.0f;

private:
    using Filter = juce::dsp::IIR::Filter<float>;

    const juce::AudioBuffer<float>& sanitise (const juce::AudioBuffer<float>& input);
    int usedChannels (const juce::AudioBuffer<float>& input) const noexcept;
    /** Runs each used input channel through its filter and returns the sum. */
    const float* filterAndSum (std::array<Filter, 2>& filters, const juce::AudioBuffer<float>& input);
    static void filterInPlace (Filter& filter, juce::AudioBuffer<float>& buffer, int channel);

    double sampleRate = 44100.0;
    int channels = 2;
    int blockSize = 512;

    juce::AudioBuffer<float> work;
    juce::AudioBuffer<float> clean;
    juce::AudioBuffer<float> bandScratch;
    std::array<Filter, 2> dcBlock, lowBand, transientBand;
    Ebur128Meter loudness;
    std::vector<float> interleaved;
    MeterFrame lastFrame;
    double tempo = 120.0;
};

} // namespace orvale
