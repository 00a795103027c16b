#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using vantor::test::AllocationGuard;

TEST (AllocationGuard, SeesAVectorGrowing)
{
    std::vector<int> v;
    const AllocationGuard guard;
    v.push_back (1);
    EXPECT_GE (guard.getCount(), 1u);
}

TEST (AllocationGuard, IgnoresOtherThreads)
{
    const AllocationGuard guard;
    std::thread t ([] { std::vector<int> v (100, 1); (void) v; });
    const auto countAfterSpawn = guard.getCount();
    t.join();
    // Spawning the thread allocates on this thread; the worker's vector must not add to it.
    EXPECT_EQ (guard.getCount(), countAfterSpawn);
}
