/*
 * Checks Ebur128Meter, which takes interleaved float frames through processInterleaved after
 * prepare and exposes momentary, shortTerm, integrated, loudnessRange and true-peak readings as
 * public fields and getters. The tests cover the floor values on silence and before prepare, and
 * the per-block decay of the held true peak against the maximum, which does not decay. They also
 * cover channel lookup bounds, the rule that only the first two channels feed loudness while a
 * third still feeds the peaks, and reset. A wholeFile readout is refreshed with explicit
 * updateMomentary and updateShortTerm calls before it is compared with the live one.
 */
#include "metering/Ebur128Meter.h"
#include "support/EbuSignals.h"

#include <gtest/gtest.h>

#include <cmath>

using orvale::Ebur128Meter;

namespace
{
// Builds channels * frames interleaved samples of a 1 kHz sine at the given dBFS level. Bit c of
// loudChannelsMask picks whether channel c carries the sine or zeros, and the default ~0 sets
// every bit. Example: channels 3 with mask 0b101 puts the sine on channels 0 and 2 and silence on
// 1.
std::vector<float> interleavedSine (int channels, int frames, double rate, double dbfs, int loudChannelsMask = ~0)
{
    // channels * frames is multiplied as int before the cast, so the product has to fit in an int.
    std::vector<float> v ((size_t) (channels * frames));
    const auto a = vantor::test::amplitudeFromDbfs (dbfs);

    // Frame i holds channel c at index i * channels + c. The phase depends only on i, so every
    // loud channel carries the same sample.
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            v[(size_t) (i * channels + c)] = ((loudChannelsMask >> c) & 1) ? (float) (a * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate)) : 0.0f;

    return v;
}
} // namespace

// Thirty 2048-frame blocks of zeros, about 1.28 s at 48 kHz, must leave loudness at the -120 floor
// and range at 0. The true peaks must sit near -240 dBTP, a lower floor than the loudness one.
TEST (Ebur128Meter, SilenceAfterResetReadsTheFloors)
{
    Ebur128Meter m;
    m.prepare (48000.0, 2, 2048);
    std::vector<float> silence (2 * 2048, 0.0f);

    for (int i = 0; i < 30; ++i)
        m.processInterleaved (silence.data(), 2048);

    EXPECT_EQ (m.momentary, -120.0f);
    EXPECT_EQ (m.shortTerm, -120.0f);
    EXPECT_EQ (m.integrated, -120.0f);
    EXPECT_EQ (m.loudnessRange, 0.0f);
    EXPECT_NEAR (m.getTruePeakChannelDbTP (0), -240.0f, 1e-3f);
    EXPECT_NEAR (m.getTruePeakChannelDbTP (1), -240.0f, 1e-3f);
    EXPECT_NEAR (m.truePeakMaxDbtp, -240.0f, 1e-3f);
    EXPECT_NEAR (m.getMaxTruePeakDbTP(), -240.0f, 1e-3f);
}

// Without prepare, processInterleaved keeps no state. Every reading, the true-peak getters
// included, stays at -120 rather than the -240 a prepared meter reports on silence.
TEST (Ebur128Meter, UnpreparedMeterReadsResetValues)
{
    Ebur128Meter m;
    const float frame[2] { 0.5f, 0.5f };
    m.processInterleaved (frame, 1);
    EXPECT_FALSE (m.hasState());
    EXPECT_EQ (m.momentary, -120.0f);
    EXPECT_EQ (m.getMaxTruePeakDbTP(), -120.0f);
    EXPECT_EQ (m.getTruePeakChannelDbTP (0), -120.0f);
}

// One full-scale left sample holds a peak near 0 dBTP. Each later silent 512-frame block
// multiplies it by 0.995, so after block i it reads first + i * perBlock; after 10 blocks that is
// about first - 0.435 dB. truePeakMaxDbtp follows this held value, while getMaxTruePeakDbTP keeps
// the highest value since the reset.
TEST (Ebur128Meter, HeldTruePeakDecaysPerBlock)
{
    Ebur128Meter m;
    m.prepare (48000.0, 2, 512);
    std::vector<float> block (2 * 512, 0.0f);
    block[0] = 1.0f; // one full-scale sample on the left
    m.processInterleaved (block.data(), 512);

    const float first = m.getTruePeakChannelDbTP (0);
    EXPECT_NEAR (first, 0.0f, 0.5f);
    EXPECT_NEAR (m.getMaxTruePeakDbTP(), first, 1e-4f);

    block[0] = 0.0f;
    const float perBlock = 20.0f * std::log10 (0.995f); // about -0.0435 dB

    for (int i = 1; i <= 10; ++i)
    {
        m.processInterleaved (block.data(), 512);
        EXPECT_NEAR (m.getTruePeakChannelDbTP (0), first + (float) i * perBlock, 1e-3f) << i;
        EXPECT_NEAR (m.truePeakMaxDbtp, first + (float) i * perBlock, 1e-3f) << i;
    }

    // The maximum since the reset does not decay.
    EXPECT_NEAR (m.getMaxTruePeakDbTP(), first, 1e-4f);
}

