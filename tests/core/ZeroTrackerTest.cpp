#include "core/ZeroTracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using orvale::ZeroTracker;

namespace
{
/** A circular store written value by value, once in full and once leaving out
    the writes the tracker calls unneeded: the two must never differ. */
struct Stores
{
    explicit Stores (int capacity) : full ((size_t) capacity, 0.0f), skipping ((size_t) capacity, 0.0f), tracker ((std::uint64_t) capacity) {}

    void write (const std::vector<float>& values)
    {
        bool zeros = ZeroTracker::allZero (values.data(), (int) values.size());
        const bool copy = tracker.needsWrite (zeros, values.size());
        skipped += copy ? 0 : 1;

        for (float v : values)
        {
            full[position % full.size()] = v;

            if (copy)
                skipping[position % skipping.size()] = v;

            ++position;
        }
    }

    void restart (bool zeroFill)
    {
        if (zeroFill)
            for (auto* store : { &full, &skipping })
                std::fill (store->begin(), store->end(), 0.0f);

        position = 0;
        tracker.restart (zeroFill);
    }

    std::vector<float> full, skipping;
    ZeroTracker tracker;
    std::size_t position = 0;
    int skipped = 0;
};
} // namespace

TEST (ZeroTracker, SkippedWritesLeaveTheStoreAsFullWritesDo)
{
    for (int capacity : { 1, 7, 64, 300 })
    {
        std::mt19937 random ((unsigned) capacity);
        Stores stores (capacity);

        for (int step = 0; step < 4000; ++step)
        {
            const auto kind = random() % 16;

            if (kind == 0)
            {
                stores.restart (random() % 2 == 0);
                continue;
            }

            // Mostly silence, in blocks from one value to more than the store.
            std::vector<float> block (1 + random() % (size_t) (capacity * 5 / 2 + 1), 0.0f);

            if (kind < 5)
                block[random() % block.size()] = (float) (1 + random() % 9) * (kind == 4 ? -1.0f : 1.0f);

            stores.write (block);
            ASSERT_EQ (stores.full, stores.skipping) << "capacity " << capacity << ", step " << step;
        }

        EXPECT_GT (stores.skipped, 100) << capacity;
    }
}

TEST (ZeroTracker, ZerosAreWrittenUntilTheyHaveReplacedEverythingElse)
{
    ZeroTracker tracker (8);
    EXPECT_FALSE (tracker.needsWrite (true, 3)); // zero-filled at the start
    EXPECT_TRUE (tracker.needsWrite (false, 2));  // positions 3 and 4
    EXPECT_FALSE (tracker.needsWrite (true, 3));  // over 5, 6, 7: still zero
    EXPECT_FALSE (tracker.needsWrite (true, 3));  // over 0, 1, 2
    EXPECT_TRUE (tracker.needsWrite (true, 1));   // over 3
    EXPECT_TRUE (tracker.needsWrite (true, 1));   // over 4
    EXPECT_FALSE (tracker.needsWrite (true, 100));

    tracker.restart (true);
    EXPECT_FALSE (tracker.needsWrite (true, 8));
}

TEST (ZeroTracker, ARestartKeepingTheValuesKnowsWhereTheyAre)
{
    // A store of 8: slots 5 and 6 hold a value when the writes start again at
    // slot 0 with every value kept.
    ZeroTracker tracker (8);
    EXPECT_FALSE (tracker.needsWrite (true, 5));
    EXPECT_TRUE (tracker.needsWrite (false, 2));
    tracker.restart (false);

    EXPECT_FALSE (tracker.needsWrite (true, 5)); // over slots 0 to 4
    EXPECT_TRUE (tracker.needsWrite (true, 1));  // over 5
    EXPECT_TRUE (tracker.needsWrite (true, 1));  // over 6
    EXPECT_FALSE (tracker.needsWrite (true, 1000));

    // Dirty slots that wrap past the end (6, 7, 0) cannot be told apart from
    // the clean middle: the whole store is written once more.
    ZeroTracker wrapped (8);
    EXPECT_FALSE (wrapped.needsWrite (true, 6));
    EXPECT_TRUE (wrapped.needsWrite (false, 3)); // slots 6, 7, 0
    wrapped.restart (false);
    EXPECT_TRUE (wrapped.needsWrite (true, 3));
    EXPECT_TRUE (wrapped.needsWrite (true, 5));
    EXPECT_FALSE (wrapped.needsWrite (true, 8));
}

TEST (ZeroTracker, OnlyPositiveZeroIsZero)
{
    std::vector<float> values (100, 0.0f);
    EXPECT_TRUE (ZeroTracker::allZero (values.data(), 100));
    EXPECT_TRUE (ZeroTracker::allZero (values.data(), 0));

    for (int at : { 0, 31, 32, 63, 64, 99 })
    {
        for (float v : { -0.0f, 1.0e-40f, 1.0f })
        {
            auto copy = values;
            copy[(size_t) at] = v;
            EXPECT_FALSE (ZeroTracker::allZero (copy.data(), 100)) << at << " " << v;
        }
    }
}
