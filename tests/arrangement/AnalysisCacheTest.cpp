/*
 * Checks AnalysisResult's defaults and the AnalysisCache keyed by AnalysisIdentity. It covers
 * lookup on a miss, overwrite on a repeated store, invalidate and clear, and stores and lookups
 * from four threads at once.
 */
#include "arrangement/AnalysisCache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

using orvale::AnalysisCache;
using orvale::AnalysisIdentity;
using orvale::AnalysisResult;

TEST (AnalysisResult, DefaultsMeanNotComputed)
{
    // NaN marks a reading not yet measured, so it cannot be mistaken for a measured zero.
    const AnalysisResult r;
    EXPECT_TRUE (std::isnan (r.integratedLufs));
    EXPECT_TRUE (std::isnan (r.truePeakDbtp));
    EXPECT_TRUE (std::isnan (r.unusedLevel));
    EXPECT_EQ (r.clippedSamples, 0);
    EXPECT_EQ (r.durationSeconds, 0.0);
    EXPECT_FALSE (r.completed);
    EXPECT_TRUE (r.identity.isEmpty());
}

TEST (AnalysisCache, StoreLookupOverwriteInvalidate)
{
    AnalysisCache cache;
    const AnalysisIdentity a { "pcm-a", "1.0.0", "cfg" }, b { "pcm-b", "1.0.0", "cfg" };
    EXPECT_FALSE (cache.lookup (a).has_value());

    AnalysisResult r;
    r.identity = a;
    r.integratedLufs = -14.2;
    cache.store (a, r);
    r.integratedLufs = -9.0;
    cache.store (a, r); // overwrites
    cache.store (b, r);
    // The second store of a replaced the first, so two identities give size 2 and the lookup sees
    // -9.0.
    EXPECT_EQ (cache.size(), 2u);
    ASSERT_TRUE (cache.lookup (a).has_value());
    EXPECT_EQ (cache.lookup (a)->integratedLufs, -9.0);

    EXPECT_TRUE (cache.invalidate (a));
    // invalidate returns false once there is nothing left to remove.
    EXPECT_FALSE (cache.invalidate (a));
    EXPECT_FALSE (cache.lookup (a).has_value());
    cache.clear();
    EXPECT_EQ (cache.size(), 0u);
}

TEST (AnalysisCache, SafeFromSeveralThreads)
{
    AnalysisCache cache;
    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&cache, t]
        {
            for (int i = 0; i < 500; ++i)
            {
                // Each thread prefixes its ids with its own number, so all 2000 ids differ and
                // every store must survive the concurrent calls.
                const AnalysisIdentity id { juce::String (t) + ":" + juce::String (i), "1.0.0", "cfg" };
                cache.store (id, AnalysisResult {});
                (void) cache.lookup (id);
            }
        });

    for (auto& th : threads)
        th.join();

    EXPECT_EQ (cache.size(), 2000u);
}
