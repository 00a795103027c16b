/*
 * Checks the stereo analysis engine on blocks of tap samples built from sines with chosen channel
 * gains. The checks cover the window-size rule and the correlation, width, side share, balance and
 * mono-loss figures for known signals. Clamping of loud input, decay of held peaks, the smoothing
 * presets, the 900-entry history ring, empty input and allocation-free analysis are checked as
 * well.
 */
#include "modules/StereoAnalysisEngine.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

using orvale::StereoAnalysisEngine;
using Sample = StereoTapBuffer::Sample;

namespace
{
std::vector<Sample> sine (float leftGain, float rightGain, int n = 8192, double tapRate = 24000.0)
{
    std::vector<Sample> v ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        // A 997 Hz sine sampled at the tap rate, identical in both channels apart from each
        // channel's gain; a negative gain inverts that channel.
        const auto s = (float) std::sin (2.0 * juce::MathConstants<double>::pi * 997.0 * i / tapRate);
        v[(size_t) i] = { leftGain * s, rightGain * s };
    }
    return v;
}
} // namespace

TEST (StereoAnalysisEngine, WindowRule)
{
    StereoAnalysisEngine e;
    // At the default rate the window is 0.3 s of tap samples, 7200, capped by the samples offered:
    // 100 in gives 100, while 20000 in still gives 7200.
    EXPECT_EQ (e.windowFor (8192), 7200);
    EXPECT_EQ (e.windowFor (100), 100);
    EXPECT_EQ (e.windowFor (20000), 7200);

    e.setSampleRate (96000.0);
    // At 96 kHz, 0.3 s would be 14400 tap samples, more than the 8192 offered, so the count wins.
    EXPECT_EQ (e.windowFor (8192), 8192);

    e.setSampleRate (100.0); // clamped to 8000 Hz: 1200 tap samples
    EXPECT_EQ (e.sampleRate, 8000.0);
    // 100 Hz is raised to the 8000 Hz minimum, and 8000 / 2 * 0.3 gives 1200 tap samples.
    EXPECT_EQ (e.windowFor (8192), 1200);

    e.tapDecimation = 100; // 8000 / 100 * 0.3 = 24, below the floor
    // The floor of 64 applies even above the 10 samples offered.
    EXPECT_EQ (e.windowFor (10), 64);
}

TEST (StereoAnalysisEngine, SignalProperties)
{
    struct Case { const char* name; float l, r; float correlation, width, sideShare, balance, monoDelta; };

    // 999 and -999 mark figures that have no finite value (one channel silent for balance, full
    // cancellation for mono loss); those are checked against a bound instead.
    for (auto c : { Case { "in phase", 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f },
                    Case { "left only", 1.0f, 0.0f, 0.0f, 100.0f, 50.0f, 999.0f, -3.01f },
                    Case { "opposite", 1.0f, -1.0f, -1.0f, 200.0f, 100.0f, 0.0f, -999.0f },
                    Case { "silence", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f } })
    {
        StereoAnalysisEngine e;
        const auto v = sine (c.l, c.r);
        e.analyse (v.data(), (int) v.size());

        EXPECT_NEAR (e.correlation, c.correlation, 1e-3f) << c.name;
        EXPECT_NEAR (e.width, c.width, 0.05f) << c.name;
        EXPECT_NEAR (e.sideShare, c.sideShare, 0.05f) << c.name;

        if (c.balance != 999.0f)
            EXPECT_NEAR (e.balanceDb, c.balance, 0.01f) << c.name;
        else
            EXPECT_GT (e.balanceDb, 100.0f) << c.name;

        if (c.monoDelta != -999.0f)
            EXPECT_NEAR (e.monoDeltaDb, c.monoDelta, 0.01f) << c.name;
        else
            EXPECT_LT (e.monoDeltaDb, -100.0f) << c.name;
    }
}

