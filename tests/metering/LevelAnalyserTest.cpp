/*
 * Unit tests for LevelAnalyser. After prepare with rate, block size and channel count, each
 * analyse call on a block plus a tempo returns a MeterFrame of correlation, side-to-mid, peaks,
 * loudness, dynamic range, low-band power and transients per beat. Most tests feed 2048-frame
 * blocks of a 1 kHz sine at 48 kHz from sineBlock, whose phase runs on across blocks through
 * startFrame. Others cover reset, keeping the tempo, mono input, non-finite samples, empty blocks,
 * allocation in steady use, and the settled-silence path after long digital silence, whose
 * readings must match filtered silence.
 */
#include "metering/LevelAnalyser.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>

using orvale::LevelAnalyser;
using orvale::MeterFrame;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 2048;

/** Stereo blocks of a 1 kHz sine; each channel has its own gain. */
juce::AudioBuffer<float> sineBlock (float leftGain, float rightGain, int startFrame, int frames = block)
{
    juce::AudioBuffer<float> b (2, frames);

    for (int i = 0; i < frames; ++i)
    {
        // Phase comes from the absolute frame startFrame + i, so consecutive blocks join without a
        // jump when startFrame advances by the block length.
        const auto s = (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (startFrame + i) / rate);
        b.setSample (0, i, leftGain * s);
        b.setSample (1, i, rightGain * s);
    }

    return b;
}

// Feeds a number of consecutive sine blocks at tempo 120 and returns the frame of the last one.
MeterFrame feedSine (LevelAnalyser& a, float leftGain, float rightGain, int blocks)
{
    MeterFrame f;

    for (int k = 0; k < blocks; ++k)
        f = a.analyse (sineBlock (leftGain, rightGain, k * block), 120.0);

    return f;
}

// Every analyser here runs at 48 kHz with 2048-frame blocks; only the channel count varies.
void prepare (LevelAnalyser& a, int channels = 2)
{
    a.prepare (rate, block, channels);
}
} // namespace

// 120 blocks is about 5.12 s, past the 3 s short-term window. Identical channels give correlation
// 1, and a 0 dBFS sine counts as a true-peak over.
TEST (LevelAnalyser, FullScaleSineInBothChannels)
{
    LevelAnalyser a;
    prepare (a, 2);
    const auto f = feedSine (a, 1.0f, 1.0f, 120);
    EXPECT_NEAR (f.correlation, 1.0f, 1e-5f);
    // Side is exactly zero here, and this reads -100 dB, not the -60 dB of a quiet block.
    EXPECT_EQ (f.sideToMidDb, -100.0f);
    EXPECT_FALSE (f.silent);
    EXPECT_TRUE (f.truePeakOver);
    EXPECT_NEAR (f.samplePeakDbfs, 0.0f, 0.01f);
    // peakDbtp must equal truePeakMaxDbtp exactly.
    EXPECT_EQ (f.peakDbtp, f.truePeakMaxDbtp);
    // Slow RMS of a full-scale sine is -3 dB, so the crest-like figure is about 3 dB.
    EXPECT_NEAR (f.dynamicRangeDb, 3.0f, 0.2f);
}

TEST (LevelAnalyser, OppositePolarity)
{
    LevelAnalyser a;
    prepare (a, 2);
    const auto f = feedSine (a, 1.0f, -1.0f, 10);
    EXPECT_NEAR (f.correlation, -1.0f, 1e-5f);
    // The mid RMS is 0 and floored at 1e-6.
    EXPECT_NEAR (f.sideToMidDb, 120.0f, 0.5f);
}

// A silent right channel gives correlation 0. Side-to-mid reads 0 dB and the right sample peak the
// -120 floor.
TEST (LevelAnalyser, LeftOnly)
{
    LevelAnalyser a;
    prepare (a, 2);
    const auto f = feedSine (a, 1.0f, 0.0f, 10);
    EXPECT_EQ (f.correlation, 0.0f);
    EXPECT_NEAR (f.sideToMidDb, 0.0f, 1e-3f);
    EXPECT_NEAR (f.samplePeakLeftDbfs, 0.0f, 0.01f);
    EXPECT_EQ (f.samplePeakRightDbfs, -120.0f);
}

