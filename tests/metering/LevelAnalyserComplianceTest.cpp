// EBU Tech 3341 (loudness, true peak) and Tech 3342 (loudness range) through
// LevelAnalyser::analyse in 2048-frame blocks, the way the analysis worker
// drives it.

#include "metering/LevelAnalyser.h"
#include "support/EbuSignals.h"

#include <gtest/gtest.h>

#include <functional>

using orvale::LevelAnalyser;
using orvale::MeterFrame;
using vantor::test::Segment;
using vantor::test::SegmentedSine;

namespace
{
constexpr int workerBlock = 2048;
// Tolerance for loudness readings; loudness range uses 1 LU and true peak its own bounds.
constexpr float loudnessTolerance = 0.1f;

/** Feeds a whole signal; `each` sees every frame with the elapsed time and segment. */
MeterFrame run (LevelAnalyser& analyser, SegmentedSine& signal,
                const std::function<void (const MeterFrame&, double seconds, int segment)>& each = {})
{
    juce::AudioBuffer<float> block (2, workerBlock);
    MeterFrame last;

    // The segment is read before fill, so the callback gets the segment in which the block began,
    // while the elapsed time is read after fill. A fill that returns 0 ends the signal.
    for (;;)
    {
        const int segment = signal.getCurrentSegment();

        if (signal.fill (block, workerBlock) == 0)
            break;

        // 120 is the tempo argument; the frame from the last call is the one returned.
        last = analyser.analyse (block, 120.0);

        if (each)
            each (last, signal.getElapsedSeconds(), segment);
    }

    return last;
}


// The parameter is the sample rate.
class LoudnessCompliance : public ::testing::TestWithParam<double>
{
};

// One Tech 3341 integrated case: segments given as level and duration pairs, plus the expected
// LUFS.
struct IntegratedCase
{
    const char* name;
    std::vector<Segment> segments;
    float integrated;
};
} // namespace

TEST_P (LoudnessCompliance, Tech3341Cases1And2SteadySines)
{
    // A stereo sine reads its dBFS level in LUFS, so the expected value equals the input level.
    for (auto [dbfs, expected] : { std::pair { -23.0, -23.0f }, std::pair { -33.0, -33.0f } })
    {
        LevelAnalyser analyser;
        analyser.prepare (GetParam(), workerBlock, 2);
        SegmentedSine signal (GetParam(), { { dbfs, 20.0 } });
        const auto f = run (analyser, signal);
        EXPECT_NEAR (f.lufsMomentary, expected, loudnessTolerance) << dbfs;
        EXPECT_NEAR (f.lufsShortTerm, expected, loudnessTolerance) << dbfs;
        EXPECT_NEAR (f.lufsIntegrated, expected, loudnessTolerance) << dbfs;
    }
}

TEST_P (LoudnessCompliance, Tech3341Cases3To5GatedIntegration)
{
    // In cases 3 and 4, 60 s at -23 is surrounded by quieter parts that the gates must drop. Case
    // 5 weighs -26 and -20 parts so that the gated mean lands on -23.
    const std::vector<IntegratedCase> cases {
        { "case 3", { { -36, 10 }, { -23, 60 }, { -36, 10 } }, -23.0f },
        { "case 4", { { -72, 10 }, { -36, 10 }, { -23, 60 }, { -36, 10 }, { -72, 10 } }, -23.0f },
        { "case 5", { { -26, 20 }, { -20, 20.1 }, { -26, 20 } }, -23.0f },
    };

    for (const auto& c : cases)
    {
        LevelAnalyser analyser;
        analyser.prepare (GetParam(), workerBlock, 2);
        SegmentedSine signal (GetParam(), c.segments);
        run (analyser, signal);
        EXPECT_NEAR (analyser.getLoudnessMeter().integrated, c.integrated, loudnessTolerance) << c.name;

        // Case 4 ends at -72 dBFS: the programme's integrated loudness stands.
        EXPECT_NEAR (analyser.getLastFrame().lufsIntegrated, c.integrated, loudnessTolerance) << c.name;
    }
}

