/*
 * Times one audio callback from its start ticks to now and compares that with the callback's
 * real-time budget. The counters are raised with relaxed atomics, and maxima are kept by a
 * compare-exchange loop.
 */
#include "RealtimeMonitoring.h"

#include <juce_core/juce_core.h>

namespace orvale
{

namespace
{
template <typename T>
void storeMax (std::atomic<T>& target, T value) noexcept
{
    auto current = target.load (std::memory_order_relaxed);

    // On failure, compare_exchange_weak reloads current, so the loop ends once the stored value is
    // at least value or the store succeeds.
    while (value > current && ! target.compare_exchange_weak (current, value, std::memory_order_relaxed))
    {
    }
}
} // namespace

void RealtimeMonitoring::recordCallbackFromStart (std::int64_t start, int numSamples, double sampleRate, unsigned int backlog) noexcept
{
    const auto now = juce::Time::getHighResolutionTicks();
    const auto ticksPerSecond = juce::Time::getHighResolutionTicksPerSecond();
    // Elapsed time is in nanoseconds. It is 0 when the tick rate is not positive or start is not
    // before now.
    const auto elapsed = (ticksPerSecond > 0 && start < now)
                             ? (std::uint64_t) ((double) (now - start) * 1.0e9 / (double) ticksPerSecond)
                             : std::uint64_t { 0 };

    callbacks.fetch_add (1, std::memory_order_relaxed);
    totalCallbackNs.fetch_add (elapsed, std::memory_order_relaxed);
    storeMax (longestCallbackNs, elapsed);

    // For example, 512 samples at 48000 Hz give a budget of 10,666,666 ns.
    const auto budget = (numSamples > 0 && sampleRate > 0.0)
                            ? (std::uint64_t) ((double) numSamples * 1.0e9 / sampleRate)
                            : std::uint64_t { 0 };
    storeMax (largestBudgetNs, budget);
    storeMax (largestUiBacklog, (std::uint32_t) backlog);

    // With no budget, overruns cannot be judged, but the callback is still counted and timed.
    if (budget == 0)
        return;

    // A near overrun is a callback that used from 75 % up to 100 % of its budget.
    if (elapsed >= budget)
        overruns.fetch_add (1, std::memory_order_relaxed);
    else if (4 * elapsed >= 3 * budget)
        nearOverruns.fetch_add (1, std::memory_order_relaxed);
}

} // namespace orvale