TEST (LevelAnalyser, QuietProgrammeKeepsItsLoudnessAndPeaks)
{
    // A stereo 1 kHz sine reads its peak level in LUFS. Quiet is not silence:
    // above the -70 LUFS gate every reading stands; below it the short windows
    // read nothing, but the peaks still do.
    struct Case { float dbfs; bool aboveGate; };

    // -62 and -67 dBFS sit above the -70 LUFS gate and -75 below it. All three are flagged silent.
    for (auto c : { Case { -62.0f, true }, Case { -67.0f, true }, Case { -75.0f, false } })
    {
        SCOPED_TRACE (c.dbfs);
        LevelAnalyser a;
        prepare (a, 2);
        const auto gain = juce::Decibels::decibelsToGain (c.dbfs);
        const auto f = feedSine (a, gain, gain, 120);
        EXPECT_TRUE (f.silent);

        if (c.aboveGate)
        {
            for (float v : { f.lufsMomentary, f.lufsShortTerm, f.lufsIntegrated })
                EXPECT_NEAR (v, c.dbfs, 0.15f);
        }
        else
        {
            for (float v : { f.lufsMomentary, f.lufsShortTerm, f.lufsIntegrated })
                EXPECT_EQ (v, -120.0f);
        }

        for (float v : { f.samplePeakDbfs, f.samplePeakLeftDbfs, f.samplePeakRightDbfs })
            EXPECT_NEAR (v, c.dbfs, 0.05f);

        for (float v : { f.truePeakMaxDbtp, f.truePeakProgrammeDbtp, f.truePeakRecentDbtp })
            EXPECT_NEAR (v, c.dbfs, 0.2f);

        // What a quiet block cannot say stays at its silence value.
        EXPECT_EQ (f.dynamicRangeDb, 0.0f);
        EXPECT_EQ (f.sideToMidDb, -60.0f);
        EXPECT_FALSE (f.truePeakOver);
    }
}

TEST (LevelAnalyser, FullScaleDcReadsItsPeaks)
{
    // Its K-weighted level is nothing, but the output sits at 0 dBFS.
    LevelAnalyser a;
    prepare (a, 2);
    juce::AudioBuffer<float> dc (2, block);
    MeterFrame f;

    for (int k = 0; k < 30; ++k)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (dc.getWritePointer (c), 1.0f, block);

        f = a.analyse (dc, 120.0);
    }

    EXPECT_NEAR (f.samplePeakDbfs, 0.0f, 1.0e-4f);
    // The step into it rings above full scale; the steady part reads 0 dBTP.
    EXPECT_GE (f.truePeakProgrammeDbtp, 0.0f);
    EXPECT_NEAR (f.truePeakRecentDbtp, 0.0f, 0.2f);
    EXPECT_EQ (f.lufsMomentary, -120.0f);
}

