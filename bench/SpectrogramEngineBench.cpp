// CPU time of the "SpectrogramEngine" thread per second of 48 kHz audio
// pushed in real time, as a share of one core, in Standard and HQ, and in
// silence.

#include "BenchSupport.h"
#include "spectral/SpectrogramEngine.h"

namespace
{
double engineCoreShare (orvale::SpectrogramQuality quality, double seconds, float level = 0.2f)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    orvale::SpectrogramColumnBuffer columns (512, 1024);
    orvale::SpectrogramEngine engine (columns, 1024, orvale::SpectrogramEngine::makeParameters (orvale::SpectrogramEngine::quality1));
    engine.setSampleRate (rate);
    engine.setQuality (quality);
    engine.start();
    engine.setActive (true);
    juce::Thread::sleep (50);

    std::vector<float> block (blockSize);
    std::vector<float> drained (1024);
    juce::Random rng (5);
    const double blockMs = 1000.0 * blockSize / rate;
    const auto blocks = (int) (seconds * rate / blockSize);
    const double before = vantor::bench::threadCpuSeconds (engine.getWorkerThreadId());
    const double start = juce::Time::getMillisecondCounterHiRes();

    for (int k = 0; k < blocks; ++k)
    {
        for (auto& s : block)
            s = level * (rng.nextFloat() * 2.0f - 1.0f);

        engine.pushSamples (block.data(), blockSize);
        columns.popLatest (drained.data(), 1024); // the view's side, so no column is dropped

        const double due = start + (k + 1) * blockMs;
        while (juce::Time::getMillisecondCounterHiRes() < due)
            juce::Thread::sleep (1);
    }

    const double used = vantor::bench::threadCpuSeconds (engine.getWorkerThreadId()) - before;
    const double wall = (juce::Time::getMillisecondCounterHiRes() - start) * 1.0e-3;
    return used / wall;
}

const bool registered = []
{
    using vantor::bench::measurements;
    measurements().push_back ({ "SpectrogramEngine thread, 48 kHz, Standard", [] { return engineCoreShare (orvale::SpectrogramQuality::Standard, 6.0); }, 0.03, "of one core" });
    measurements().push_back ({ "SpectrogramEngine thread, 48 kHz, HQ", [] { return engineCoreShare (orvale::SpectrogramQuality::HQ, 6.0); }, 0.03, "of one core" });
    // A stopped transport: the host keeps sending blocks of zeros.
    measurements().push_back ({ "SpectrogramEngine thread, 48 kHz, Standard, silence", [] { return engineCoreShare (orvale::SpectrogramQuality::Standard, 6.0, 0.0f); },
                                0.001, "of one core" });
    return true;
}();
} // namespace
