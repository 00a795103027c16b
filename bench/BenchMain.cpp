#include <cstdlib>
#include <cstring>
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

namespace vantor::bench
{
std::vector<Measurement>& measurements()
{
    static std::vector<Measurement> list;
    return list;
}
} // namespace vantor::bench

// Xlib's own, declared here: its header's macros clash with JUCE's names.
extern "C"
{
struct _XDisplay;
using XErrorHandlerFunction = int (*) (_XDisplay*, void*);
XErrorHandlerFunction XSetErrorHandler (XErrorHandlerFunction);
}

int main (int argc, char** argv)
{
    // The paint measurements open components under Xvfb, which refuses some
    // requests a desktop takes; Xlib's default handler would end the run
    // before the later measurements (memory among them) are taken.
    XSetErrorHandler ([] (_XDisplay*, void*) { return 0; });

    for (int i = 1; i < argc; ++i)
        if (std::strcmp (argv[i], "--vantor-memory-child") == 0)
            return vantor::bench::runMemoryChild();

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::puts ("\nMeasurements (this run):");

    // VANTOR_MEASURE=text runs only the measurements whose name contains it.
    const char* only = std::getenv ("VANTOR_MEASURE");

    for (const auto& m : vantor::bench::measurements())
    {
        if (only != nullptr && std::strstr (m.name, only) == nullptr)
            continue;

        const double value = m.measure();
        std::printf ("  %-66s %8.4f %-14s (goal <= %g) %s\n", m.name, value, m.unit, m.goal,
                     std::isfinite (value) && value <= m.goal ? "met" : "MISSED");
    }

    return 0;
}
