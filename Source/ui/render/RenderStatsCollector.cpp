/*
 * Records how long each frame took between beginFrame and endFrame in a ring of the newest 240
 * times, along with the last frame's counts. getStats summarises the ring with mean, worst and
 * interpolated percentiles. Every call locks the mutex, so frames and readers may run on different
 * threads.
 */
#include "ui/render/RenderStatsCollector.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvale::render
{

void RenderStatsCollector::beginFrame()
{
    const std::lock_guard<std::mutex> guard (mutex);
    frameStartMs = juce::Time::getMillisecondCounterHiRes();
    frameOpen = true;
}

void RenderStatsCollector::endFrame (std::uint32_t draws, std::uint32_t hits, std::uint32_t misses, bool gpu)
{
    const std::lock_guard<std::mutex> guard (mutex);

    // An endFrame without a matching beginFrame records nothing, and neither does a second
    // endFrame.
    if (! frameOpen)
        return;

    // Elapsed time is clamped at zero. writeIndex wraps at 240 and count stops at 240, so the
    // newest sample overwrites the oldest.
    samples[writeIndex] = std::max (0.0, juce::Time::getMillisecondCounterHiRes() - frameStartMs);
    writeIndex = (writeIndex + 1) % capacity;
    count = std::min (count + 1, capacity);
    frameOpen = false;
    lastDraws = draws;
    lastHits = hits;
    lastMisses = misses;
    lastGpu = gpu;
}

std::size_t RenderStatsCollector::getCount() const
{
    const std::lock_guard<std::mutex> guard (mutex);
    return count;
}

RenderStats RenderStatsCollector::getStats() const
{
    const std::lock_guard<std::mutex> guard (mutex);
    RenderStats s;

    // With no samples, all timings stay 0. The counts are still the last frame's.
    if (count > 0)
    {
        double sum = 0.0, worst = 0.0;

        // The first count slots are exactly the written samples before the ring fills, and all 240
        // after, so slot order does not matter.
        for (std::size_t i = 0; i < count; ++i)
        {
            sum += samples[i];
            worst = std::max (worst, samples[i]);
        }

        s.avgFrameMs = sum / (double) count;
        s.worstFrameMs = worst;
        s.p95FrameMs = percentile (samples, count, 95.0);
        s.p99FrameMs = percentile (samples, count, 99.0);
    }

    s.drawCalls = lastDraws;
    s.cacheHits = lastHits;
    s.cacheMisses = lastMisses;
    s.gpu = lastGpu;
    return s;
}

double RenderStatsCollector::percentile (const std::array<double, capacity>& samples, std::size_t n, double percent)
{
    if (n == 0)
        return 0.0;

    n = std::min (n, capacity);
    // Percentiles sort a copy, which leaves the ring's order intact for later writes.
    std::vector<double> v (samples.begin(), samples.begin() + (std::ptrdiff_t) n);
    std::sort (v.begin(), v.end());
    // The rank is percent of n − 1. For 240 samples at 95, the rank is 227.05, giving v[227] +
    // 0.05 × (v[228] − v[227]). One sample gives rank 0, which is that sample.
    const double rank = std::clamp (percent / 100.0 * (double) (n - 1), 0.0, (double) (n - 1));
    const auto lo = (std::size_t) std::floor (rank), hi = (std::size_t) std::ceil (rank);
    return lo == hi ? v[lo] : v[lo] + (v[hi] - v[lo]) * (rank - (double) lo);
}

} // namespace orvale::render
