#pragma once

#include <chrono>
#include <cmath>
#include <pthread.h>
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

/** CPU seconds a running thread has used; NaN when it cannot be read, so a
    lookup slip cannot pass as zero. */
inline double threadCpuSeconds (void* threadId)
{
    clockid_t clock {};
    timespec t {};

    if (threadId == nullptr || pthread_getcpuclockid ((pthread_t) threadId, &clock) != 0 || clock_gettime (clock, &t) != 0)
        return std::nan ("");

    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

/** A figure printed after the benchmarks, measured in the same run: a ratio
    of CPU times on the same data, or a share of one core. */
struct Measurement
{
    const char* name;
    std::function<double()> measure;
    double goal; // met when the figure is at most this
    const char* unit;
};

std::vector<Measurement>& measurements();

/** The memory figure's own run (the program started with
    --vantor-memory-child): measures, prints and returns the exit code. */
int runMemoryChild();

} // namespace vantor::bench
