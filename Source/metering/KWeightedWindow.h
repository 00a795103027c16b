#pragma once

#include <cstddef>
#include <vector>

namespace orvale
{

/** Momentary (400 ms) and short-term (3 s) loudness after ITU-R BS.1770: the
    K-weighted mean square of the left and right channels over a sliding
    window, read at any frame in constant time. (Asking libebur128 for these
    sums the whole window again on every query, which at one query per
    analysis block cost more than all the rest of the analysis.)
    Channel 0 is left, channel 1 right, further channels are ignored, as in
    the loudness meter's channel map. One thread at a time. */
class KWeightedWindow
{
public:
    /** Designs the filters for the rate and sizes the windows. Allocates. */
    void prepare (double sampleRate, int numChannels);

    /** Forgets all audio: both windows read silence again. */
    void reset();

    /** Adds interleaved frames (numChannels values each). */
    void process (const float* interleaved, unsigned long frameCount) noexcept;

    /** LUFS; minus infinity for digital silence. */
    double getMomentaryLufs() const noexcept;
    double getShortTermLufs() const noexcept;

private:
    struct Biquad
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    /** Direct form I: the shelf's last two inputs and outputs, and the
        high-pass's last two outputs (its inputs are the shelf's outputs). */
    struct State
    {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0, z1 = 0.0, z2 = 0.0;
    };

    static double toLufs (double meanSquare) noexcept;
    void recomputeSums() noexcept;

    int channels = 0;
    int measured = 0; // channels that count: left and right
    Biquad shelf, highPass;
    std::vector<State> state;

    std::vector<double> energies; // per-frame K-weighted energy, the last 3 s
    std::size_t position = 0;
    std::size_t momentaryFrames = 1, shortTermFrames = 1;
    double momentarySum = 0.0, shortTermSum = 0.0;
};

} // namespace orvale
