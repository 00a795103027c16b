/*
 * Tests LoudnessHistory, an append-only store of points, each with six series values and flag
 * bits, plus level entries that summarise merges over ranges. pointFor derives every value from
 * the index, so any read can be checked. bruteForce merges point by point to cross-check
 * summarise. The tests cover read-back precision, gaps, level completeness, dropping the oldest
 * points past capacity, the memory bound, and a reader racing the writer.
 */
#include "core/LoudnessHistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

using orvale::LoudnessHistory;
using Point = LoudnessHistory::Point;

namespace
{
/** Point i: its values follow from its index, every 7th is a gap, every
    50th carries a reset. */
Point pointFor (std::int64_t i)
{
    Point p;
    // Values step through 300 tenths of a dB from -40 with a stride of 37: index 0 gives -40 and
    // index 1 gives -36.3.
    const float v = -40.0f + (float) ((i * 37) % 300) * 0.1f;
    p.values = { v, v - 1.0f, v - 2.0f, v + 10.0f, v + 9.0f, 5.0f + (float) (i % 20) };
    // Indices 3, 10, 17 and so on are gaps without the measured flag, and indices 0, 50, 100 and
    // so on carry resetMark.
    p.flags = (std::uint8_t) ((i % 7 == 3 ? 0 : LoudnessHistory::measured) | (i % 50 == 0 ? LoudnessHistory::resetMark : 0));
    return p;
}

std::unique_ptr<LoudnessHistory> filled (std::int64_t n)
{
    auto h = std::make_unique<LoudnessHistory>();

    for (std::int64_t i = 0; i < n; ++i)
        h->append (pointFor (i));

    return h;
}

/** The largest values and marks of [first, last), point by point. */
Point bruteForce (const LoudnessHistory& h, std::int64_t first, std::int64_t last)
{
    Point sum;
    // Starting from NaN means a range with no measured point reports no values.
    sum.values.fill (std::numeric_limits<float>::quiet_NaN());

    for (auto i = first; i < last; ++i)
    {
        Point p;

        // Points that are not held, whether past the end or already dropped, are skipped.
        if (h.read (i, p))
            LoudnessHistory::merge (sum, p);
    }

    return sum;
}
} // namespace

TEST (LoudnessHistory, PointsReadBackToAHundredthOfADecibelAndGapsHaveNoValues)
{
    LoudnessHistory h;
    Point p;
    p.values = { -23.456f, -120.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f, -130.0f, 12.0f };
    p.flags = LoudnessHistory::measured | LoudnessHistory::stopMark;
    h.append (p);

    Point gap = p;
    gap.flags = LoudnessHistory::jumpMark;
    h.append (gap);

    Point out;
    ASSERT_TRUE (h.read (0, out));
    // Values are kept to a hundredth of a dB, so -23.456 reads back as -23.46.
    EXPECT_NEAR (out.values[LoudnessHistory::momentary], -23.46f, 1.0e-4f);
    EXPECT_TRUE (std::isnan (out.values[LoudnessHistory::shortTerm])); // -120: no reading
    EXPECT_TRUE (std::isnan (out.values[LoudnessHistory::integrated]));
    EXPECT_FLOAT_EQ (out.values[LoudnessHistory::truePeak], 0.5f);
    // -130 is below the floor too, so it reads as NaN.
    EXPECT_TRUE (std::isnan (out.values[LoudnessHistory::samplePeak]));
    EXPECT_TRUE (out.isMeasured());
    EXPECT_TRUE (out.has (LoudnessHistory::stopMark));

    ASSERT_TRUE (h.read (1, out));
    EXPECT_FALSE (out.isMeasured());
    EXPECT_TRUE (out.has (LoudnessHistory::jumpMark));
    // A point without measured keeps its marks but loses every value, whatever was appended.
    EXPECT_TRUE (std::all_of (out.values.begin(), out.values.end(), [] (float v) { return std::isnan (v); }));

    EXPECT_FALSE (h.read (2, out)); // not written yet
    EXPECT_FALSE (h.read (-1, out));
    EXPECT_EQ (h.size(), 2);
    // Two points span 0.2 seconds, which is 0.1 s per point.
    EXPECT_DOUBLE_EQ (h.durationSeconds(), 0.2);
}

