/*
 * Tests TwoSlotExchange, which hands the most recent TransportSnapshot from a writer to a reader.
 * stamped writes the same number into every field, and isWhole checks that they still agree, so a
 * read mixing two publishes shows up. The tests cover the initial value, latest-wins publishing, a
 * 400 ms race against a flat-out writer, and allocation-free publishing.
 */
#include "core/TransportSnapshot.h"
#include "core/TwoSlotExchange.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <thread>

using orvale::TransportSnapshot;
using orvale::TwoSlotExchange;

namespace
{
TransportSnapshot stamped (std::uint64_t n)
{
    TransportSnapshot s;
    s.version = n;
    s.timeSeconds = (double) n;
    s.timeSamples = (std::int64_t) n;
    s.ppqPosition = (double) n;
    s.reservedA = (std::int64_t) n;
    s.reservedB = (std::int64_t) n;
    return s;
}

bool isWhole (const TransportSnapshot& s)
{
    const auto n = s.version;
    return s.timeSeconds == (double) n && s.timeSamples == (std::int64_t) n && s.ppqPosition == (double) n
           && s.reservedA == (std::int64_t) n && s.reservedB == (std::int64_t) n;
}
} // namespace

TEST (TwoSlotExchange, ReaderSeesTheInitialThenTheLatestRecord)
{
    // The constructor's argument is what getLatest returns before any publish.
    TwoSlotExchange<TransportSnapshot> exchange (stamped (7));
    EXPECT_EQ (exchange.getLatest().version, 7u);

    exchange.publish (stamped (8));
    // Only the last publish is visible: 8 is replaced by 9 before any read.
    exchange.publish (stamped (9));
    EXPECT_EQ (exchange.getLatest().version, 9u);
    EXPECT_TRUE (isWhole (exchange.getLatest()));
}

TEST (TwoSlotExchange, ReadsAreNeverTornWhileTheWriterPublishesFlatOut)
{
    TwoSlotExchange<TransportSnapshot> exchange (stamped (0));
    std::atomic<bool> stop { false };

    std::thread writer ([&]
    {
        // The stop flag only ends the loop and guards no data, so a relaxed load is enough.
        for (std::uint64_t n = 1; ! stop.load (std::memory_order_relaxed); ++n)
            exchange.publish (stamped (n));
    });

    std::int64_t reads = 0, torn = 0, backwards = 0;
    std::uint64_t last = 0;
    const auto end = juce::Time::getMillisecondCounter() + 400;

    while (juce::Time::getMillisecondCounter() < end)
    {
        const auto s = exchange.getLatest();
        ++reads;
        torn += isWhole (s) ? 0 : 1;
        // Each publish carries a larger number, so a smaller version than the previous read means
        // an older record came back.
        backwards += s.version < last ? 1 : 0;
        last = s.version;
    }

    stop = true;
    writer.join();

    // Guards against a reader loop too short to have raced the writer at all.
    EXPECT_GT (reads, 1000);
    EXPECT_EQ (torn, 0) << "of " << reads << " reads";
    EXPECT_EQ (backwards, 0);
}

TEST (TwoSlotExchange, PublishDoesNotAllocate)
{
    // Default-constructed here, so it starts from whatever the default record holds.
    TwoSlotExchange<TransportSnapshot> exchange;
    const vantor::test::AllocationGuard guard;

    for (std::uint64_t n = 1; n < 1000; ++n)
        exchange.publish (stamped (n));

    EXPECT_EQ (guard.getCount(), 0u);
}
