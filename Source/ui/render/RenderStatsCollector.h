#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace orvale::render
{

/** Frame timings of the last frames and the last frame's counts. */
struct RenderStats
{
    double avgFrameMs = 0.0, worstFrameMs = 0.0, p95FrameMs = 0.0, p99FrameMs = 0.0;
    std::uint32_t drawCalls = 0, cacheHits = 0, cacheMisses = 0;
    bool gpu = false;
};

/** The newest 240 frame times and the last frame's counts. Any thread; every
    operation holds the mutex. */
class RenderStatsCollector
{
public:
    static constexpr std::size_t capacity = 240;

    void beginFrame();
    void endFrame (std::uint32_t drawCalls, std::uint32_t cacheHits, std::uint32_t cacheMisses, bool gpu);
    RenderStats getStats() const;
    std::size_t getCount() const;

    /** Linear interpolation between the closest ranks of the first n samples. */
    static double percentile (const std::array<double, capacity>& samples, std::size_t n, double percent);

private:
    mutable std::mutex mutex;
    std::array<double, capacity> samples {};
    std::size_t count = 0, writeIndex = 0;
    double frameStartMs = 0.0;
    bool frameOpen = false;
    std::uint32_t lastDraws = 0, lastHits = 0, lastMisses = 0;
    bool lastGpu = false;
};

} // namespace orvale::render