TEST (LevelAnalyser, ShortWindowsReadNothingUntilFilledSinceTheReset)
{
    // A partial window reads low and ramps up: momentary shows nothing for
    // 400 ms of audio after a reset, short-term nothing for 3 s.
    for (double r : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (r);
        // 441 frames is 10 ms at 44.1 kHz. At 48 kHz the 19200 frames of 400 ms are 43.5 chunks,
        // so the window fills partway through a block.
        constexpr int chunk = 441;
        LevelAnalyser a;
        a.prepare (r, chunk, 2);

        // The second pass follows reset and must behave like the first, so the fill counts have to
        // start again.
        for (int pass = 0; pass < 2; ++pass)
        {
            std::int64_t frames = 0;
            bool sawMomentary = false, sawShortTerm = false;

            while (frames < (std::int64_t) (3.5 * r))
            {
                juce::AudioBuffer<float> b (2, chunk);

                for (int i = 0; i < chunk; ++i)
                    for (int c = 0; c < 2; ++c)
                        b.setSample (c, i, 0.1f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (double) (frames + i) / r));

                const auto f = a.analyse (b, 120.0);
                frames += chunk;
                const double seconds = (double) frames / r;

                // The 1e-9 slack puts a block ending exactly at 0.4 s (17640 frames, 40 chunks at
                // 44.1 kHz) on the side that must show a reading.
                if (seconds < 0.4 - 1.0e-9)
                {
                    ASSERT_EQ (f.lufsMomentary, -120.0f) << seconds;
                }
                else
                {
                    // A 0.1 sine on both channels reads -20 LUFS.
                    sawMomentary = sawMomentary || std::abs (f.lufsMomentary + 20.0f) < 0.1f;
                }

                if (seconds < 3.0 - 1.0e-9)
                {
                    ASSERT_EQ (f.lufsShortTerm, -120.0f) << seconds;
                }
                else
                {
                    sawShortTerm = sawShortTerm || std::abs (f.lufsShortTerm + 20.0f) < 0.1f;
                }
            }

            EXPECT_TRUE (sawMomentary);
            EXPECT_TRUE (sawShortTerm);
            a.reset();
        }
    }
}

TEST (LevelAnalyser, MonoInputReadsAsItsOwnRightChannel)
{
    // Analysers prepared for 1 or for 2 channels both receive a one-channel buffer, and the right
    // readings must equal the left ones.
    for (int prepareChannels : { 1, 2 })
    {
        LevelAnalyser a;
    prepare (a, prepareChannels);
        MeterFrame f;

        for (int k = 0; k < 20; ++k)
        {
            auto stereo = sineBlock (0.5f, 0.5f, k * block);
            juce::AudioBuffer<float> mono (1, block);
            mono.copyFrom (0, 0, stereo, 0, 0, block);
            f = a.analyse (mono, 120.0);
        }

        EXPECT_EQ (f.truePeakRightDbtp, f.truePeakLeftDbtp) << prepareChannels;
        EXPECT_EQ (f.samplePeakRightDbfs, f.samplePeakLeftDbfs);
        EXPECT_NEAR (f.correlation, 1.0f, 1e-5f);
        EXPECT_NEAR (f.samplePeakDbfs, -6.02f, 0.01f);
        // Dual mono in a stereo analyser reads like the stereo sine; a mono
        // analyser counts one channel, 3 dB less.
        EXPECT_NEAR (f.lufsMomentary, prepareChannels == 2 ? -6.02f : -9.03f, 0.1f);
    }
}

TEST (LevelAnalyser, ClicksOnEveryBeatCountAboutOnePerBeat)
{
    LevelAnalyser a;
    prepare (a, 2);
    // At 120 BPM a beat is 24000 frames, and each beat opens at offset 100 with an 8-sample click
    // alternating ±0.9. The 960000 frames give 468 full blocks, and the mean of their
    // transientsPerBeat must be near 1.
    const int samplesPerBeat = (int) (rate * 60.0 / 120.0);
    const int beats = 40;
    juce::AudioBuffer<float> signal (2, samplesPerBeat * beats);
    signal.clear();

    for (int b = 0; b < beats; ++b)
        for (int i = 0; i < 8; ++i)
            for (int c = 0; c < 2; ++c)
                signal.setSample (c, b * samplesPerBeat + 100 + i, (i % 2 == 0) ? 0.9f : -0.9f);

    double sum = 0.0;
    int blocks = 0;

    for (int start = 0; start + block <= signal.getNumSamples(); start += block)
    {
        juce::AudioBuffer<float> chunk (2, block);
        for (int c = 0; c < 2; ++c)
            chunk.copyFrom (c, 0, signal, c, start, block);

        sum += a.analyse (chunk, 120.0).transientsPerBeat;
        ++blocks;
    }

    EXPECT_NEAR (sum / blocks, 1.0, 0.15);
}

