/*
 * Tests SpectrogramEngine, which queues pushed audio, reads it one hop at a time and turns each
 * frame into a column of log-spaced rows. Each row is scaled 0..1 between the lower and upper dB
 * limits and smoothed over time, then pushed into a SpectrogramColumnBuffer for a reader to pop.
 * Most tests call readHopAndProcess by hand so column counts are exact; others start the
 * background worker and wait on the buffer. They cover parameters per quality and rate, the first
 * column's timing, tone-to-row mapping, range clamps, row limits, worker lifetime, allocation-free
 * pushes, the buffer's capacity and order, the decibel approximation, settled silence and frames
 * skipped while nobody reads.
 */
#include "spectral/SpectrogramEngine.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>

using orvale::SpectrogramColumnBuffer;
using orvale::SpectrogramEngine;
using orvale::SpectrogramQuality;

namespace
{
// Sine at gain 0.5 by default; sample i falls at i/rate seconds.
std::vector<float> tone (double frequency, double rate, int n, float gain = 0.5f)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = gain * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate);
    return v;
}

} // namespace

TEST (SpectrogramEngine, ParametersPerQuality)
{
    struct Case { int quality, order, overlap; float alpha, columns; };

    // Out-of-range qualities such as 7 and -1 get the same parameters as quality 1.
    for (auto c : { Case { 0, 11, 4, 0.8f, 75.0f }, Case { 1, 12, 8, 0.7f, 90.0f }, Case { 2, 13, 8, 0.7f, 60.0f },
                    Case { 7, 12, 8, 0.7f, 90.0f }, Case { -1, 12, 8, 0.7f, 90.0f } })
    {
        const auto p = SpectrogramEngine::makeParameters (static_cast<SpectrogramEngine::Quality> (c.quality));
        EXPECT_EQ (p.fftOrder, c.order) << c.quality;
        EXPECT_EQ (p.overlap, c.overlap) << c.quality;
        EXPECT_EQ (p.lowestHz, 20.0f);
        EXPECT_EQ (p.lowerDb, -90.0f);
        EXPECT_EQ (p.upperDb, -20.0f);
        EXPECT_EQ (p.smoothingAlpha, c.alpha);
        EXPECT_EQ (p.columnsPerSecond, c.columns);
    }
}

TEST (SpectrogramEngine, HopOverlapAndDecimation)
{
    struct Case { SpectrogramQuality quality; double rate; int hop, overlap, decimation; float target; };

    // Overlap is frame length over hop: order 12 gives 4096-sample frames, so 4096/512 = 8 and
    // 4096/256 = 16. The hop does not change with rate, while decimation is 1 at 44.1 and 48 kHz
    // and 4 at 192 kHz.
    for (auto c : { Case { SpectrogramQuality::Standard, 44100.0, 512, 8, 1, 90.0f },
                    Case { SpectrogramQuality::Standard, 48000.0, 512, 8, 1, 90.0f },
                    Case { SpectrogramQuality::Standard, 192000.0, 512, 8, 4, 90.0f },
                    Case { SpectrogramQuality::HQ, 44100.0, 256, 16, 1, 180.0f },
                    Case { SpectrogramQuality::HQ, 48000.0, 256, 16, 1, 180.0f },
                    Case { SpectrogramQuality::HQ, 192000.0, 256, 16, 4, 180.0f } })
    {
        SpectrogramColumnBuffer columns (512, 1024);
        SpectrogramEngine e (columns, 1024, SpectrogramEngine::makeParameters (SpectrogramEngine::quality1));
        e.setSampleRate (c.rate);
        e.setQuality (c.quality);
        EXPECT_EQ (e.getHop(), c.hop) << c.rate;
        EXPECT_EQ (e.getOverlap(), c.overlap) << c.rate;
        EXPECT_EQ (e.getColumnDecimation(), c.decimation) << c.rate;
        EXPECT_EQ (e.getTargetColumnsPerSecond(), c.target);
        EXPECT_EQ (e.getQuality(), c.quality);
    }
}

