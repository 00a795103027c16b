#pragma once

#include <array>
#include <vector>

namespace orvale
{

/** True-peak measurement after ITU-R BS.1770-4 Annex 2: 4x oversampling with a
    48-tap FIR in four phases of 12 taps. The peak of a block is the largest
    magnitude among its input samples and their interpolated values. Each
    channel keeps its filter history across blocks. One thread at a time. */
class TruePeakInterpolator
{
public:
    static constexpr int taps = 12;
    static constexpr int phases = 4;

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

    int getNumChannels() const noexcept { return numChannels; }

    static const std::array<std::array<float, taps>, phases>& getCoefficients() noexcept;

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

    int numChannels = 0;
    // Per channel: the last taps - 1 input samples, oldest first.
    std::vector<std::array<float, taps - 1>> history;
    std::vector<float> blockPeaks;
    static const std::array<std::array<float, phases>, taps>& getTapMajorCoefficients() noexcept;

    std::vector<float> line; // history followed by the block's samples
};

} // namespace orvale
