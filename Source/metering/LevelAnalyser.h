#pragma once

#include "BiquadBank.h"
#include "Ebur128Meter.h"
#include "ProgrammeStatistics.h"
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
        the block is larger than any before. Digital silence that follows
        enough of it costs next to nothing: the stopped host's silence is what
        an idle meter analyses all day. */
    MeterFrame analyse (const juce::AudioBuffer<float>& input, double bpm);

    void updateRms (const juce::AudioBuffer<float>& work);
    void updateMidSide (const juce::AudioBuffer<float>& input);
    /** Low-band power and transients per beat, from the low and transient
        bands of the used channels' sum. */
    void updateBands (const float* low, const float* high, int numSamples);

    const MeterFrame& getLastFrame() const noexcept { return lastFrame; }

    /** True once the input has been digital silence long enough that more of
        it is analysed without filtering. */
    bool isInSettledSilence() const noexcept { return silentFrames >= settleFrames; }
    const Ebur128Meter& getLoudnessMeter() const noexcept { return loudness; }
    const ProgrammeStatistics& getProgrammeStatistics() const noexcept { return programme; }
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
    const juce::AudioBuffer<float>& sanitise (const juce::AudioBuffer<float>& input);
    void analyseAudio (const juce::AudioBuffer<float>& sanitisedInput);
    void analyseSettledSilence (int numSamples) noexcept;
    void decayRms (float blockRms, int numSamples) noexcept;
    int usedChannels (const juce::AudioBuffer<float>& input) const noexcept;

    static constexpr float silenceDb = -120.0f;
    void measureLoudness (int numFrames);

    double sampleRate = 44100.0;
    int channels = 2;
    int blockSize = 512;

    juce::AudioBuffer<float> work;
    juce::AudioBuffer<float> clean;
    juce::AudioBuffer<float> bandScratch;
    // Lanes: the DC blocker on left and right, then the low band and the
    // transient band on their sum (by linearity the sum of the channels
    // filtered one by one, at half the work), all in one pass.
    BiquadBank filters;
    enum Lane
    {
        dcLeft = 0,
        dcRight = 1,
        lowBand = 2,
        transientBand = 3
    };
    Ebur128Meter loudness;
    ProgrammeStatistics programme;
    float blockTruePeakDbtp = silenceDb; // of the whole block, given to the meter in parts
    std::vector<float> interleaved;
    MeterFrame lastFrame;
    double tempo = 120.0;
    // Digital silence analysed in a row, and how much it takes until every
    // filter and window holds only zeros.
    juce::int64 silentFrames = 0;
    juce::int64 settleFrames = 0;
};

} // namespace orvale