TEST (SpectrogramEngine, FirstColumnAfterOneFrameThenOnePerHop)
{
    SpectrogramColumnBuffer columns (512, 1024);
    SpectrogramEngine e (columns, 1024, SpectrogramEngine::makeParameters (SpectrogramEngine::quality1));
    e.setSampleRate (48000.0);
    const auto signal = tone (1000.0, 48000.0, 8192);

    // 4095 samples are one short of a 4096-sample frame, so no number of reads makes a column.
    e.pushSamples (signal.data(), 4095);
    for (int i = 0; i < 20; ++i)
        e.readHopAndProcess();
    EXPECT_EQ (columns.getNumWaiting(), 0);

    // The 4096th sample completes the first frame, which yields exactly one column.
    e.pushSamples (signal.data() + 4095, 1);
    for (int i = 0; i < 20; ++i)
        e.readHopAndProcess();
    EXPECT_EQ (columns.getNumWaiting(), 1);

    // Three more hops of 512 add one column each, 4 in all.
    e.pushSamples (signal.data() + 4096, 512 * 3);
    for (int i = 0; i < 20; ++i)
        e.readHopAndProcess();
    EXPECT_EQ (columns.getNumWaiting(), 4);
}

TEST (SpectrogramEngine, ToneLightsItsRowAndSilenceIsDark)
{
    SpectrogramColumnBuffer columns (512, 1024);
    SpectrogramEngine e (columns, 1024, SpectrogramEngine::makeParameters (SpectrogramEngine::quality1));
    e.setSampleRate (48000.0);
    const auto signal = tone (1000.0, 48000.0, 4096 * 4);
    e.pushSamples (signal.data(), (int) signal.size());
    // 16384 samples give 1 + (16384 - 4096) / 512 = 25 columns; the extra reads find no hop.
    for (int i = 0; i < 64; ++i)
        e.readHopAndProcess();

    std::vector<float> latest (1024);
    ASSERT_TRUE (columns.popLatest (latest.data(), 1024));

    // The row whose frequency lies nearest 1 kHz (rows run log-spaced from 20 Hz to Nyquist).
    const double logLow = std::log10 (20.0), logHigh = std::log10 (24000.0);
    int nearest = 0;
    double best = 1e9;
    for (int i = 0; i < 1024; ++i)
    {
        // 1 kHz lands near row 1023 * log10(50) / log10(1200), about 564.
        const double f = std::pow (10.0, logLow + (double) i / 1023.0 * (logHigh - logLow));
        if (std::abs (f - 1000.0) < best)
        {
            best = std::abs (f - 1000.0);
            nearest = i;
        }
    }

    const auto peakRow = (int) (std::max_element (latest.begin(), latest.end()) - latest.begin());
    EXPECT_NEAR (peakRow, nearest, 2);
    EXPECT_GT (latest[(size_t) nearest], 0.8f);
    // 60 rows either side is about a factor of 1.5 in frequency (near 660 Hz and 1.5 kHz), and
    // those rows must be at least 0.3 darker.
    EXPECT_LT (latest[(size_t) nearest - 60], latest[(size_t) nearest] - 0.3f);
    EXPECT_LT (latest[(size_t) nearest + 60], latest[(size_t) nearest] - 0.3f);

    // Silence: every row 0.
    SpectrogramColumnBuffer quietColumns (512, 1024);
    SpectrogramEngine quiet (quietColumns, 1024, SpectrogramEngine::makeParameters (SpectrogramEngine::quality1));
    const std::vector<float> silence (8192, 0.0f);
    quiet.pushSamples (silence.data(), 8192);
    for (int i = 0; i < 32; ++i)
        quiet.readHopAndProcess();
    ASSERT_TRUE (quietColumns.popLatest (latest.data(), 1024));
    // Silence must read exactly 0, the bottom of the range, even with no sample rate set.
    EXPECT_EQ (*std::max_element (latest.begin(), latest.end()), 0.0f);
}

