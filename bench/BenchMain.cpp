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

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::puts ("\nMeasurements (this run):");

    for (const auto& m : vantor::bench::measurements())
    {
        const double value = m.measure();
        std::printf ("  %-66s %8.4f %-14s (goal <= %g) %s\n", m.name, value, m.unit, m.goal,
                     std::isfinite (value) && value <= m.goal ? "met" : "MISSED");
    }

    return 0;
}