// Indices outside 0 to channels - 1, here -1 and 2, read the -120 floor.
TEST (Ebur128Meter, ChannelLookupOutOfRangeReadsTheFloor)
{
    Ebur128Meter m;
    m.prepare (48000.0, 2, 512);
    EXPECT_EQ (m.getTruePeakChannelDbTP (-1), -120.0f);
    EXPECT_EQ (m.getTruePeakChannelDbTP (2), -120.0f);
}

// Channel 2 carries a constant 0.9, so momentary and integrated must match the stereo meter. The
// true peak must still see it: 0.9 is about -0.9 dBFS, above the -1 bound checked.
TEST (Ebur128Meter, ThirdChannelIsNotCountedInLoudness)
{
    Ebur128Meter twoCh, threeCh;
    twoCh.prepare (48000.0, 2, 4800);
    threeCh.prepare (48000.0, 3, 4800);

    const auto stereo = interleavedSine (2, 48000, 48000.0, -23.0);
    auto three = interleavedSine (3, 48000, 48000.0, -23.0);

    // A loud third channel must change nothing.
    for (size_t i = 2; i < three.size(); i += 3)
        three[i] = 0.9f;

    twoCh.processInterleaved (stereo.data(), 48000);
    threeCh.processInterleaved (three.data(), 48000);
    EXPECT_NEAR (threeCh.momentary, twoCh.momentary, 1e-4f);
    // One second of a -23 dBFS sine on the two counted channels reads -23 LUFS integrated.
    EXPECT_NEAR (threeCh.integrated, -23.0f, 0.1f);

    // Its peaks count all the same, whichever way the meter reads.
    EXPECT_GT (threeCh.getMaxTruePeakDbTP(), -1.0f);

    Ebur128Meter whole;
    whole.prepare (48000.0, 3, 4800, Ebur128Meter::Readout::wholeFile);

    for (int s = 0; s < 4; ++s) // past the first gating blocks, twice the block size
        whole.processInterleaved (three.data(), 48000);

    // Brings the wholeFile meter's shortTerm up to date before it is read. The live meters above
    // are read without such a call.
    whole.updateShortTerm();
    EXPECT_NEAR (whole.integrated, -23.0f, 0.1f);
    EXPECT_NEAR (whole.shortTerm, -23.0f, 0.1f);
    EXPECT_GT (whole.getMaxTruePeakDbTP(), -1.0f);
}

// Thirty seconds at -13 dBFS are followed by reset, which must return integrated and the max true
// peak to their floors. Three seconds at -33 dBFS must then read -33 LUFS, so none of the loud
// history reaches the new gating.
TEST (Ebur128Meter, ResetStartsTheIntegrationAgain)
{
    Ebur128Meter m;
    m.prepare (48000.0, 2, 48000);
    const auto loud = interleavedSine (2, 48000, 48000.0, -13.0);
    const auto quiet = interleavedSine (2, 48000, 48000.0, -33.0);

    for (int s = 0; s < 30; ++s)
        m.processInterleaved (loud.data(), 48000);

    EXPECT_NEAR (m.integrated, -13.0f, 0.1f);
    m.reset();
    EXPECT_EQ (m.integrated, -120.0f);
    EXPECT_NEAR (m.getMaxTruePeakDbTP(), -240.0f, 1e-3f);

    for (int s = 0; s < 3; ++s)
        m.processInterleaved (quiet.data(), 48000);

    EXPECT_NEAR (m.integrated, -33.0f, 0.1f);
}

TEST (Ebur128Meter, WholeFileReadoutMatchesTheLiveOne)
{
    // A programme whose loudness changes, so a short-term value read from the
    // wrong window would differ.
    constexpr double rate = 48000.0;
    // 4096 does not divide the 720000 frames of 15 s at 48 kHz (175 * 4096 + 3200), so the last
    // block is a short one of 3200 frames.
    constexpr int block = 4096;
    const auto quiet = interleavedSine (2, (int) (10 * rate), rate, -36.0);
    const auto loud = interleavedSine (2, (int) (5 * rate), rate, -20.0);
    std::vector<float> programme (quiet);
    programme.insert (programme.end(), loud.begin(), loud.end());
    const auto frames = programme.size() / 2;

    Ebur128Meter live, whole;
    live.prepare (rate, 2, block);
    whole.prepare (rate, 2, block, Ebur128Meter::Readout::wholeFile);

    for (size_t at = 0; at < frames; at += block)
    {
        const auto n = (unsigned long) std::min<size_t> (block, frames - at);
        live.processInterleaved (programme.data() + at * 2, n);
        whole.processInterleaved (programme.data() + at * 2, n);
    }

    // The wholeFile windows are refreshed only once, at the end. They must then match the live
    // meter within 0.01, while integrated, range and max true peak must match exactly.
    whole.updateMomentary();
    whole.updateShortTerm();

    EXPECT_NEAR (whole.shortTerm, live.shortTerm, 0.01f);
    EXPECT_NEAR (whole.momentary, live.momentary, 0.01f);
    EXPECT_NEAR (whole.shortTerm, -20.0f, 0.1f); // the last 3 s: a -20 dBFS sine on both channels
    EXPECT_EQ (whole.integrated, live.integrated);
    EXPECT_EQ (whole.loudnessRange, live.loudnessRange);
    EXPECT_EQ (whole.getMaxTruePeakDbTP(), live.getMaxTruePeakDbTP());
}