TEST (SpectrogramEngine, RangeAndSmoothingClamps)
{
    SpectrogramColumnBuffer columns (16, 1024);
    SpectrogramEngine e (columns, 1024, SpectrogramEngine::makeParameters (SpectrogramEngine::quality1));

    struct Case { float lower, upper, wantLower, wantUpper; };
    // From the expectations: -200..10 clamps to -140..0; the inverted pair -50, -60 keeps upper at
    // -60 and puts lower 1 dB under it; -100, -90 has its upper raised to -80; -70, -30 passes
    // unchanged.
    for (auto c : { Case { -200.0f, 10.0f, -140.0f, 0.0f }, Case { -50.0f, -60.0f, -61.0f, -60.0f },
                    Case { -100.0f, -90.0f, -100.0f, -80.0f }, Case { -70.0f, -30.0f, -70.0f, -30.0f } })
    {
        e.setDbRange (c.lower, c.upper);
        EXPECT_EQ (e.getLowerDb(), c.wantLower) << c.lower << " " << c.upper;
        EXPECT_EQ (e.getUpperDb(), c.wantUpper) << c.lower << " " << c.upper;
    }

    // Alpha is clamped to 0..1.
    for (auto [in, want] : { std::pair { -0.5f, 0.0f }, std::pair { 0.3f, 0.3f }, std::pair { 1.5f, 1.0f } })
    {
        e.setSmoothingAlpha (in);
        EXPECT_EQ (e.getSmoothingAlpha(), want);
    }
}

TEST (SpectrogramEngine, RowsAreClampedToTheFrequencyResolution)
{
    SpectrogramColumnBuffer columns (16, 64);
    SpectrogramEngine few (columns, 64, SpectrogramEngine::makeParameters (SpectrogramEngine::quality1));
    // 64 requested rows become 128. At quality 0 (order 11, 1024 bins) 4000 rows are cut to 1024.
    EXPECT_EQ (few.getRows(), 128);

    SpectrogramColumnBuffer wide (16, 4000);
    SpectrogramEngine many (wide, 4000, SpectrogramEngine::makeParameters (SpectrogramEngine::quality0));
    EXPECT_EQ (many.getRows(), 1024);
}

TEST (SpectrogramEngine, QualityChangeRestartsAnActiveWorkerOnly)
{
    // The registry is process-wide, so the count is compared with what it was before.
    const int actorsBefore = orvale::diagnostics::BackgroundRegistry::get().getActiveActorCount();
    SpectrogramColumnBuffer columns (512, 1024);

    {
        SpectrogramEngine e (columns, 1024, SpectrogramEngine::makeParameters (SpectrogramEngine::quality1));
        e.start();
        e.setActive (true);
        // Changing quality while active leaves a worker running.
        e.setQuality (SpectrogramQuality::HQ);
        EXPECT_TRUE (e.isWorkerRunning());
        EXPECT_TRUE (e.isActive());
        EXPECT_EQ (orvale::diagnostics::BackgroundRegistry::get().getActiveActorCount(), actorsBefore + 1);

        e.setActive (false);
        // While inactive, the quality change leaves the worker stopped.
        e.setQuality (SpectrogramQuality::Standard);
        EXPECT_FALSE (e.isWorkerRunning());
        EXPECT_FALSE (e.isActive());

        e.start();
        e.setActive (true);
        const auto signal = tone (440.0, 48000.0, 48000);
        e.pushSamples (signal.data(), (int) signal.size());
        // Waits up to 3 s for the worker to make a column on its own.
        const auto end = juce::Time::getMillisecondCounter() + 3000;
        while (columns.getNumWaiting() == 0 && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (5);
        EXPECT_GT (columns.getNumWaiting(), 0);
    }

    // Destroying the engine must take its worker out of the registry.
    EXPECT_EQ (orvale::diagnostics::BackgroundRegistry::get().getActiveActorCount(), actorsBefore);
}

TEST (SpectrogramEngine, DestructorStopsTheWorkerPromptly)
{
    SpectrogramColumnBuffer columns (512, 1024);
    auto e = std::make_unique<SpectrogramEngine> (columns, 1024, SpectrogramEngine::makeParameters (SpectrogramEngine::quality1));
    e->start();
    e->setActive (true);
    // Gives the worker time to start before the destructor is timed.
    juce::Thread::sleep (20);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    e.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 2000.0);
}