// Tempos of 0 and -1 leave the last valid tempo in place, and reset restores 120.
TEST (LevelAnalyser, ZeroTempoKeepsTheLastOne)
{
    LevelAnalyser a;
    prepare (a, 2);
    a.analyse (sineBlock (0.5f, 0.5f, 0), 90.0);
    EXPECT_EQ (a.getTempo(), 90.0);
    a.analyse (sineBlock (0.5f, 0.5f, block), 0.0);
    EXPECT_EQ (a.getTempo(), 90.0);
    a.reset();
    EXPECT_EQ (a.getTempo(), 120.0);
    a.analyse (sineBlock (0.5f, 0.5f, 0), -1.0);
    EXPECT_EQ (a.getTempo(), 120.0);
}

TEST (LevelAnalyser, NonFiniteSamplesActAsSilence)
{
    LevelAnalyser poisoned;
    prepare (poisoned, 2);
    LevelAnalyser reference;
    prepare (reference, 2);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto bad = sineBlock (0.5f, 0.5f, 0);
    auto zeroed = bad;

    // Every seventh sample is NaN on the left and ±inf on the right, while the reference has zeros
    // at the same places.
    for (int i = 0; i < block; i += 7)
    {
        bad.setSample (0, i, nan);
        bad.setSample (1, i, (i % 2) ? inf : -inf);
        zeroed.setSample (0, i, 0.0f);
        zeroed.setSample (1, i, 0.0f);
    }

    const auto fb = poisoned.analyse (bad, 120.0);
    const auto fr = reference.analyse (zeroed, 120.0);

    // Every listed reading must be finite, and correlation and low-band power must match the
    // reference exactly.
    for (float v : { fb.correlation, fb.sideToMidDb, fb.lowBandPower, fb.transientsPerBeat, fb.lufsMomentary,
                     fb.truePeakMaxDbtp, fb.samplePeakDbfs, fb.dynamicRangeDb })
        EXPECT_TRUE (std::isfinite (v));

    EXPECT_EQ (fb.correlation, fr.correlation);
    EXPECT_EQ (fb.lowBandPower, fr.lowBandPower);

    // The filters and the loudness integration are not poisoned: later clean
    // audio reads exactly as if the bad samples had been zeros.
    MeterFrame later, laterRef;

    for (int k = 1; k < 30; ++k)
    {
        later = poisoned.analyse (sineBlock (0.5f, 0.5f, k * block), 120.0);
        laterRef = reference.analyse (sineBlock (0.5f, 0.5f, k * block), 120.0);
    }

    EXPECT_FALSE (later.silent);
    EXPECT_EQ (later.lufsIntegrated, laterRef.lufsIntegrated);
    EXPECT_EQ (later.dynamicRangeDb, laterRef.dynamicRangeDb);
    EXPECT_EQ (later.lowBandPower, laterRef.lowBandPower);
    EXPECT_EQ (later.transientsPerBeat, laterRef.transientsPerBeat);
    // A 0.5 sine on both channels reads about -6.02 LUFS.
    EXPECT_NEAR (later.lufsMomentary, -6.02f, 0.1f);
}

// A zero-length block must leave slowRms as it was and report the -120 sample-peak floor.
TEST (LevelAnalyser, EmptyBlockLeavesTheRmsAlone)
{
    LevelAnalyser a;
    prepare (a, 2);
    feedSine (a, 0.5f, 0.5f, 10);
    const auto rmsBefore = a.slowRms;
    juce::AudioBuffer<float> empty (2, 0);
    const auto f = a.analyse (empty, 120.0);
    EXPECT_EQ (a.slowRms, rmsBefore);
    EXPECT_EQ (f.samplePeakDbfs, -120.0f);
}

