#pragma once

#include "KWeightedWindow.h"
#include "TruePeakInterpolator.h"

#include <memory>
#include <vector>

namespace orvale
{

/** EBU R128 / BS.1770 loudness: integrated loudness and loudness range from
    libebur128, momentary and short-term from a constant-time sliding window of
    the same K-weighted energy, true peak from our BS.1770-4 interpolator, held
    per channel with a slow decay. Values that cannot be measured read -120.
    One thread at a time. */
class Ebur128Meter
{
public:
    static constexpr float floorDb = -120.0f;
    static constexpr float holdDecayPerBlock = 0.995f;
    static constexpr unsigned long maxHistoryMs = 60000;

    /** live: every value is refreshed after every block. wholeFile: for a
        file measured end to end; integrated loudness, range and true peak
        follow every block, while momentary and short-term loudness are read
        from the library's own window only when updateMomentary() or
        updateShortTerm() is called, which spares a second K-weighting pass
        over the whole file. */
    enum class Readout
    {
        live,
        wholeFile
    };

    Ebur128Meter();
    ~Ebur128Meter();

    /** Creates the library state for the rate and channel count and resets
        every value. Allocates. */
    void prepare (double sampleRate, int numChannels, int blockSize, Readout readout = Readout::live);

    /** Starts every measurement again, integrated loudness and range included. */
    void reset();

    /** Adds one block of interleaved frames (channels values each) and
        refreshes every value. A block given in parts passes endsBlock false
        for all but its last: the held true peaks then decay once for the
        block, and the gated values are read once, as if it had come whole. */
    void processInterleaved (const float* frames, unsigned long frameCount, bool endsBlock = true);

    /** Stands for frameCount frames of digital silence once the meter has
        had at least settleSeconds of it: by then the filters, the true-peak
        history and both windows hold only zeros, and silence is below every
        gate, so more of it changes nothing but the decay of the held true
        peaks, which is applied here. The frames are not filtered; their
        count modulo one second is fed before the next audio, so that the
        gating and loudness-range blocks keep their phase. */
    void processSettledSilence (unsigned long frameCount) noexcept;

    static constexpr double settleSeconds = 4.0;

    /** A whole file's loudness of its last 100 ms (the library's own
        window, -120 for none): the step a file's statistics are built from,
        at a tenth of what a short-term query costs. */
    float getLast100msLufs() const noexcept;

    void updateMomentary();
    void updateShortTerm();
    void updateIntegrated();
    void updateLoudnessRange();
    void updateTruePeak (bool endsBlock = true);

    /** The held true peak of a channel in dBTP; -120 when out of range. */
    float getTruePeakChannelDbTP (int channel) const noexcept;

    /** The largest true peak seen on any channel since the last reset, no decay. */
    float getMaxTruePeakDbTP() const noexcept;

    /** The largest true peak of the last block (or part of one) on any
        channel, no hold; -120 when it held only zeros. */
    float getBlockTruePeakDbTP() const noexcept;

    /** A live readout's momentary and short-term loudness read nothing until
        their whole window has been filled since the reset (a partial window
        reads low and would ramp up), and nothing below the absolute gate. */
    static constexpr double momentaryWindowSeconds = 0.4;
    static constexpr double shortTermWindowSeconds = 3.0;
    static constexpr float absoluteGateLufs = -70.0f;

    bool hasState() const noexcept;

    /** Whether BS.1770 weighs every channel of a file with this many: mono,
        stereo, 5.0, 5.1 and 7.1 (in WAV order). Others are measured on their
        first two channels. */
    static bool isMeasurableLayout (int numChannels) noexcept;
    int getNumChannels() const noexcept { return channels; }

    float momentary = floorDb;
    float shortTerm = floorDb;
    float integrated = floorDb;
    float truePeakMaxDbtp = floorDb;
    float loudnessRange = 0.0f;

private:
    void initState();
    void destroyState();
    void configureChannelMap();
    int libraryChannels() const noexcept;
    bool addToLibrary (const float* frames, unsigned long frameCount);
    void resetValues();

    // The library's state type is an anonymous struct, so it cannot be
    // forward-declared; this holder keeps it out of the header.
    struct LibraryState;
    std::unique_ptr<LibraryState> library;
    int channels = 0;
    double sampleRate = 0.0;
    Readout readout = Readout::live;
    int blockSize = 0;

    float heldMax = 0.0f;
    std::vector<float> heldPerChannel;
    std::vector<float> heldPerChannelDb;
    std::vector<float> maxSinceReset;
    std::vector<float> partPeaks; // of a block's earlier parts, not yet held
    TruePeakInterpolator truePeak;
    KWeightedWindow window;
    std::vector<float> loudnessFrames; // left and right of wider frames, for the library
    std::vector<float> silence;        // 100 ms of zero frames
    unsigned long framesPer100ms = 1;
    unsigned long skippedSilentFrames = 0;
    unsigned long framePhase = 0;  // frames given to the library since its last 100 ms boundary
    unsigned long long framesSinceReset = 0;
    bool blockCompleted = false;   // a boundary passed since the gated values were read

    void feedSkippedSilence();
    float gatedWindowValue (double lufs, double windowSeconds) const noexcept;
};

} // namespace orvale
