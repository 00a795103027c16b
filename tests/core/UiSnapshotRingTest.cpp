/*
 * Tests UiSnapshotRing, a ring of UiSnapshot records with write and read counters. push never
 * waits and overwrites when the reader falls behind, while pop returns records in order and skips
 * any that were lapped. The tests check UiSnapshot's defaults, the counters, lapping, absence of
 * allocation, and a 400 ms race where stamped and isWhole expose any record assembled from two
 * pushes.
 */
#include "core/UiSnapshotRing.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <thread>

using orvale::UiSnapshot;
using orvale::UiSnapshotRing;

namespace
{
UiSnapshot tagged (std::int64_t tag)
{
    UiSnapshot s;
    s.frameIndex = tag;
    return s;
}
} // namespace

TEST (UiSnapshotRing, DefaultRecordShowsNoAudio)
{
    const UiSnapshot s;
    // Every peak reading defaults to the -120 floor, and integrated loudness and correlation
    // default to 0.
    EXPECT_EQ (s.sampleRate, 44100.0);
    EXPECT_EQ (s.bpm, 120.0);
    EXPECT_EQ (s.metering.truePeakLeftDbtp, -120.0f);
    EXPECT_EQ (s.metering.truePeakRightDbtp, -120.0f);
    EXPECT_EQ (s.metering.samplePeakDbfs, -120.0f);
    EXPECT_EQ (s.metering.samplePeakLeftDbfs, -120.0f);
    EXPECT_EQ (s.metering.samplePeakRightDbfs, -120.0f);
    EXPECT_EQ (s.metering.lufsIntegrated, 0.0f);
    EXPECT_EQ (s.metering.correlation, 0.0f);
    EXPECT_FALSE (s.metering.truePeakOver);
    EXPECT_FALSE (s.isPlaying);
    EXPECT_FALSE (s.hasHostTransport);
}

TEST (UiSnapshotRing, CountersTrackWaitingRecordsInOrder)
{
    UiSnapshotRing ring;
    UiSnapshot out;
    EXPECT_FALSE (ring.pop (out));

    for (int i = 1; i <= 5; ++i)
        ring.push (tagged (i));

    EXPECT_EQ (ring.getWriteCounter(), 5u);
    EXPECT_EQ (ring.getReadCounter(), 0u);
    // The waiting count is the difference between the write counter and the read counter.
    EXPECT_EQ (ring.getNumWaiting(), 5u);

    for (int i = 1; i <= 5; ++i)
    {
        ASSERT_TRUE (ring.pop (out));
        EXPECT_EQ (out.frameIndex, i);
    }

    EXPECT_FALSE (ring.pop (out));
    EXPECT_EQ (ring.getReadCounter(), 5u);
    EXPECT_EQ (ring.getNumWaiting(), 0u);
}

TEST (UiSnapshotRing, WriterOverwritesAndReaderSkipsLappedSlots)
{
    UiSnapshotRing ring;
    // Three full laps plus 17, so the writer ends mid-lap and far ahead of the reader.
    const int total = 3 * (int) UiSnapshotRing::size + 17;

    for (int i = 0; i < total; ++i)
        ring.push (tagged (i));

    EXPECT_EQ (ring.getWriteCounter(), (std::uint32_t) total);

    // The reader resumes at the oldest record that cannot be under rewrite,
    // then reads every later one in order.
    UiSnapshot out;
    ASSERT_TRUE (ring.pop (out));
    // The first pop lands at total - (size - 1), so only the newest size - 1 records are readable.
    EXPECT_EQ (out.frameIndex, total - (int) (UiSnapshotRing::size - 1));

    std::int64_t last = out.frameIndex;
    int read = 1;

    while (ring.pop (out))
    {
        EXPECT_EQ (out.frameIndex, last + 1);
        last = out.frameIndex;
        ++read;
    }

    // That gives size - 1 pops in all, ending at the last push.
    EXPECT_EQ (read, (int) UiSnapshotRing::size - 1);
    EXPECT_EQ (last, total - 1);
}

TEST (UiSnapshotRing, PushAndPopDoNotAllocate)
{
    UiSnapshotRing ring;
    UiSnapshot out;
    const vantor::test::AllocationGuard guard;

    for (int i = 0; i < 5000; ++i)
    {
        ring.push (tagged (i));
        ring.pop (out);
    }

    EXPECT_EQ (guard.getCount(), 0u);
}

namespace
{
// Every field a reader could mix up carries the push's number, so a record
// assembled from two pushes is visible at once.
UiSnapshot stamped (std::int64_t n)
{
    UiSnapshot s;
    s.frameIndex = n;
    s.samplePosition = n;
    s.sampleCounter = n;
    s.blockSize = n;
    s.timeSeconds = (double) n;
    // Each value is taken mod 100000 so it stays exact in a float's 24-bit mantissa.
    s.metering.lufsMomentary = (float) (n % 100000);
    s.metering.lufsIntegrated = (float) (n % 100000);
    s.metering.transientsPerBeat = (float) (n % 100000);
    return s;
}

bool isWhole (const UiSnapshot& s)
{
    const auto n = s.frameIndex;
    const auto f = (float) (n % 100000);
    return s.samplePosition == n && s.sampleCounter == n && s.blockSize == n && s.timeSeconds == (double) n
           && s.metering.lufsMomentary == f && s.metering.lufsIntegrated == f && s.metering.transientsPerBeat == f;
}

struct RingStress
{
    // Counts pops, torn records, and pops whose frameIndex did not increase.
    std::int64_t pops = 0, torn = 0, outOfOrder = 0;
};

// A writer in a tight loop laps a reader that optionally pauses between pops,
// as a message thread that stalls behind a slow paint does.
RingStress stressRing (int readerPauseMicroseconds, int millis)
{
    UiSnapshotRing ring;
    std::atomic<bool> stop { false };

    std::thread writer ([&]
    {
        for (std::int64_t n = 0; ! stop.load (std::memory_order_relaxed); ++n)
            ring.push (stamped (n));
    });

    RingStress result;
    std::int64_t last = -1;
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) millis;

    while (juce::Time::getMillisecondCounter() < end)
    {
        UiSnapshot out;

        if (! ring.pop (out))
            continue;

        ++result.pops;
        result.torn += isWhole (out) ? 0 : 1;
        // Using <= catches repeats as well as reversals, while gaps left by lapping are allowed.
        result.outOfOrder += out.frameIndex <= last ? 1 : 0;
        last = out.frameIndex;

        // The pause lets the writer lap the reader, much as a stalled message thread would be
        // lapped.
        if (readerPauseMicroseconds > 0)
            std::this_thread::sleep_for (std::chrono::microseconds (readerPauseMicroseconds));
    }

    stop = true;
    writer.join();
    return result;
}
} // namespace

TEST (UiSnapshotRing, LappedReaderGetsOnlyWholeRecordsInOrder)
{
    // With a pause of 0 the reader stays close behind; with 50 µs the writer laps it repeatedly.
    for (const int pause : { 0, 50 })
    {
        const auto r = stressRing (pause, 400);
        SCOPED_TRACE (pause);
        EXPECT_GT (r.pops, 100);
        EXPECT_EQ (r.torn, 0) << "of " << r.pops << " pops";
        EXPECT_EQ (r.outOfOrder, 0);
    }
}