TEST (SpectrogramEngine, PushSamplesDoesNotAllocate)
{
    SpectrogramColumnBuffer columns (16, 1024);
    SpectrogramEngine e (columns, 1024, SpectrogramEngine::makeParameters (SpectrogramEngine::quality1));
    const auto signal = tone (440.0, 48000.0, 4096);
    const vantor::test::AllocationGuard guard;

    for (int i = 0; i < 10; ++i) // also past a full queue
        e.pushSamples (signal.data(), (int) signal.size());

    EXPECT_EQ (guard.getCount(), 0u);
}

TEST (SpectrogramColumnBuffer, HoldsOneLessThanItsCapacity)
{
    // Only 511 of 600 pushes are accepted into 512 slots; once it is full, later pushes are
    // refused rather than overwriting.
    SpectrogramColumnBuffer b (512, 8);
    std::vector<float> column (8);
    int accepted = 0;

    for (int i = 0; i < 600; ++i)
    {
        std::fill (column.begin(), column.end(), (float) i);
        accepted += b.pushColumn (column.data(), 8) ? 1 : 0;
    }

    EXPECT_EQ (accepted, 511);
    // A column whose width does not match the buffer's rows is refused, as is a null column.
    EXPECT_FALSE (b.pushColumn (column.data(), 7));
    EXPECT_FALSE (b.pushColumn (nullptr, 8));

    std::vector<float> out (8);
    // A pop with the wrong width is refused.
    EXPECT_FALSE (b.popLatest (out.data(), 9));
    ASSERT_TRUE (b.popLatest (out.data(), 8));
    // popLatest returns the newest accepted column (pushes 0 to 510 went in) and discards the
    // rest.
    EXPECT_EQ (out[0], 510.0f);
    EXPECT_EQ (b.getNumWaiting(), 0);
    EXPECT_FALSE (b.popLatest (out.data(), 8));
}

TEST (SpectrogramColumnBuffer, PopsInOrder)
{
    SpectrogramColumnBuffer b (4, 2);
    const float first[] = { 1.0f, 2.0f }, second[] = { 3.0f, 4.0f };
    ASSERT_TRUE (b.pushColumn (first, 2));
    ASSERT_TRUE (b.pushColumn (second, 2));

    juce::Array<float> out;
    ASSERT_TRUE (b.popColumn (out));
    EXPECT_EQ (out, juce::Array<float> ({ 1.0f, 2.0f }));

    float raw[2] {};
    // popColumn returns the oldest column; a wrong width is refused without consuming it, so the
    // second column is still there for the next call.
    EXPECT_FALSE (b.popColumn (raw, 3));
    ASSERT_TRUE (b.popColumn (raw, 2));
    EXPECT_EQ (raw[1], 4.0f);
    EXPECT_FALSE (b.popColumn (out));

    b.pushColumn (first, 2);
    // reset drops whatever is waiting.
    b.reset();
    EXPECT_EQ (b.getNumWaiting(), 0);
}

TEST (SpectrogramEngine, ResetWhileTheWorkerRunsLeavesItRunningOnAnEmptyQueue)
{
    // Preparation resets the engine while its worker may be inside a read of
    // the queue; the worker has to be out of the way first.
    SpectrogramColumnBuffer columns (512, 1024);
    SpectrogramEngine e (columns, 1024, SpectrogramEngine::makeParameters (SpectrogramEngine::quality1));
    e.setSampleRate (48000.0);
    e.start();
    e.setActive (true);
    const auto signal = tone (1000.0, 48000.0, 4096);

    for (int round = 0; round < 40; ++round)
    {
        // The reset comes right after a push and a short sleep, forty times over, so it meets the
        // worker at varying points.
        e.pushSamples (signal.data(), 4096);
        juce::Thread::sleep (1);
        e.reset();
        ASSERT_TRUE (e.isWorkerRunning()) << round;
    }

    // Nothing queued after the last reset: the worker finds no hop to read.
    float column[1024];
    // Drains columns made before the last reset.
    while (columns.popColumn (column, 1024)) {}
    // After 30 ms the worker has had time to look for work; with the queue emptied it must make
    // nothing.
    juce::Thread::sleep (30);
    EXPECT_EQ (columns.getNumWaiting(), 0);
}

