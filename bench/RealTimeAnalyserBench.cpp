// CPU time of the "RealTimeAnalyser" worker thread per second of stereo
// audio pushed in real time, as a share of one core.

#include "BenchSupport.h"
#include "metering/RealTimeAnalyser.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace
{
using vantor::bench::threadCpuSeconds;

double workerCoreShare (double rate, double seconds)
{
    constexpr int blockSize = 512;
    orvale::RealTimeAnalyser analyser;
    analyser.prepare (rate, blockSize, 2);
    // The 50 ms pause lets the worker start before its CPU clock is first read.
    juce::Thread::sleep (50);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::Random rng (1);
    const double blockMs = 1000.0 * blockSize / rate;
    const auto blocks = (int) (seconds * rate / blockSize);

    // The worker's CPU time is read by thread id, so it excludes this thread's own pacing and
    // noise generation.
    const double before = threadCpuSeconds (analyser.getWorkerThreadId());
    const double start = juce::Time::getMillisecondCounterHiRes();

    for (int k = 0; k < blocks; ++k)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (c, i, 0.2f * (rng.nextFloat() * 2.0f - 1.0f));

        analyser.pushAudio (block.getArrayOfReadPointers(), 2, blockSize, 120.0);

        // Deadlines count from the start, so sleeping past one does not shift the rest.
        const double due = start + (k + 1) * blockMs;
        while (juce::Time::getMillisecondCounterHiRes() < due)
            juce::Thread::sleep (1);
    }

    // Another 100 ms lets the worker finish queued audio; the wall time includes that pause.
    juce::Thread::sleep (100);
    const double used = threadCpuSeconds (analyser.getWorkerThreadId()) - before;
    const double wall = (juce::Time::getMillisecondCounterHiRes() - start) * 1.0e-3;
    analyser.shutdown();
    // At 48 kHz, 8 s are 750 blocks; 0.08 s of worker time over about 8.1 s of wall time gives
    // roughly 0.01 of one core.
    return used / wall;
}

const bool registered = []
{
    using vantor::bench::measurements;
    measurements().push_back ({ "RealTimeAnalyser worker, 48 kHz stereo in real time", [] { return workerCoreShare (48000.0, 8.0); }, 0.015, "of one core" });
    measurements().push_back ({ "RealTimeAnalyser worker, 192 kHz stereo in real time", [] { return workerCoreShare (192000.0, 8.0); }, 1.0, "of one core" });
    return true;
}();
} // namespace