TEST_P (LoudnessCompliance, Tech3341Case4KeepsItsReadingsThroughTheQuietEnds)
{
    // Below the -70 LUFS gate the short windows read nothing; integrated
    // loudness and range describe the programme since the start (nothing
    // before the -36 dBFS part, -23 LUFS after it), and the -72 dBFS peaks
    // are peaks like any other.
    LevelAnalyser analyser;
    analyser.prepare (GetParam(), workerBlock, 2);
    SegmentedSine signal (GetParam(), { { -72, 10 }, { -36, 10 }, { -23, 60 }, { -36, 10 }, { -72, 10 } });
    // Counts the frames inside the quiet ends, so a time window that matches nothing fails the
    // test.
    int quietChecked = 0;
    // -1 means the range has not yet been captured. The first frame of the quiet end sets it, and
    // later frames must keep it within 0.01.
    float rangeInTheQuietEnd = -1.0f;

    run (analyser, signal, [&] (const MeterFrame& f, double t, int segment)
    {
        // The slow RMS needs about 1.4 s to fall below -60 dB after the -36
        // dBFS part; the last block of the first part reaches into the next.
        const bool quietPart = (segment == 0 && t <= 10.0) || (segment == 4 && t > 93.0);

        if (! quietPart)
            return;

        ++quietChecked;
        ASSERT_TRUE (f.silent) << t;
        EXPECT_EQ (f.lufsMomentary, -120.0f);
        EXPECT_EQ (f.lufsShortTerm, -120.0f);
        // Sample peak stays near -72 dBFS though the frame is silent. Correlation and side-to-mid
        // read their silent values, 0 and -60 dB.
        EXPECT_NEAR (f.samplePeakDbfs, -72.0f, 0.05f);
        EXPECT_GE (f.truePeakMaxDbtp, -72.2f);
        EXPECT_EQ (f.correlation, 0.0f);
        EXPECT_EQ (f.sideToMidDb, -60.0f);

        // Before any audible part there is nothing to integrate, so the readings are -120 and
        // range 0. In the last part both keep the programme's values.
        if (segment == 0)
        {
            EXPECT_EQ (f.lufsIntegrated, -120.0f);
            EXPECT_EQ (f.loudnessRangeLu, 0.0f);
        }
        else
        {
            if (rangeInTheQuietEnd < 0.0f)
                rangeInTheQuietEnd = f.loudnessRangeLu;

            EXPECT_NEAR (f.lufsIntegrated, -23.0f, loudnessTolerance) << t;
            EXPECT_NEAR (f.loudnessRangeLu, rangeInTheQuietEnd, 0.01f) << t;
            EXPECT_GT (f.loudnessRangeLu, 0.0f) << t;
        }
    });

    // The two quiet ends together span over 15 s of 2048-frame blocks, so well over 100 frames
    // must have been checked.
    EXPECT_GT (quietChecked, 100);
    EXPECT_NEAR (analyser.getLoudnessMeter().integrated, -23.0f, loudnessTolerance);
}

namespace
{
/** Repeats a pattern of segments and checks that a reading stays at -23 once
    its window is full. */
void expectConstantReading (double rate, std::vector<Segment> pattern, int repeats, double settleSeconds,
                            float MeterFrame::*reading)
{
    std::vector<Segment> segments;
    for (int i = 0; i < repeats; ++i)
        segments.insert (segments.end(), pattern.begin(), pattern.end());

    LevelAnalyser analyser;
    analyser.prepare (rate, workerBlock, 2);
    SegmentedSine signal (rate, segments);
    int checked = 0;

    // Frames before settleSeconds are skipped while the window fills; after that every frame must
    // read -23.
    run (analyser, signal, [&] (const MeterFrame& f, double t, int)
    {
        if (t >= settleSeconds)
        {
            ++checked;
            EXPECT_NEAR (f.*reading, -23.0f, loudnessTolerance) << t;
        }
    });

    EXPECT_GT (checked, 50);
}
} // namespace

TEST_P (LoudnessCompliance, Tech3341Case9ShortTermConstant)
{
    // Each 3 s pattern fills the short-term window exactly. Its mean energy is (1.34 * 0.01 + 1.66
    // * 0.001) / 3, about 0.00502, which is -23.0 dB wherever the window starts.
    expectConstantReading (GetParam(), { { -20, 1.34 }, { -30, 1.66 } }, 5, 3.0, &MeterFrame::lufsShortTerm);
}