TEST (SpectrogramEngine, DecibelsMatchTheLibraryWithin1e4Db)
{
    double worst = 0.0;

    // Steps by a factor of 1.0007 from 1e-9 to 1e4, about 43,000 points over 13 decades, compared
    // against 20*log10 in double.
    for (double v = 1.0e-9; v < 1.0e4; v *= 1.0007)
    {
        const auto x = (float) v;
        worst = std::max (worst, std::abs ((double) SpectrogramEngine::decibels (x) - 20.0 * std::log10 ((double) x)));
    }

    EXPECT_LT (worst, 1.0e-4);
    // Exactly 0 at 1.0, not merely close.
    EXPECT_EQ (SpectrogramEngine::decibels (1.0f), 0.0f);
}

// Long digital silence settles to dark columns made without a transform;
// every column, through the silence and the tone that follows, must be the
// one a silence of -400 dBFS (transformed like any audio) gives.
TEST (SpectrogramEngine, SettledSilenceColumnsMatchTransformedSilence)
{
    // Each buffer holds 4095 columns, so none is refused over the whole run.
    SpectrogramColumnBuffer zeroColumns (4096, 1024), tinyColumns (4096, 1024);
    SpectrogramEngine zeros (zeroColumns, 1024, SpectrogramEngine::makeParameters (SpectrogramEngine::quality1));
    SpectrogramEngine tiny (tinyColumns, 1024, SpectrogramEngine::makeParameters (SpectrogramEngine::quality1));
    zeros.setSampleRate (48000.0);
    tiny.setSampleRate (48000.0);

    const auto loud = tone (1000.0, 48000.0, 4096);
    // Seeded so every run uses the same noise.
    juce::Random rng (5);
    std::vector<float> noise (4096);

    const auto feed = [&] (const std::vector<float>& a, const std::vector<float>& b)
    {
        zeros.pushSamples (a.data(), (int) a.size());
        tiny.pushSamples (b.data(), (int) b.size());

        for (int i = 0; i < 16; ++i)
        {
            zeros.readHopAndProcess();
            tiny.readHopAndProcess();
        }
    };

    for (int k = 0; k < 4; ++k)
        feed (loud, loud);

    for (int k = 0; k < 60; ++k) // 5 s
    {
        for (auto& v : noise)
            v = 1.0e-20f * (rng.nextFloat() - 0.5f);

        feed (std::vector<float> (4096, 0.0f), noise);
    }

    for (int k = 0; k < 4; ++k)
        feed (loud, loud);

    // Both engines must have made the same number of columns.
    ASSERT_EQ (zeroColumns.getNumWaiting(), tinyColumns.getNumWaiting());
    ASSERT_GT (zeroColumns.getNumWaiting(), 500);
    std::vector<float> a (1024), b (1024);
    int dark = 0;

    // Columns are paired in order; every row may differ by at most 1e-4, through the silence and
    // both transitions.
    while (zeroColumns.popColumn (a.data(), 1024) && tinyColumns.popColumn (b.data(), 1024))
    {
        for (int r = 0; r < 1024; ++r)
            ASSERT_NEAR (a[(size_t) r], b[(size_t) r], 1.0e-4f) << "row " << r;

        // Counts columns that are entirely 0.
        dark += *std::max_element (a.begin(), a.end()) == 0.0f ? 1 : 0;
    }

    EXPECT_GT (dark, 400);
    // a is the last column popped, made from the final tone.
    EXPECT_GT (*std::max_element (a.begin(), a.end()), 0.8f); // the tone is back
}

namespace
{
/** An engine whose column buffer holds three columns, beside a reference
    without smoothing: the reference's column shows what a frame is. */
struct UnreadColumns
{
    // The reference gets alpha 1 and so applies no smoothing, while e keeps quality 1's smoothing.
    UnreadColumns()
    {
        e.setSampleRate (48000.0);
        reference.setSampleRate (48000.0);
        reference.setSmoothingAlpha (1.0f);
    }

