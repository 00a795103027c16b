// The true-peak interpolator alone: ten seconds of stereo noise at 48 kHz in
// blocks of 512 frames, as the level analyser hands it over.

#include "BenchSupport.h"

#include "metering/TruePeakInterpolator.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int seconds = 10, block = 512;

const std::vector<float>& stereoNoise()
{
    static const std::vector<float> x = []
    {
        std::vector<float> v ((size_t) (rate * seconds) * 2);
        juce::Random rng (11);

        for (auto& s : v)
            s = (rng.nextFloat() * 2.0f - 1.0f) * 0.7f;

        return v;
    }();

    return x;
}

float runInterpolator()
{
    const auto& x = stereoNoise();
    orvale::TruePeakInterpolator tp;
    tp.prepare (2, block);
    float peak = 0.0f;
    const size_t frames = x.size() / 2;

    for (size_t start = 0; start < frames; start += block)
    {
        tp.process (x.data() + start * 2, (unsigned long) std::min<size_t> (block, frames - start));
        peak = std::max ({ peak, tp.getBlockPeak (0), tp.getBlockPeak (1) });
    }

    return peak;
}

void TruePeakInterpolatorStereo48k (benchmark::State& state)
{
    stereoNoise();

    for (auto _ : state)
        benchmark::DoNotOptimize (runInterpolator());

    state.counters["xRealTime"] = benchmark::Counter ((double) seconds, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK (TruePeakInterpolatorStereo48k)->Unit (benchmark::kMillisecond)->MeasureProcessCPUTime();

const bool registered = []
{
    // The 48-tap interpolator of BS.1770-4 Annex 2 took 0.018 % of a core
    // here (best of five); the flatter filter with its refinement may take
    // at most twice that.
    vantor::bench::measurements().push_back ({ "TruePeakInterpolator, stereo 48 kHz: share of a core",
                                               []
                                               {
                                                   stereoNoise();
                                                   double best = 1e9;

                                                   for (int i = 0; i < 5; ++i)
                                                       best = std::min (best, vantor::bench::threadCpuSeconds ([] { benchmark::DoNotOptimize (runInterpolator()); }));

                                                   return 100.0 * best / seconds;
                                               },
                                               0.036, "% of a core" });
    return true;
}();
} // namespace
