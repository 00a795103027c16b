#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace vantor::bench
{
std::vector<Comparison>& comparisons()
{
    static std::vector<Comparison> list;
    return list;
}
} // namespace vantor::bench

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::puts ("\nComparisons (CPU time of ours / reference, same data, this run):");
    int failed = 0;

    for (const auto& c : vantor::bench::comparisons())
    {
        const double ratio = c.measure();
        const bool ok = ratio <= c.goal;
        failed += ok ? 0 : 1;
        std::printf ("  %-60s %.3f (goal <= %.2f) %s\n", c.name, ratio, c.goal, ok ? "met" : "MISSED");
    }

    return 0;
}
