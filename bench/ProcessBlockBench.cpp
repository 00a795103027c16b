// processBlock's own cost per block as a share of the block's real-time
// duration, with every worker running, blocks paced like a host's.

#include "BenchSupport.h"
#include "PluginProcessor.h"

#include <time.h>

namespace
{
double threadNow()
{
    // CLOCK_THREAD_CPUTIME_ID counts only the calling thread, so time the processor's own worker
    // threads spend stays out of the result.
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

double processBlockShare (double rate, int blockSize, double seconds)
{
    OrvaleAudioProcessor p;
    // Two inputs and two outputs are declared before prepareToPlay, so the processor prepares for
    // stereo.
    p.setPlayConfigDetails (2, 2, rate, blockSize);
    p.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::Random rng (3);
    juce::MidiBuffer midi;
    const auto blocks = (int) (seconds * rate / blockSize);
    const double blockMs = 1000.0 * blockSize / rate;
    const double start = juce::Time::getMillisecondCounterHiRes();
    double busy = 0.0;

    for (int k = 0; k < blocks; ++k)
    {
        // Refilled every block, because processBlock works on the buffer in place.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (c, i, 0.2f * (rng.nextFloat() * 2.0f - 1.0f));

        const double before = threadNow();
        p.processBlock (block, midi);
        busy += threadNow() - before;

        // Deadlines count from the start rather than from the last block, so one late block does
        // not push back all later ones. Sleeping only while more than 1.5 ms remain avoids
        // oversleeping; the last stretch yields instead.
        const double due = start + (k + 1) * blockMs;
        while (juce::Time::getMillisecondCounterHiRes() < due)
            if (due - juce::Time::getMillisecondCounterHiRes() > 1.5)
                juce::Thread::sleep (1);
            else
                juce::Thread::yield();
    }

    // Busy time over the audio's duration. At 48 kHz and 512 frames, 375 blocks of 10.67 ms make 4
    // s, and 12 ms busy gives 0.003.
    return busy / (blocks * blockMs * 1.0e-3);
}

const bool registered = []
{
    using vantor::bench::measurements;
    measurements().push_back ({ "processBlock per block / block duration, 48 kHz, 512 frames", [] { return processBlockShare (48000.0, 512, 4.0); }, 0.003, "of real time" });
    // At 64 frames a block lasts 0.33 ms, so its wait never sleeps and only yields.
    measurements().push_back ({ "processBlock per block / block duration, 192 kHz, 64 frames", [] { return processBlockShare (192000.0, 64, 2.0); }, 0.05, "of real time" });
    return true;
}();
} // namespace
