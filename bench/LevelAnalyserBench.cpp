// LevelAnalyser::analyse against libebur128 alone (all modes) on the same
// stereo 48 kHz noise in 2048-frame blocks.

#include "BenchSupport.h"
#include "metering/LevelAnalyser.h"

#include <benchmark/benchmark.h>
#include <ebur128.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 2048;
constexpr int seconds = 60;
// Sixty seconds at 48 kHz make 60 × 48000 / 2048 = 1406.25 blocks, truncated to 1406, so each pass
// reads 1406 × 2048 = 2,879,488 frames per channel.
constexpr int blocks = (int) (seconds * rate / block);

const juce::AudioBuffer<float>& noise()
{
    // Built once, on the first call, from the fixed seed 42, so every run and both sides see
    // identical samples: uniform noise scaled into ±0.25 on each of the two channels.
    static const juce::AudioBuffer<float> buffer = []
    {
        juce::AudioBuffer<float> b (2, block * blocks);
        juce::Random rng (42);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (c, i, (rng.nextFloat() * 2.0f - 1.0f) * 0.25f);

        return b;
    }();

    return buffer;
}

const std::vector<float>& interleavedNoise()
{
    // The same samples as noise(), laid out frame by frame as L, R, L, R. Frame i of channel c
    // sits at index 2i + c, which is the layout ebur128_add_frames_float reads.
    static const std::vector<float> v = []
    {
        const auto& b = noise();
        std::vector<float> out ((size_t) b.getNumSamples() * 2);

        for (int i = 0; i < b.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                out[(size_t) i * 2 + (size_t) c] = b.getSample (c, i);

        return out;
    }();

    return v;
}

void runAnalyser()
{
    // A fresh analyser per pass, so each timing includes prepare and starts from an empty state.
    orvale::LevelAnalyser analyser;
    analyser.prepare (rate, block, 2);
    const auto& src = noise();
    juce::AudioBuffer<float> view;

    for (int k = 0; k < blocks; ++k)
    {
        // Each block is a view into the shared buffer at offset k × block rather than a copy, so
        // no copying enters the timing. setDataToReferTo takes non-const channel pointers, hence
        // the casts.
        float* channels[] = { const_cast<float*> (src.getReadPointer (0, k * block)),
                              const_cast<float*> (src.getReadPointer (1, k * block)) };
        view.setDataToReferTo (channels, 2, block);
        // Passing the result through DoNotOptimize keeps the compiler from dropping the call.
        benchmark::DoNotOptimize (analyser.analyse (view, 120.0));
    }
}

/** The library doing the whole job alone: every mode, and the same readouts
    queried after every block. */
void runLibrary (bool query)
{
    // Mode mask 127 is the set the measurement names call all modes. The state is created and
    // destroyed inside each pass, like the analyser on the other side.
    auto* st = ebur128_init (2, (unsigned long) rate, 127);
    const auto& data = interleavedNoise();
    double v = 0.0;

    for (int k = 0; k < blocks; ++k)
    {
        // Block k starts at element k × block × 2 of the interleaved data, because each frame
        // holds two floats.
        ebur128_add_frames_float (st, data.data() + (size_t) k * block * 2, block);

        if (query)
        {
            // Each query overwrites v, so only the last value, the right channel's true peak,
            // reaches DoNotOptimize. Without queries, v stays 0.0.
            ebur128_loudness_momentary (st, &v);
            ebur128_loudness_shortterm (st, &v);
            ebur128_loudness_global (st, &v);
            ebur128_loudness_range (st, &v);
            ebur128_prev_true_peak (st, 0, &v);
            ebur128_prev_true_peak (st, 1, &v);
        }

        benchmark::DoNotOptimize (v);
    }

    ebur128_destroy (&st);
}

void setRealTime (benchmark::State& state)
{
    // An iteration-invariant rate is multiplied by the iteration count and divided by the measured
    // time, here process CPU time. It therefore reads as times faster than real time: a pass
    // taking 0.03 s gives 60 / 0.03 = 2000.
    state.counters["xRealTime"] = benchmark::Counter ((double) seconds, benchmark::Counter::kIsIterationInvariantRate);
}

void LevelAnalyserAnalyse (benchmark::State& state)
{
    // Touching the cached buffer first keeps its one-time generation out of the timed loop.
    noise();
    for (auto _ : state)
        runAnalyser();
    setRealTime (state);
}

void Ebur128AllModesAddOnly (benchmark::State& state)
{
    // Builds the interleaved copy, and through it the planar buffer, before timing starts.
    interleavedNoise();
    for (auto _ : state)
        runLibrary (false);
    setRealTime (state);
}

void Ebur128AllModesWithQueries (benchmark::State& state)
{
    interleavedNoise();
    for (auto _ : state)
        runLibrary (true);
    setRealTime (state);
}

BENCHMARK (LevelAnalyserAnalyse)->Unit (benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK (Ebur128AllModesAddOnly)->Unit (benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK (Ebur128AllModesWithQueries)->Unit (benchmark::kMillisecond)->MeasureProcessCPUTime();

/** The best time of each over several runs, taken in turns: on a shared
    machine the speed drifts over seconds, and turns let both sides see the
    same drift. */
double bestRatio (int runs, const std::function<void()>& ours, const std::function<void()>& reference)
{
    // Both start at 1e9, so the first run always replaces them; with zero runs the ratio is 1.0.
    double bestOurs = 1e9, bestReference = 1e9;

    for (int i = 0; i < runs; ++i)
    {
        bestOurs = std::min (bestOurs, vantor::bench::threadCpuSeconds (ours));
        bestReference = std::min (bestReference, vantor::bench::threadCpuSeconds (reference));
    }

    // Below 1 the analyser is faster: 0.12 s against 0.3 s gives 0.4, within a goal of 0.6.
    return bestOurs / bestReference;
}

// Runs during static initialisation, so both ratio measurements are in the shared list before
// main. Each entry holds a label, the function that measures, the goal and the unit.
const bool registered = []
{
    using vantor::bench::measurements;
    measurements().push_back ({ "LevelAnalyser::analyse / libebur128 all modes (add only)",
                                [] { return bestRatio (5, runAnalyser, [] { runLibrary (false); }); }, 0.6, "x CPU time" });
    measurements().push_back ({ "LevelAnalyser::analyse / libebur128 all modes, queried per block",
                                [] { return bestRatio (5, runAnalyser, [] { runLibrary (true); }); }, 0.6, "x CPU time" });
    return true;
}();
} // namespace
