/*
 * Tests SimpleSpectrumAnalyser, which queues pushed mono or stereo samples and, once a whole
 * 2048-sample frame waits, turns it into 1024 windowed magnitudes per channel view. Bin-exact
 * cosines let the peak heights be predicted from the Hann window: a quarter of the amplitude on
 * the bin and an eighth on each neighbour. Other tests check the queue's capacity, the sample-rate
 * rule and that pushing and framing do not allocate. The rest cover the optional detailed low
 * band, which adds frequency points below 100 Hz, driven through the measure helper that converts
 * the last Stereo view into dB.
 */
#include "spectral/SimpleSpectrumAnalyser.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using Mode = SimpleSpectrumAnalyser::ChannelViewMode;

// Each sample completes bin/2048 of a cycle, so a 2048-point transform puts all the energy on that
// one bin. Only the bin index matters, not the sample rate: bin 64 is 1500 Hz at 48 kHz.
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
    // Filled with 7 so the test can tell that a failed call leaves its outputs untouched.
    std::vector<float> first (1024, 7.0f), second (1024, 7.0f);
    double rate = 0.0;

    const auto samples = cosineAtBin (10, 2048);
    // One sample short of a frame.
    a->pushSamples (samples.data(), 2047);
    EXPECT_FALSE (a->getDualMagnitudes (first, second, rate, Mode::LeftRight));
    EXPECT_EQ (first[0], 7.0f);
    EXPECT_EQ (rate, 0.0);

    // The last sample completes the frame; the call consumes all 2048 samples and reports the
    // default rate of 48000.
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
    // Six bins from the peak, leakage is below 1e-4.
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
        // A fresh analyser for each case, so no frame from an earlier case is left queued.
        auto a = std::make_unique<SimpleSpectrumAnalyser>();
        a->pushStereoSamples (tone.data(), other.data(), 2048);
        std::vector<float> first, second;
        double rate = 0.0;
        // Expected peaks follow from halving. Mid, (L+R)/2, holds the left cosine at half, 0.25/2
        // = 0.125, and side holds the right's 0.5 amplitude halved again, 0.0625. Stereo puts that
        // same halved sum in both outputs.
        ASSERT_TRUE (a->getDualMagnitudes (first, second, rate, c.mode));
        EXPECT_NEAR (first[(size_t) c.firstBin], c.firstPeak, 5e-4f) << (int) c.mode;

        if (c.mode == Mode::Stereo)
            EXPECT_EQ (first, second);
        else
            EXPECT_NEAR (second[(size_t) c.secondBin], c.secondPeak, 5e-4f) << (int) c.mode;
    }

    // Identical channels have no side.
    auto a = std::make_unique<SimpleSpectrumAnalyser>();
    // With L equal to R, every sample's difference is exactly zero, so the side spectrum must be
    // exactly 0, not merely small.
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
    // Of 10000 pushed samples only 8191 are kept; the rest do not fit in the queue.
    EXPECT_EQ (a->getNumQueued(), 8191);

    std::vector<float> first, second;
    double rate = 0.0;
    int frames = 0;
    while (a->getDualMagnitudes (first, second, rate, Mode::LeftRight))
        ++frames;
    // 8191 holds three whole frames. Each takes 2048, leaving 8191 - 6144 = 2047, one short of a
    // fourth.
    EXPECT_EQ (frames, 3);
    EXPECT_EQ (a->getNumQueued(), 8191 - 3 * 2048);
}

TEST (SimpleSpectrumAnalyser, SampleRateIgnoresNonPositive)
{
    auto a = std::make_unique<SimpleSpectrumAnalyser>();
    a->setSampleRate (96000.0);
    // Zero and negative rates are ignored, so 96000 stays.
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
    // One push and one frame run before the guard, so any one-time allocation falls outside the
    // measured region.
    a->pushSamples (samples.data(), 2048);
    a->getDualMagnitudes (first, second, rate, Mode::MidSide);

    const vantor::test::AllocationGuard guard;
    a->pushStereoSamples (samples.data(), samples.data(), 2048);
    a->getDualMagnitudes (first, second, rate, Mode::MidSide);
    // A null pointer must be accepted without allocating.
    a->pushSamples (nullptr, 10);
    EXPECT_EQ (guard.getCount(), 0u);
}

namespace
{
/** Pushes seconds of a sum of sines (hz, dBFS peak) in frames and returns
    the last spectrum in dB with its frequencies. */
struct Measured
{
    std::vector<float> db, hz;

    // Picks the nearest point in Hz, and a tie keeps the lower index. Call it only after measure
    // has filled hz and db, since db[0] is read even when they are empty.
    float at (float frequency) const
    {
        size_t best = 0;

        for (size_t i = 0; i < hz.size(); ++i)
            if (std::abs (hz[i] - frequency) < std::abs (hz[best] - frequency))
                best = i;

        return db[best];
    }

    // Counts local maxima above -40 dB inside [lo, hi]: higher than the left neighbour and not
    // lower than the right, so a two-point plateau counts once. The first and last points are
    // never candidates.
    int peaksBetween (float lo, float hi) const
    {
        int peaks = 0;

        for (size_t i = 1; i + 1 < hz.size(); ++i)
            if (hz[i] >= lo && hz[i] <= hi && db[i] > db[i - 1] && db[i] >= db[i + 1] && db[i] > -40.0f)
                ++peaks;

        return peaks;
    }

