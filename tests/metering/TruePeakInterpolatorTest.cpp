#include "metering/TruePeakInterpolator.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "metering/Ebur128Meter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

using orvale::TruePeakInterpolator;

namespace
{
/** The interpolated values of one sample position of a whole channel, the
    filter applied directly (silence before the first sample), in time order
    and in the meter's order of additions. */
std::array<float, TruePeakInterpolator::phases> phasesAt (const std::vector<float>& x, size_t i)
{
    const auto& c = TruePeakInterpolator::getCoefficients();
    const auto taps = (size_t) TruePeakInterpolator::taps;
    std::array<float, TruePeakInterpolator::phases> out {};

    for (size_t k = 0; k < out.size(); ++k)
        for (size_t m = 0; m < taps; ++m)
        {
            const auto age = taps - 1 - m;
            out[k] += c[k][age] * (i >= age ? x[i - age] : 0.0f);
        }

    return out;
}

/** The meter's peak of samples [from, to): the largest sample or
    interpolated value, the first largest interpolated one refined by the
    parabola through it and its neighbours within the block. */
float referencePeak (const std::vector<float>& x, size_t from, size_t to)
{
    std::vector<float> sequence;
    float peak = 0.0f;

    for (size_t i = from; i < to; ++i)
    {
        peak = std::max (peak, std::abs (x[i]));

        for (auto v : phasesAt (x, i))
            sequence.push_back (v);
    }

    size_t best = 0;

    for (size_t j = 1; j < sequence.size(); ++j)
        if (std::abs (sequence[j]) > std::abs (sequence[best]))
            best = j;

    float interpolated = sequence.empty() ? 0.0f : std::abs (sequence[best]);

    if (best > 0 && best + 1 < sequence.size())
        interpolated = std::max (interpolated, TruePeakInterpolator::refinedPeak (std::abs (sequence[best - 1]), interpolated, std::abs (sequence[best + 1])));

    return std::max (peak, interpolated);
}

double dbOf (double linear)
{
    return 20.0 * std::log10 (linear);
}

/** A steady sine of amplitude 0.5 after a 50 ms raised-cosine fade-in (so
    that no onset step overshoots), 0.3 s long. */
std::vector<float> fadedSine (double rate, double frequency, double phase)
{
    const auto n = (size_t) (0.3 * rate), fade = (size_t) (0.05 * rate);
    std::vector<float> x (n);

    for (size_t i = 0; i < n; ++i)
    {
        const double ramp = i < fade ? 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * (double) i / (double) fade) : 1.0;
        x[i] = (float) (0.5 * ramp * std::sin (juce::MathConstants<double>::twoPi * frequency * (double) i / rate + phase));
    }

    return x;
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

TEST (TruePeakInterpolator, SinesFromOneToTwentyKilohertzReadTheirRealPeak)
{
    // The real peak of every tone is 0.5 (-6.02 dBTP); a reading within
    // -0.10/+0.05 dB of it is what an engineer can trust at -1 dBTP.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        double low = 0.0, high = -100.0;
        juce::String worstLow, worstHigh;

        for (int khz = 1; khz <= 20; ++khz)
            for (int p = 0; p < 8; ++p)
            {
                const auto x = fadedSine (rate, khz * 1000.0, p * juce::MathConstants<double>::pi / 8.0 + 0.05);

                // The live path: blocks of 512 frames.
                TruePeakInterpolator live;
                live.prepare (1, 512);
                float peak = 0.0f;

                for (size_t start = 0; start < x.size(); start += 512)
                {
                    live.process (x.data() + start, (unsigned long) std::min<size_t> (512, x.size() - start));
                    peak = std::max (peak, live.getBlockPeak (0));
                }

                // The offline path: the whole-file meter.
                orvale::Ebur128Meter meter;
                meter.prepare (rate, 1, 4096, orvale::Ebur128Meter::Readout::wholeFile);

                for (size_t start = 0; start < x.size(); start += 4096)
                    meter.processInterleaved (x.data() + start, (unsigned long) std::min<size_t> (4096, x.size() - start));

                for (const double error : { dbOf (peak / 0.5), (double) meter.getMaxTruePeakDbTP() - dbOf (0.5) })
                {
                    const auto where = juce::String (khz) + " kHz, phase " + juce::String (p);

                    if (error < low)
                    {
                        low = error;
                        worstLow = where;
                    }

                    if (error > high)
                    {
                        high = error;
                        worstHigh = where;
                    }
                }
            }

        EXPECT_GE (low, -0.10) << rate << " Hz: " << worstLow;
        EXPECT_LE (high, 0.05) << rate << " Hz: " << worstHigh;
        std::printf ("%.0f Hz: %+.3f dB (%s) ... %+.3f dB (%s)\n", rate, low, worstLow.toRawUTF8(), high, worstHigh.toRawUTF8());
    }
}

TEST (TruePeakInterpolator, TheParabolaFindsTheVertex)
{
    // Three points of y = 1 - (t - 0.3)^2 at t = -1, 0, 1.
    const auto y = [] (float t) { return 1.0f - (t - 0.3f) * (t - 0.3f); };
    EXPECT_NEAR (TruePeakInterpolator::refinedPeak (y (-1.0f), y (0.0f), y (1.0f)), 1.0f, 1e-6f);
    EXPECT_EQ (TruePeakInterpolator::refinedPeak (0.5f, 0.5f, 0.5f), 0.5f); // flat: no bend, no change
}