TEST (StereoAnalysisEngine, ClampsInputAndHoldsPeaks)
{
    StereoAnalysisEngine e;
    const auto loud = sine (3.0f, 3.0f);
    e.analyse (loud.data(), (int) loud.size());
    // A gain of 3 is clamped to 1.25 before peaks are taken, and the held peak starts at that
    // clamped value.
    EXPECT_FLOAT_EQ (e.peaks.left, 1.25f);
    EXPECT_FLOAT_EQ (e.heldPeaks.left, 1.25f);

    const std::vector<Sample> silence (8192);

    for (int i = 0; i < 60; ++i)
        e.analyse (silence.data(), (int) silence.size());

    // Silence clears the momentary peak at once, while the held one decays by a factor of 0.996
    // per analyse call.
    EXPECT_EQ (e.peaks.left, 0.0f);
    // Worked: 1.25 * 0.996^60 is about 1.25 * 0.786, near 0.98.
    EXPECT_NEAR (e.heldPeaks.left, 1.25f * std::pow (0.996f, 60.0f), 1e-4f); // about 21 % lower

    // resetHeldPeaks drops the hold to zero at once, without waiting for the decay.
    e.resetHeldPeaks();
    EXPECT_EQ (e.heldPeaks.left, 0.0f);
}

TEST (StereoAnalysisEngine, SmoothingPresets)
{
    struct Case { StereoAnalysisEngine::SmoothingMode mode; float alpha; const char* label; };

    for (auto c : { Case { StereoAnalysisEngine::SmoothingMode::Fast, 0.45f, "Fast" },
                    Case { StereoAnalysisEngine::SmoothingMode::Med, 0.24f, "Med" },
                    Case { StereoAnalysisEngine::SmoothingMode::Slow, 0.12f, "Slow" } })
    {
        StereoAnalysisEngine e;
        e.setSmoothingMode (c.mode);
        EXPECT_EQ (e.alpha, c.alpha);
        EXPECT_STREQ (StereoAnalysisEngine::labelFor (c.mode), c.label);

        const auto v = sine (1.0f, 1.0f);
        e.analyse (v.data(), (int) v.size());
        // From the initial 0, one call moves the smoothed value by alpha * (1 - 0), so Fast lands
        // on 0.45.
        EXPECT_NEAR (e.smoothedCorrelation, c.alpha, 1e-4f); // one step from 0 towards 1
    }
}

TEST (StereoAnalysisEngine, HistoryWrapsAfter900)
{
    StereoAnalysisEngine e;
    const auto v = sine (1.0f, 1.0f, 256);

    for (int i = 0; i < 899; ++i)
        e.analyse (v.data(), (int) v.size());

    // Each analyse call advances the index by one.
    EXPECT_EQ (e.historyIndex, 899);
    e.analyse (v.data(), (int) v.size());
    EXPECT_EQ (e.historyIndex, 0);
    // The 900th call writes slot 899 and wraps the index to 0, so the ring holds 900 entries.
    EXPECT_NEAR (e.correlationHistory[899], 1.0f, 1e-3f);
}

TEST (StereoAnalysisEngine, NothingChangesForEmptyInput)
{
    StereoAnalysisEngine e;
    // A null pointer with a positive count and real data with a count of zero both return without
    // touching any state.
    e.analyse (nullptr, 100);
    const auto v = sine (1.0f, 1.0f);
    e.analyse (v.data(), 0);
    EXPECT_EQ (e.historyIndex, 0);
    EXPECT_EQ (e.correlation, 0.0f);
}

TEST (StereoAnalysisEngine, AnalyseDoesNotAllocate)
{
    StereoAnalysisEngine e;
    const auto v = sine (0.5f, 0.3f);
    // The guard is created after the input vector, so only allocations made inside analyse are
    // counted.
    const vantor::test::AllocationGuard guard;
    e.analyse (v.data(), (int) v.size());
    EXPECT_EQ (guard.getCount(), 0u);
}
