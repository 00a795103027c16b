/*
 * Checks KWeightedWindow, fed interleaved float frames through process after prepare, against the
 * libebur128 reference. Both are given the same frames in blocks of 1, 777 and 2048 frames, and
 * momentary and short-term loudness must agree within 0.01 after every block, at five sample
 * rates. Further tests check that silence reads minus infinity once a window has emptied, and that
 * channels past the second are ignored.
 */
#include "metering/KWeightedWindow.h"

#include <gtest/gtest.h>
#include <ebur128.h>
#include <juce_core/juce_core.h>

#include <cmath>

using orvale::KWeightedWindow;

namespace
{
/** Stereo noise whose level steps every 0.7 s, with a near-DC wobble and a
    high tone, so both K-weighting filters matter. */
std::vector<float> testSignal (double rate, double seconds)
{
    const auto frames = (size_t) (rate * seconds);
    std::vector<float> v (frames * 2);
    // The fixed seed gives the same noise on every run.
    juce::Random rng (7);

    for (size_t i = 0; i < frames; ++i)
    {
        const double t = (double) i / rate;
        // Level steps through 0, -6, -12 and -18 dB below 0.3 every 0.7 s and then wraps. Example:
        // at t = 1.5 s the step index is 2, so gain is 0.3 * 10^(-12/20), about 0.075.
        const double gain = std::pow (10.0, -((int) (t / 0.7) % 4) * 6.0 / 20.0) * 0.3;
        const double lf = 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 25.0 * t);
        const double hf = 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * 9000.0 * t);
        v[2 * i] = (float) (gain * (rng.nextFloat() * 2.0f - 1.0f) + lf);
        v[2 * i + 1] = (float) (gain * (rng.nextFloat() * 2.0f - 1.0f) + hf);
    }

    return v;
}
} // namespace

// The parameter is the sample rate.
class KWeightedWindowAgainstLibrary : public ::testing::TestWithParam<double>
{
};

TEST_P (KWeightedWindowAgainstLibrary, MatchesMomentaryAndShortTermAtEveryBlock)
{
    const double rate = GetParam();
    const auto signal = testSignal (rate, 8.0);
    const size_t frames = signal.size() / 2;

    KWeightedWindow window;
    window.prepare (rate, 2);
    // EBUR128_MODE_S keeps enough history in the reference for short-term loudness, and momentary
    // is available in that mode too.
    auto* st = ebur128_init (2, (unsigned long) rate, EBUR128_MODE_S);

    int checked = 0;

    // Odd block sizes so that block ends fall everywhere.
    for (size_t start = 0, k = 0; start < frames; ++k)
    {
        // k cycles through blocks of 1, 777 and 2048 frames, and n is clipped to the frames that
        // remain. The single-frame blocks check the state carried from one call to the next.
        const size_t n = std::min (frames - start, (size_t) (k % 3 == 0 ? 1 : (k % 3 == 1 ? 777 : 2048)));
        window.process (signal.data() + 2 * start, (unsigned long) n);
        ebur128_add_frames_float (st, signal.data() + 2 * start, n);
        start += n;

        double m = 0.0, s = 0.0;
        ebur128_loudness_momentary (st, &m);
        ebur128_loudness_shortterm (st, &s);
        // Checked after every block, so both windows must match while they are still filling; the
        // message gives the frame position.
        ASSERT_NEAR (window.getMomentaryLufs(), m, 0.01) << start;
        ASSERT_NEAR (window.getShortTermLufs(), s, 0.01) << start;
        ++checked;
    }

    ebur128_destroy (&st);
    // Even at 8 kHz the 64000 frames give about 68 blocks, so more than 50 checks must have run.
    EXPECT_GT (checked, 50);
}

// Instances are named from the rate, for example 48000Hz.
INSTANTIATE_TEST_SUITE_P (SampleRates, KWeightedWindowAgainstLibrary, ::testing::Values (8000.0, 44100.0, 48000.0, 96000.0, 192000.0),
                          [] (const auto& p) { return std::to_string ((int) p.param) + "Hz"; });

// Momentary spans 400 ms and short-term 3 s, so 0.5 s of zeros empties the first but not the
// second, and 3.5 s in all empties both. An empty window reads minus infinity, including before
// any input.
TEST (KWeightedWindow, SilenceReadsMinusInfinityAfterLoudAudio)
{
    KWeightedWindow window;
    window.prepare (48000.0, 2);
    EXPECT_TRUE (std::isinf (window.getMomentaryLufs()));

    const auto loud = testSignal (48000.0, 2.0);
    window.process (loud.data(), (unsigned long) loud.size() / 2);
    EXPECT_GT (window.getMomentaryLufs(), -40.0);

    std::vector<float> silence (2 * 24000, 0.0f); // 0.5 s
    window.process (silence.data(), 24000);
    EXPECT_TRUE (std::isinf (window.getMomentaryLufs())) << window.getMomentaryLufs();
    EXPECT_FALSE (std::isinf (window.getShortTermLufs()));

    for (int i = 0; i < 6; ++i)
        window.process (silence.data(), 24000);

    EXPECT_TRUE (std::isinf (window.getShortTermLufs())) << window.getShortTermLufs();
}

// The third channel holds a constant 0.9, and the momentary reading must equal the stereo one
// exactly, not just within rounding.
TEST (KWeightedWindow, IgnoresChannelsBeyondRight)
{
    KWeightedWindow stereo, three;
    stereo.prepare (48000.0, 2);
    three.prepare (48000.0, 3);
    const auto signal = testSignal (48000.0, 1.0);
    std::vector<float> withThird;

    for (size_t i = 0; i < signal.size() / 2; ++i)
        withThird.insert (withThird.end(), { signal[2 * i], signal[2 * i + 1], 0.9f });

    stereo.process (signal.data(), 48000);
    three.process (withThird.data(), 48000);
    EXPECT_DOUBLE_EQ (three.getMomentaryLufs(), stereo.getMomentaryLufs());
}
