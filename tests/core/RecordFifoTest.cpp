/*
 * Checks RecordFifo, a fixed-size queue of records such as EnvelopePoint and WaveColourSample. It
 * holds one less than its template size, refuses pushes when full instead of overwriting, keeps
 * order across the index wrap, and pushes without heap allocation.
 */
#include "core/EnvelopePoint.h"
#include "core/RecordFifo.h"
#include "core/WaveColourSample.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

using orvale::EnvelopePoint;
using orvale::WaveColourSample;

template <typename Fifo>
static int fillUntilRefused (Fifo& fifo)
{
    // Takes the record type from getStorage, so the same helper fills either fifo. numSamples tags
    // each push with its index.
    typename std::remove_cvref_t<decltype (*fifo.getStorage())> record {};
    int accepted = 0;

    // Tries capacity + 10 pushes, so the last attempts meet a full queue.
    for (int i = 0; i < Fifo::capacity + 10; ++i)
    {
        record.numSamples = i;

        if (fifo.push (record))
            ++accepted;
    }

    return accepted;
}

TEST (RecordFifo, LevelFifoHoldsOneLessThanItsSizeAndDropsTheNewest)
{
    orvale::RecordFifo<EnvelopePoint, 2048> fifo;
    EXPECT_EQ (fillUntilRefused (fifo), 2047);

    // The oldest records survive; the ones pushed while full were dropped.
    EnvelopePoint out;
    ASSERT_TRUE (fifo.pop (out));
    EXPECT_EQ (out.numSamples, 0);

    // One slot freed: exactly one more push is accepted.
    EXPECT_TRUE (fifo.push (EnvelopePoint { 0.5f, 0.5f, 0.5f, 0.0f, 99 }));
    EXPECT_FALSE (fifo.push (EnvelopePoint {}));
}

TEST (RecordFifo, BandFifoHoldsOneLessThanItsSize)
{
    orvale::RecordFifo<WaveColourSample, 4096> fifo;
    EXPECT_EQ (fillUntilRefused (fifo), 4095);
}

TEST (RecordFifo, RecordsComeOutInOrderAcrossTheWrap)
{
    // A size of 8 with 50 push-pop pairs wraps the indices six times.
    orvale::RecordFifo<EnvelopePoint, 8> fifo;
    EnvelopePoint out;

    for (int i = 0; i < 50; ++i)
    {
        ASSERT_TRUE (fifo.push (EnvelopePoint { (float) i, 0.0f, 0.0f, 0.0f, i }));
        ASSERT_TRUE (fifo.pop (out));
        EXPECT_EQ (out.numSamples, i);
        EXPECT_EQ (out.peakLeft, (float) i);
    }

    EXPECT_FALSE (fifo.pop (out));
}

TEST (RecordFifo, PushDoesNotAllocate)
{
    orvale::RecordFifo<WaveColourSample, 4096> fifo;
    // The guard counts heap allocations during its life. The 5000 pushes into a 4096-slot fifo
    // include refused pushes, which must not allocate either.
    const vantor::test::AllocationGuard guard;

    for (int i = 0; i < 5000; ++i)
        fifo.push (WaveColourSample {});

    EXPECT_EQ (guard.getCount(), 0u);
}
