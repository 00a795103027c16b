#include "metering/TruePeakInterpolator.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <vector>

using orvale::TruePeakInterpolator;

namespace
{
/** The interpolated peak of samples [from, to) of a whole channel, the 48-tap
    filter applied directly, with silence before the first sample. */
float referencePeak (const std::vector<float>& x, size_t from, size_t to)
{
    const auto& c = TruePeakInterpolator::getCoefficients();
    const auto taps = (size_t) TruePeakInterpolator::taps;
    float peak = 0.0f;

    for (size_t i = from; i < to; ++i)
    {
        peak = std::max (peak, std::abs (x[i]));

        for (const auto& phase : c)
        {
            float sum = 0.0f;

            // Oldest sample first, the same order of additions as the meter.
            for (size_t m = 0; m < taps; ++m)
            {
                const auto age = taps - 1 - m;
                sum += phase[age] * (i >= age ? x[i - age] : 0.0f);
            }

            peak = std::max (peak, std::abs (sum));
        }
    }

    return peak;
}
} // namespace

class TruePeakKernels : public ::testing::TestWithParam<TruePeakInterpolator::Kernel>
{
protected:
    void SetUp() override { TruePeakInterpolator::setKernel (GetParam()); }
    void TearDown() override { TruePeakInterpolator::setKernel (TruePeakInterpolator::Kernel::widest); }
};

TEST_P (TruePeakKernels, BlockPeaksMatchTheFilterAppliedDirectly)
{
    // Block sizes around the four- and eight-output strides and odd ones, so every
    // remainder and the history carried across blocks are exercised.
    const std::vector<int> sizes { 1, 3, 4, 5, 7, 8, 9, 13, 16, 17, 64, 1001, 2 };
    constexpr int channels = 2;
    std::vector<std::vector<float>> signal (channels);
    juce::Random rng (5);
    size_t total = 0;

    for (auto s : sizes)
        total += (size_t) s;

    for (auto& ch : signal)
        for (size_t i = 0; i < total; ++i)
            ch.push_back ((rng.nextFloat() * 2.0f - 1.0f) * 0.9f);

    TruePeakInterpolator tp;
    tp.prepare (channels, 16); // smaller than some blocks: the work buffer grows
    size_t start = 0;

    for (auto s : sizes)
    {
        std::vector<float> interleaved;

        for (int i = 0; i < s; ++i)
            for (const auto& ch : signal)
                interleaved.push_back (ch[start + (size_t) i]);

        tp.process (interleaved.data(), (unsigned long) s);

        for (int c = 0; c < channels; ++c)
            EXPECT_FLOAT_EQ (tp.getBlockPeak (c), referencePeak (signal[(size_t) c], start, start + (size_t) s))
                << "channel " << c << ", block of " << s << " at " << start;

        start += (size_t) s;
    }
}

INSTANTIATE_TEST_SUITE_P (Kernels, TruePeakKernels,
                          ::testing::Values (TruePeakInterpolator::Kernel::widest, TruePeakInterpolator::Kernel::portable),
                          [] (const auto& p) { return p.param == TruePeakInterpolator::Kernel::widest ? "Widest" : "Portable"; });

TEST (TruePeakInterpolator, InterSamplePeakExceedsTheSamples)
{
    // fs/4 at 45 degrees: every sample sits at 0.707 of the waveform's peak.
    constexpr int frames = 4096;
    std::vector<float> x ((size_t) frames);

    for (int i = 0; i < frames; ++i)
        x[(size_t) i] = (float) (0.5 * std::sin (juce::MathConstants<double>::halfPi * i + juce::MathConstants<double>::pi / 4));

    TruePeakInterpolator tp;
    tp.prepare (1, frames);
    tp.process (x.data(), frames);

    EXPECT_NEAR (x[0], 0.3536f, 1e-3f);
    EXPECT_NEAR (tp.getBlockPeak (0), 0.5f, 0.01f);
}
