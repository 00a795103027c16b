#include "spectral/SimpleSpectrumAnalyser.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using Mode = SimpleSpectrumAnalyser::ChannelViewMode;

std::vector<float> cosineAtBin (int bin, int n, double amplitude = 1.0)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = (float) (amplitude * std::cos (2.0 * juce::MathConstants<double>::pi * bin * i / 2048.0));
    return v;
}
} // namespace

TEST (SimpleSpectrumAnalyser, NeedsAWholeFrame)
{
    auto a = std::make_unique<SimpleSpectrumAnalyser>();
    std::vector<float> first (1024, 7.0f), second (1024, 7.0f);
    double rate = 0.0;

    const auto samples = cosineAtBin (10, 2048);
    a->pushSamples (samples.data(), 2047);
    EXPECT_FALSE (a->getDualMagnitudes (first, second, rate, Mode::LeftRight));
    EXPECT_EQ (first[0], 7.0f);
    EXPECT_EQ (rate, 0.0);

    a->pushSamples (samples.data() + 2047, 1);
    EXPECT_TRUE (a->getDualMagnitudes (first, second, rate, Mode::LeftRight));
    EXPECT_EQ (a->getNumQueued(), 0);
    EXPECT_EQ (rate, 48000.0);
    EXPECT_EQ (first.size(), 1024u);
}

TEST (SimpleSpectrumAnalyser, BinExactCosinePeaksAtAQuarter)
{
    auto a = std::make_unique<SimpleSpectrumAnalyser>();
    const auto samples = cosineAtBin (64, 2048);
    a->pushSamples (samples.data(), 2048);

    std::vector<float> mags;
    double rate = 0.0;
    ASSERT_TRUE (a->getMagnitudes (mags, rate));
    EXPECT_NEAR (mags[64], 0.25f, 5e-4f); // JUCE's Hann window is the symmetric one
    EXPECT_NEAR (mags[63], 0.125f, 1e-4f); // the Hann window's neighbours
    EXPECT_NEAR (mags[65], 0.125f, 1e-4f);
    EXPECT_LT (mags[70], 1e-4f);
}

TEST (SimpleSpectrumAnalyser, ChannelViews)
{
    const auto tone = cosineAtBin (32, 2048);
    const auto other = cosineAtBin (200, 2048, 0.5);

    struct Case { Mode mode; int firstBin; float firstPeak; int secondBin; float secondPeak; };

    // Left carries bin 32, right carries bin 200 at half amplitude.
    for (auto c : { Case { Mode::LeftRight, 32, 0.25f, 200, 0.125f },
                    Case { Mode::MidSide, 32, 0.125f, 200, 0.0625f },
                    Case { Mode::Stereo, 200, 0.0625f, 32, 0.125f } })
    {
        auto a = std::make_unique<SimpleSpectrumAnalyser>();
        a->pushStereoSamples (tone.data(), other.data(), 2048);
        std::vector<float> first, second;
        double rate = 0.0;
        ASSERT_TRUE (a->getDualMagnitudes (first, second, rate, c.mode));
        EXPECT_NEAR (first[(size_t) c.firstBin], c.firstPeak, 5e-4f) << (int) c.mode;

        if (c.mode == Mode::Stereo)
            EXPECT_EQ (first, second);
        else
            EXPECT_NEAR (second[(size_t) c.secondBin], c.secondPeak, 5e-4f) << (int) c.mode;
    }

    // Identical channels have no side.
    auto a = std::make_unique<SimpleSpectrumAnalyser>();
    a->pushStereoSamples (tone.data(), tone.data(), 2048);
    std::vector<float> mid, side;
    double rate = 0.0;
    ASSERT_TRUE (a->getDualMagnitudes (mid, side, rate, Mode::MidSide));
    EXPECT_EQ (*std::max_element (side.begin(), side.end()), 0.0f);
}

TEST (SimpleSpectrumAnalyser, QueueHolds8191Samples)
{
    auto a = std::make_unique<SimpleSpectrumAnalyser>();
    std::vector<float> lots (10000, 0.1f);
    a->pushSamples (lots.data(), 10000);
    EXPECT_EQ (a->getNumQueued(), 8191);

    std::vector<float> first, second;
    double rate = 0.0;
    int frames = 0;
    while (a->getDualMagnitudes (first, second, rate, Mode::LeftRight))
        ++frames;
    EXPECT_EQ (frames, 3);
    EXPECT_EQ (a->getNumQueued(), 8191 - 3 * 2048);
}

TEST (SimpleSpectrumAnalyser, SampleRateIgnoresNonPositive)
{
    auto a = std::make_unique<SimpleSpectrumAnalyser>();
    a->setSampleRate (96000.0);
    a->setSampleRate (0.0);
    a->setSampleRate (-1.0);
    EXPECT_EQ (a->getSampleRate(), 96000.0);
}

TEST (SimpleSpectrumAnalyser, PushAndFrameDoNotAllocate)
{
    auto a = std::make_unique<SimpleSpectrumAnalyser>();
    const auto samples = cosineAtBin (64, 2048);
    std::vector<float> first (1024), second (1024);
    double rate = 0.0;
    a->pushSamples (samples.data(), 2048);
    a->getDualMagnitudes (first, second, rate, Mode::MidSide);

    const vantor::test::AllocationGuard guard;
    a->pushStereoSamples (samples.data(), samples.data(), 2048);
    a->getDualMagnitudes (first, second, rate, Mode::MidSide);
    a->pushSamples (nullptr, 10);
    EXPECT_EQ (guard.getCount(), 0u);
}
