#pragma once

#include <atomic>
#include <cstdint>

namespace orvale
{

/** Diagnostic counters of the audio callback: how long callbacks take against
    their real-time budget, refused analysis blocks, the UI backlog. Changed
    only with atomic operations; nothing displays them. */
struct RealtimeMonitoring
{
    std::atomic<std::uint64_t> callbacks { 0 };
    std::atomic<std::uint64_t> nearOverruns { 0 };
    std::atomic<std::uint64_t> overruns { 0 };
    std::atomic<std::uint64_t> analysisQueueOverflows { 0 };
    std::atomic<std::uint64_t> longestCallbackNs { 0 };
    std::atomic<std::uint64_t> totalCallbackNs { 0 };
    std::atomic<std::uint64_t> largestBudgetNs { 0 };
    std::atomic<std::uint32_t> largestUiBacklog { 0 };

    /** Audio thread: records one callback that began at startTicks
        (juce::Time high-resolution ticks). */
    void recordCallbackFromStart (std::int64_t startTicks, int numSamples, double sampleRate, unsigned int backlog) noexcept;

    static_assert (std::atomic<std::uint64_t>::is_always_lock_free);
};

} // namespace orvale