    // 32 reads cover every hop of the blocks the tests push.
    static void process (SpectrogramEngine& engine)
    {
        for (int i = 0; i < 32; ++i)
            engine.readHopAndProcess();
    }

    // Expects exactly one new column in small and compares it with all's newest, row by row within
    // 1e-5. The 0.2 floor keeps two dark columns from matching trivially.
    void expectNewestColumnsAlike()
    {
        std::vector<float> column (1024), expected (1024);
        ASSERT_EQ (small.getNumWaiting(), 1);
        ASSERT_TRUE (small.popLatest (column.data(), 1024));
        ASSERT_TRUE (all.popLatest (expected.data(), 1024));
        EXPECT_GT (*std::max_element (expected.begin(), expected.end()), 0.2f);

        for (int r = 0; r < 1024; ++r)
            ASSERT_NEAR (column[(size_t) r], expected[(size_t) r], 1.0e-5f) << "row " << r;
    }

    // small has 4 slots and fills at 3 columns; all has 64, more than these tests ever make.
    SpectrogramColumnBuffer small { 4, 1024 }, all { 64, 1024 };
    SpectrogramEngine e { small, 1024, SpectrogramEngine::makeParameters (SpectrogramEngine::quality1) };
    SpectrogramEngine reference { all, 1024, SpectrogramEngine::makeParameters (SpectrogramEngine::quality1) };
    std::vector<float> scratch = std::vector<float> (1024);
};
} // namespace

TEST (SpectrogramEngine, ColumnsNobodyTakesAreNotMadeAndTheNextStartsAfresh)
{
    // Once three columns wait, the frames are skipped; the first column made
    // after a reader took them shows the frame itself, not a smoothing that
    // last saw audio long gone.
    UnreadColumns c;

    const auto feed = [&] (const std::vector<float>& samples)
    {
        for (auto* engine : { &c.e, &c.reference })
        {
            engine->pushSamples (samples.data(), (int) samples.size());
            UnreadColumns::process (*engine);
        }
    };

    // 20 hops of a loud tone make 13 columns, filling small's three slots; the frames after that
    // are skipped.
    feed (tone (1000.0, 48000.0, 512 * 20, 0.5f));
    // A tone 40 dB quieter follows while small is full.
    feed (tone (1000.0, 48000.0, 512 * 8, 0.005f));
    EXPECT_EQ (c.small.getNumWaiting(), 3);

    // Taking the newest columns empties both buffers, so each then holds only what comes next.
    ASSERT_TRUE (c.small.popLatest (c.scratch.data(), 1024));
    c.all.popLatest (c.scratch.data(), 1024);
    // One more hop makes one new column in each; e's must equal the unsmoothed frame, with nothing
    // left over from the loud tone.
    feed (tone (1000.0, 48000.0, 512, 0.005f));
    c.expectNewestColumnsAlike();
}

TEST (SpectrogramEngine, WhileNobodyTakesColumnsOnlyTheNewestFrameIsKept)
{
    UnreadColumns c;
    // The low tone runs five frames at 300 Hz and the high tone one frame at 5 kHz.
    const auto low = tone (300.0, 48000.0, 4096 * 5), high = tone (5000.0, 48000.0, 4096);
    // Two frames' worth gives 1 + 4096/512 = 9 columns, so small fills to 3.
    c.e.pushSamples (low.data(), 4096 * 2);
    UnreadColumns::process (c.e);
    ASSERT_EQ (c.small.getNumWaiting(), 3);

    c.e.pushSamples (low.data(), (int) low.size());
    c.e.pushSamples (high.data(), (int) high.size());
    // Cuts the queue to the newest 4096 samples, exactly the high tone's frame.
    c.e.keepOnlyTheNewestFrame();
    EXPECT_EQ (c.e.getNumQueuedSamples(), 4096);

    // Once a reader took the columns, the first new one is the newest frame's.
    ASSERT_TRUE (c.small.popLatest (c.scratch.data(), 1024));
    UnreadColumns::process (c.e);
    // The reference sees only the high tone, so its single column is that frame unsmoothed.
    c.reference.pushSamples (high.data(), (int) high.size());
    UnreadColumns::process (c.reference);
    c.expectNewestColumnsAlike();
}
