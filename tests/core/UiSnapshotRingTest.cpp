#include "core/UiSnapshotRing.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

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
    const int total = 3 * (int) UiSnapshotRing::size + 17;

    for (int i = 0; i < total; ++i)
        ring.push (tagged (i));

    EXPECT_EQ (ring.getWriteCounter(), (std::uint32_t) total);

    // The reader resumes at the oldest record that cannot be under rewrite,
    // then reads every later one in order.
    UiSnapshot out;
    ASSERT_TRUE (ring.pop (out));
    EXPECT_EQ (out.frameIndex, total - (int) (UiSnapshotRing::size - 1));

    std::int64_t last = out.frameIndex;
    int read = 1;

    while (ring.pop (out))
    {
        EXPECT_EQ (out.frameIndex, last + 1);
        last = out.frameIndex;
        ++read;
    }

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
