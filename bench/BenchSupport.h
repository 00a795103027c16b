#pragma once

#include <chrono>
#include <ctime>
#include <functional>
#include <vector>

namespace vantor::bench
{

/** CPU seconds of this thread spent in fn. */
inline double threadCpuSeconds (const std::function<void()>& fn)
{
    timespec a {}, b {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &a);
    fn();
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &b);
    return (double) (b.tv_sec - a.tv_sec) + (double) (b.tv_nsec - a.tv_nsec) * 1e-9;
}

/** A comparison printed after the benchmarks: how one workload's CPU time
    relates to another's on the same data, measured in the same run. */
struct Comparison
{
    const char* name;
    std::function<double()> measure; // returns "ours / reference"
    double goal;                     // pass when at most this
};

std::vector<Comparison>& comparisons();

} // namespace vantor::bench