TEST (LevelAnalyser, LowBandPowerFollowsBassContent)
{
    // Same level on both channels, one analyser fed a 60 Hz sine and the other 5 kHz; only the
    // bass should register.
    LevelAnalyser bass;
    prepare (bass, 2);
    LevelAnalyser treble;
    prepare (treble, 2);
    MeterFrame fb, ft;

    for (int k = 0; k < 20; ++k)
    {
        juce::AudioBuffer<float> low (2, block), high (2, block);

        for (int i = 0; i < block; ++i)
        {
            const double t = (double) (k * block + i) / rate;
            const auto l = (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 60.0 * t));
            const auto h = (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 5000.0 * t));
            for (int c = 0; c < 2; ++c)
            {
                low.setSample (c, i, l);
                high.setSample (c, i, h);
            }
        }

        fb = bass.analyse (low, 120.0);
        ft = treble.analyse (high, 120.0);
    }

    // Two channels of a 0.5 sine summed: amplitude 1, mean power 0.5.
    EXPECT_NEAR (fb.lowBandPower, 0.5f, 0.05f);
    EXPECT_LT (ft.lowBandPower, 1e-4f);
}

// The first analyse call is made before the guard. The next twenty calls on the same block must
// leave the guard's count at 0.
TEST (LevelAnalyser, SteadyBlocksDoNotAllocate)
{
    LevelAnalyser a;
    prepare (a, 2);
    const auto b = sineBlock (0.5f, 0.5f, 0);
    a.analyse (b, 120.0);

    const vantor::test::AllocationGuard guard;

    for (int k = 0; k < 20; ++k)
        a.analyse (b, 120.0);

    EXPECT_EQ (guard.getCount(), 0u);
}

namespace
{
/** A programme of noise bursts at changing levels, silence of a given kind
    in between: exact zeros, or noise far below every gate (which the
    analyser must filter like any audio). */
struct SilenceCase
{
    const char* name;
    int blockSize;
    double silenceSeconds;
};

// Plays 3 s of noise at 0.3, then silence, 2 s at 0.05, silence again and 4 s at 0.5. Each segment
// rounds up to whole blocks; for example 3 s in blocks of 1001 is 144 blocks. Silence still draws
// from the seeded generator, so both runs get the same bursts after it.
std::vector<MeterFrame> runProgramme (LevelAnalyser& a, int blockSize, double silenceSeconds, float silenceLevel)
{
    juce::Random rng (11);
    std::vector<MeterFrame> frames;
    const auto segment = [&] (double seconds, float gain)
    {
        juce::AudioBuffer<float> b (2, blockSize);

        for (int done = 0; done < (int) (seconds * rate); done += blockSize)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    b.setSample (c, i, gain * (rng.nextFloat() * 2.0f - 1.0f));

            frames.push_back (a.analyse (b, 120.0));
        }
    };

    segment (3.0, 0.3f);
    segment (silenceSeconds, silenceLevel);
    segment (2.0, 0.05f);
    segment (silenceSeconds, silenceLevel);
    segment (4.0, 0.5f);
    return frames;
}
} // namespace