    // Gives -200 when no point lies in the range.
    float peakBetween (float lo, float hi) const
    {
        float peak = -200.0f;

        for (size_t i = 0; i < hz.size(); ++i)
            if (hz[i] >= lo && hz[i] <= hi)
                peak = std::max (peak, db[i]);

        return peak;
    }
};

// Sets the rate, then pushes seconds*rate/2048 whole frames (0.5 s at 48 kHz gives 11). After each
// frame it takes a Stereo view so the queue never fills; only the last frame's first output is
// kept. A -12 dBFS peak becomes amplitude 10^(-12/20), about 0.251. t counts from the first frame,
// so the signal stays continuous across frames.
Measured measure (SimpleSpectrumAnalyser& a, double rate, std::initializer_list<std::pair<double, double>> sines, double seconds = 0.5)
{
    a.setSampleRate (rate);
    std::vector<float> block (2048), first, second;
    Measured m;
    double r = 0.0;
    const int frames = (int) (seconds * rate / 2048.0);

    for (int f = 0; f < frames; ++f)
    {
        for (int i = 0; i < 2048; ++i)
        {
            const double t = (double) (f * 2048 + i) / rate;
            double v = 0.0;

            for (auto [frequency, dbfs] : sines)
                v += std::pow (10.0, dbfs / 20.0) * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * t);

            block[(size_t) i] = (float) v;
        }

        a.pushSamples (block.data(), 2048);
        EXPECT_TRUE (a.getDualMagnitudes (first, second, r, Mode::Stereo));
    }

    m.hz = a.getBinFrequencies();
    EXPECT_EQ (m.hz.size(), first.size());

    // Magnitudes are floored at 1e-9 before the log, so a zero reads -180 dB rather than minus
    // infinity.
    for (auto v : first)
        m.db.push_back (20.0f * std::log10 (std::max (v, 1.0e-9f)));

    return m;
}
} // namespace

TEST (SimpleSpectrumAnalyser, TheLowBandHasSixteenPointsBelowAHundredHertzAtEveryRate)
{
    // At 192 kHz a plain frame's bins are 93.75 Hz apart, so the low band has to supply every
    // point below 100 Hz there.
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        // The constructor argument true turns on the detailed low band; the default-constructed
        // analyser has plain bins only.
        SimpleSpectrumAnalyser detailed (true), plain;
        detailed.setSampleRate (rate);
        plain.setSampleRate (rate);
        std::vector<float> first, second;
        double r = 0.0;
        // Any signal will do, since only the frequency grid is checked.
        const auto noise = cosineAtBin (10, 2048);
        detailed.pushSamples (noise.data(), 2048);
        plain.pushSamples (noise.data(), 2048);
        ASSERT_TRUE (detailed.getDualMagnitudes (first, second, r, Mode::LeftRight));
        ASSERT_TRUE (plain.getDualMagnitudes (first, second, r, Mode::LeftRight));

        auto pointsBelow100 = [] (const std::vector<float>& hz)
        {
            return std::count_if (hz.begin(), hz.end(), [] (float f) { return f >= 20.0f && f <= 100.0f; });
        };

        const auto& hz = detailed.getBinFrequencies();
        EXPECT_GE (pointsBelow100 (hz), 16) << rate;
        // Plain bins at 44.1 kHz are 21.5 Hz apart, so only four of them fall between 20 and 100
        // Hz.
        EXPECT_LE (pointsBelow100 (plain.getBinFrequencies()), 4) << rate;
        // Strictly rising: the low band and the regular bins must join without repeated or
        // overlapping points.
        EXPECT_TRUE (std::is_sorted (hz.begin(), hz.end()) && std::adjacent_find (hz.begin(), hz.end()) == hz.end()) << rate;
        // The last point is the top bin, 1023/1024 of Nyquist: at 48 kHz that is 24000 * 1023 /
        // 1024 = 23976.6 Hz.
        EXPECT_NEAR (hz.back(), rate / 2.0 * 1023.0 / 1024.0, 1.0) << rate;
    }
}

TEST (SimpleSpectrumAnalyser, TheLowBandSeparatesAKickFromItsBassAndReadsTheSameLevelAsTheRest)
{
    // 50 and 65 Hz: less than one of the frame's bins apart (23 Hz at 48 kHz).
    SimpleSpectrumAnalyser detailed (true), plain;
    const auto fine = measure (detailed, 48000.0, { { 50.0, -12.0 }, { 65.0, -12.0 } });
    const auto coarse = measure (plain, 48000.0, { { 50.0, -12.0 }, { 65.0, -12.0 } });

    // The dip runs from the weaker tone down to the midpoint at 57.5 Hz; more than 6 dB means the
    // two tones are resolved.
    const float dipFine = std::min (fine.at (50.0f), fine.at (65.0f)) - fine.at (57.5f);
    EXPECT_GT (dipFine, 6.0f);
    EXPECT_EQ (fine.peaksBetween (30.0f, 90.0f), 2);
    EXPECT_EQ (coarse.peaksBetween (30.0f, 90.0f), 1); // one lump where the frame alone looks

    // A sine reads the same on either side of the crossover (Hann: a quarter
    // of its amplitude, -12 dB under its peak level, give or take the
    // scalloping between points).
    for (double frequency : { 60.0, 250.0, 1000.0, 5000.0 })
    {
        SimpleSpectrumAnalyser a (true);
        const auto m = measure (a, 48000.0, { { frequency, -6.0 } });
        // The search spans 10% either side, so it finds the peak whichever band holds the
        // frequency.
        EXPECT_NEAR (m.peakBetween ((float) frequency * 0.9f, (float) frequency * 1.1f), -18.0f, 1.6f) << frequency;
    }

    // Nothing folds back from above the low band's decimated Nyquist
    // frequency: a loud 5.7 kHz tone leaves the low band at the floor.
    SimpleSpectrumAnalyser a (true);
    const auto high = measure (a, 48000.0, { { 5700.0, 0.0 } });
    EXPECT_LT (high.peakBetween (20.0f, 300.0f), -90.0f);
}
