#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace orvale
{

/** True-peak measurement by 4x oversampling, as ITU-R BS.1770-4 Annex 2 has
    it, with a filter that is flat far higher: a Kaiser-windowed sinc of 64
    taps cut at the input's Nyquist frequency (four phases of 16 taps, the
    first of them the input itself), where the Annex's 48 taps ripple by up
    to +0.2 dB below 20 kHz. The largest interpolated value of a block is then
    refined by a parabola through it and its two neighbours, since a peak
    between the four points reads up to 0.3 dB low (a 16 kHz tone at 48 kHz
    repeats the same twelve points). The peak of a block is the largest of its
    input samples and that refined value. Each channel keeps its filter
    history across blocks. One thread at a time. */
class TruePeakInterpolator
{
public:
    static constexpr int taps = 16;
    static constexpr int phases = 4;
    /** The Kaiser window's shape parameter. */
    static constexpr double kaiserBeta = 7.0;

    /** Sizes the history for numChannels and blocks of up to maxBlockSize
        frames, and clears it. Allocates. */
    void prepare (int numChannels, int maxBlockSize);

    /** Forgets the filter history. */
    void reset() noexcept;

    /** Measures one interleaved block (numChannels values per frame) and
        stores each channel's peak (linear) for getBlockPeak. Grows its work
        buffer when a block is larger than prepared for. */
    void process (const float* interleaved, unsigned long frameCount);

    /** The peak of the last processed block on a channel, linear; 0 when out of
        range or nothing was processed. */
    float getBlockPeak (int channel) const noexcept;

    /** Records an all-zero block of a channel history already all zero,
        without measuring it: every block peak reads 0. */
    void clearBlockPeaks() noexcept;

    int getNumChannels() const noexcept { return numChannels; }

    static const std::array<std::array<float, taps>, phases>& getCoefficients() noexcept;

    /** The vertex of the parabola through three magnitudes around a local
        maximum y1 (y1 itself when they do not bend down). */
    static float refinedPeak (float y0, float y1, float y2) noexcept;

    /** Which vector kernel runs, process-wide: the widest the processor
        offers (the default), or the portable four-lane one. They give
        identical peaks; the choice exists so both can be tested anywhere. */
    enum class Kernel
    {
        widest,
        portable
    };

    static void setKernel (Kernel kernel) noexcept;

private:
    float measureChannel (int channel, const float* interleaved, unsigned long frameCount);
    /** The four phases of line position i, in time order. */
    static void interpolateAt (const float* x, std::size_t i, float (&out)[phases]) noexcept;

    int numChannels = 0;
    // Per channel: the last taps - 1 input samples, oldest first.
    std::vector<std::array<float, taps - 1>> history;
    std::vector<float> blockPeaks;
    static const std::array<std::array<float, phases>, taps>& getTapMajorCoefficients() noexcept;

    std::vector<float> line; // history followed by the block's samples
};

} // namespace orvale