// Long digital silence is analysed without filtering; what the meter reads
// afterwards must not tell: gated values, windows and holds match a run whose
// silence (at -400 dBFS) went through every filter.
TEST (LevelAnalyser, SettledSilenceReadsAsFilteredSilence)
{
    // Block sizes of 2048, 1001 and 64, with different silence lengths, so segment ends fall at
    // different points within a block.
    for (const auto& c : { SilenceCase { "blocks of 2048, 9 s of silence", 2048, 9.0 },
                           SilenceCase { "odd blocks of 1001, 6.3 s", 1001, 6.3 },
                           SilenceCase { "blocks of 64, 4.5 s", 64, 4.5 } })
    {
        SCOPED_TRACE (c.name);
        LevelAnalyser zeros, tiny;
        zeros.prepare (rate, c.blockSize, 2);
        tiny.prepare (rate, c.blockSize, 2);

        const auto a = runProgramme (zeros, c.blockSize, c.silenceSeconds, 0.0f);
        // 1.0e-20 is -400 dBFS, noise that has to go through every filter.
        const auto b = runProgramme (tiny, c.blockSize, c.silenceSeconds, 1.0e-20f);
        ASSERT_EQ (a.size(), b.size());

        // Levels far below anything shown (rounding residue of the windows
        // against -400 dBFS) only have to be as far below.
        const auto level = [] (float v) { return std::max (v, -100.0f); };

        // Compared frame by frame, so the readings must match during the silence as well as after
        // it.
        for (size_t k = 0; k < a.size(); ++k)
        {
            ASSERT_EQ (a[k].silent, b[k].silent) << "frame " << k;
            ASSERT_NEAR (level (a[k].lufsIntegrated), level (b[k].lufsIntegrated), 1.0e-3f) << "frame " << k;
            ASSERT_NEAR (a[k].loudnessRangeLu, b[k].loudnessRangeLu, 1.0e-3f) << "frame " << k;
            ASSERT_NEAR (level (a[k].lufsMomentary), level (b[k].lufsMomentary), 1.0e-3f) << "frame " << k;
            ASSERT_NEAR (level (a[k].lufsShortTerm), level (b[k].lufsShortTerm), 1.0e-3f) << "frame " << k;
            ASSERT_NEAR (level (a[k].truePeakMaxDbtp), level (b[k].truePeakMaxDbtp), 1.0e-3f) << "frame " << k;
            ASSERT_NEAR (a[k].dynamicRangeDb, b[k].dynamicRangeDb, 1.0e-2f) << "frame " << k;
            ASSERT_NEAR (a[k].lowBandPower, b[k].lowBandPower, 1.0e-6f) << "frame " << k;
            ASSERT_NEAR (a[k].transientsPerBeat, b[k].transientsPerBeat, 1.0e-3f) << "frame " << k;
        }

        // The run did take the short way, and reads real values at its end.
        EXPECT_GT (a.back().lufsIntegrated, -30.0f);
        EXPECT_NEAR (a.back().lufsIntegrated, tiny.getLastFrame().lufsIntegrated, 1.0e-3f);
    }
}

// After ten sine blocks, zero blocks are fed until the analyser settles. That must take ceil(4 *
// 48000 / 2048) = ceil(93.75) = 94 blocks, and the 1000 cap stops a loop that never settles.
TEST (LevelAnalyser, SilenceSettlesAfterFourSecondsAndOneSampleEndsIt)
{
    LevelAnalyser a;
    a.prepare (rate, block, 2);
    feedSine (a, 0.5f, 0.5f, 10);

    juce::AudioBuffer<float> silence (2, block);
    silence.clear();
    int blocks = 0;

    while (! a.isInSettledSilence() && blocks < 1000)
    {
        a.analyse (silence, 120.0);
        ++blocks;
    }

    // 4 s of zeros settle it, not fewer.
    EXPECT_EQ (blocks, (int) std::ceil (4.0 * rate / block));

    juce::AudioBuffer<float> tone (2, block);
    tone.clear();
    // Only the right channel gets the tone. It must end the settled state at once, with the right
    // readings near -6.02 and the left still at its floor.
    tone.copyFrom (1, 0, sineBlock (0.0f, 0.5f, 0), 1, 0, block);
    const auto f = a.analyse (tone, 120.0);
    EXPECT_FALSE (a.isInSettledSilence());
    EXPECT_FALSE (f.silent);
    EXPECT_NEAR (f.samplePeakRightDbfs, -6.02f, 0.01f);
    EXPECT_NEAR (f.truePeakRightDbtp, -6.02f, 0.1f);
    EXPECT_LT (f.samplePeakLeftDbfs, -119.0f);
}