TEST (LoudnessHistory, LevelsAndSummariesHoldTheLargestValuesAndEveryMark)
{
    const auto h = filled (5000);

    // A level entry is complete only once all its points are written.
    Point entry;
    // At level 4 each entry spans 16 points, so entry 0 covers points 0..15, all of them written.
    EXPECT_TRUE (h->readLevel (4, 0, entry));
    EXPECT_FALSE (h->readLevel (4, 5000 / 16, entry)); // 4992..5007: not all there
    EXPECT_FALSE (h->readLevel (3, 0, entry));          // below the first level

    struct Range { std::int64_t first, last; };

    // The ranges cover aligned and unaligned edges, a single point, an end past the written 5000,
    // and the empty range 100..100.
    for (auto r : { Range { 0, 16 }, Range { 0, 4096 }, Range { 3, 4 }, Range { 17, 1500 }, Range { 1234, 4999 }, Range { 4990, 6000 }, Range { 100, 100 } })
    {
        const auto fast = h->summarise (r.first, r.last);
        const auto slow = bruteForce (*h, r.first, r.last);
        SCOPED_TRACE (std::to_string (r.first) + ".." + std::to_string (r.last));
        // Flags are compared as whole bit sets, so every mark in the range, resetMark included,
        // must survive the merge.
        EXPECT_EQ (fast.flags, slow.flags);

        for (size_t s = 0; s < (size_t) LoudnessHistory::numSeries; ++s)
        {
            if (std::isnan (slow.values[s]))
                EXPECT_TRUE (std::isnan (fast.values[s])) << s;
            else
                EXPECT_FLOAT_EQ (fast.values[s], slow.values[s]) << s;
        }
    }

    // A stretch of gaps alone is not measured and has no values.
    LoudnessHistory gaps;
    Point gap;
    // Gap points carry values but no measured flag, so -10 must not appear in the summary.
    gap.values.fill (-10.0f);

    for (int i = 0; i < 32; ++i)
        gaps.append (gap);

    const auto s = gaps.summarise (0, 32);
    EXPECT_FALSE (s.isMeasured());
    EXPECT_TRUE (std::isnan (s.values[0]));
}

TEST (LoudnessHistory, BeyondItsCapacityTheOldestPointsAreDroppedAndThreeHoursFitInFourMegabytes)
{
    // Appends 5000 points beyond capacity, so the earliest ones must be gone.
    const auto n = LoudnessHistory::capacity + 5000;
    const auto h = filled (n);
    Point p;

    EXPECT_FALSE (h->read (0, p));
    EXPECT_FALSE (h->read (4000, p));
    // The check allows firstHeld to lie beyond n - capacity, so more than the bare excess may be
    // dropped.
    EXPECT_GE (h->firstHeld(), n - LoudnessHistory::capacity);
    ASSERT_TRUE (h->read (n - 1, p));
    // A tolerance of 0.005 is half of the stored hundredth-of-a-dB step.
    EXPECT_NEAR (p.values[0], pointFor (n - 1).values[0], 0.005f);
    ASSERT_TRUE (h->read (h->firstHeld(), p));
    EXPECT_NEAR (p.values[0], pointFor (h->firstHeld()).values[0], 0.005f);

    // The whole held stretch summarised through the levels agrees with the points.
    const auto last = h->summarise (n - 4096, n);
    EXPECT_FLOAT_EQ (last.values[5], bruteForce (*h, n - 4096, n).values[5]);

    // At ten points a second, three hours is 108000 points; that many must fit within capacity and
    // take at most 4 MiB.
    EXPECT_GE (LoudnessHistory::capacity, 3 * 3600 * 10);
    EXPECT_LE (LoudnessHistory::bytesFor (3 * 3600 * 10), (size_t) 4 * 1024 * 1024);
}

TEST (LoudnessHistory, AReaderSeesWholePointsWhileTheWriterAppends)
{
    LoudnessHistory h;
    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 }, reads { 0 };

    std::thread reader ([&]
    {
        while (! done.load())
        {
            const auto end = h.size();

            // Reads the latest 200 points at most, never before firstHeld, racing the writer at
            // the tail.
            for (auto i = std::max<std::int64_t> (h.firstHeld(), end - 200); i < end; ++i)
            {
                Point p;

                if (! h.read (i, p))
                    continue;

                ++reads;
                const auto want = pointFor (i);

                // Only the measured flag and series 5 are checked. Series 5 is 5 + i % 20, so a
                // point mixing two indices shows a wrong value.
                if (p.isMeasured() != want.isMeasured() || (p.isMeasured() && std::abs (p.values[5] - want.values[5]) > 0.01f))
                    ++torn;
            }

            // Summaries run alongside to exercise level reads during appends; their results are
            // not checked.
            h.summarise (std::max<std::int64_t> (0, end - 3000), end);
        }
    });

    for (std::int64_t i = 0; i < 200000; ++i)
        h.append (pointFor (i));

    done = true;
    reader.join();
    EXPECT_EQ (torn.load(), 0);
    EXPECT_GT (reads.load(), 0);
}