TEST_P (LoudnessCompliance, Tech3341Case12MomentaryConstant)
{
    // Each 0.4 s pattern fills the momentary window. Its mean energy is (0.18 * 0.01 + 0.22 *
    // 0.001) / 0.4, about 0.00505, which is -23.0 dB.
    expectConstantReading (GetParam(), { { -20, 0.18 }, { -30, 0.22 } }, 25, 1.0, &MeterFrame::lufsMomentary);
}

TEST_P (LoudnessCompliance, Tech3342LoudnessRange)
{
    struct Case { const char* name; std::vector<Segment> segments; float lra; };
    const std::vector<Case> cases {
        { "case 1", { { -20, 20 }, { -30, 20 } }, 10.0f },
        { "case 2", { { -20, 20 }, { -15, 20 } }, 5.0f },
        { "case 3", { { -40, 20 }, { -20, 20 } }, 20.0f },
        { "case 4", { { -50, 20 }, { -35, 20 }, { -20, 20 }, { -35, 20 }, { -50, 20 } }, 15.0f },
    };

    for (const auto& c : cases)
    {
        LevelAnalyser analyser;
        analyser.prepare (GetParam(), workerBlock, 2);
        SegmentedSine signal (GetParam(), c.segments);
        const auto f = run (analyser, signal);
        // Range is checked within 1 LU both on the meter and on the last frame, and that frame
        // must not be flagged silent.
        EXPECT_NEAR (analyser.getLoudnessMeter().loudnessRange, c.lra, 1.0f) << c.name;
        EXPECT_FALSE (f.silent) << c.name;
        EXPECT_NEAR (f.loudnessRangeLu, c.lra, 1.0f) << c.name;
    }
}

// Instances are named from the rate, for example 44100Hz.
INSTANTIATE_TEST_SUITE_P (SampleRates, LoudnessCompliance, ::testing::Values (44100.0, 48000.0, 96000.0, 192000.0),
                          [] (const auto& p) { return std::to_string ((int) p.param) + "Hz"; });

// Tech 3341 cases 15 to 19 at 48 kHz. Each case passes its divisor, amplitude and phase to
// makeTruePeakSignal. Amplitude 0.5 is about -6 dB and 1.41 about +3 dB, the expected dBTP, which
// is checked within +0.2 and -0.4 on both the meter maximum and the last frame.
TEST (TruePeakCompliance, Tech3341Cases15To19At48k)
{
    struct Case { const char* name; double divisor, amplitude, phase; float dbtp; };

    for (auto c : { Case { "case 15", 4.0, 0.5, 0.0, -6.0f }, Case { "case 16", 4.0, 0.5, 45.0, -6.0f },
                    Case { "case 17", 6.0, 0.5, 60.0, -6.0f }, Case { "case 18", 8.0, 0.5, 67.5, -6.0f },
                    Case { "case 19", 4.0, 1.41, 45.0, 3.0f } })
    {
        LevelAnalyser analyser;
        analyser.prepare (48000.0, workerBlock, 2);
        const auto signal = vantor::test::makeTruePeakSignal (48000.0, c.divisor, c.amplitude, c.phase, 1.0, 0.01);
        MeterFrame f;

        // The signal is cut into 2048-frame blocks, with a shorter last block, and each block is
        // copied into a fresh two-channel buffer.
        for (int start = 0; start < signal.getNumSamples(); start += workerBlock)
        {
            const int n = std::min (workerBlock, signal.getNumSamples() - start);
            juce::AudioBuffer<float> block (2, n);
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, signal, ch, start, n);
            f = analyser.analyse (block, 120.0);
        }

        const auto maxSeen = analyser.getLoudnessMeter().getMaxTruePeakDbTP();
        EXPECT_LE (maxSeen, c.dbtp + 0.2f) << c.name;
        EXPECT_GE (maxSeen, c.dbtp - 0.4f) << c.name;
        EXPECT_LE (f.truePeakMaxDbtp, c.dbtp + 0.2f) << c.name;
        EXPECT_GE (f.truePeakMaxDbtp, c.dbtp - 0.4f) << c.name;
        // Left and right true peaks must read exactly the same.
        EXPECT_EQ (f.truePeakLeftDbtp, f.truePeakRightDbtp) << c.name;
    }
}
