/*
 * Keeps a ring of mono samples fed by pushBlock and, each time processNextFrame finds a hop of new
 * samples, measures RMS, peak, RMS in dB and crest over the newest window and appends them to a
 * bounded history guarded by historyLock. Resets from other threads go through two counters:
 * requestReset bumps resetRequests, both feeding methods call applyPendingReset first and run
 * reset when resetsDone lags, and getHistorySnapshot returns empty while the counters differ.
 * prepare must run before feeding; until then the ring is empty and both feeding methods return
 * early.
 */
#include "LevelMetricsEngine.h"
#include "core/ChannelMix.h"

#include <cmath>

namespace orvale
{

LevelMetricsEngine::LevelMetricsEngine() = default;

void LevelMetricsEngine::prepare (double sampleRate, int blockSize, int numChannels, const Parameters& p)
{
    params = p;
    // A host rate of zero or less falls back on the parameters' rate.
    const double rate = sampleRate > 0.0 ? sampleRate : (double) p.sampleRate;
    params.sampleRate = (float) rate;
    channels = std::max (1, numChannels);

    // Window and hop in whole samples, each at least one; 0.4 s at 48000 Hz gives 19200, and 20
    // frames a second gives a hop of 2400.
    windowSamples = std::max (1, (int) std::lround (params.windowSeconds * rate));
    hopSamples = std::max (1, (int) std::lround (rate / std::max (1.0f, params.framesPerSecond)));
    // A window plus one block plus one hop, so the samples of a frame that waits behind a whole
    // block are still in the ring; with the numbers above and 512-sample blocks, 22112.
    ringSize = windowSamples + std::max (1, blockSize) + hopSamples;

    ring.assign ((size_t) ringSize, 0.0f);
    writeIndex = fill = 0;
    // Counts every request made so far as done, since everything has just been cleared here.
    resetsDone.store (resetRequests.load (std::memory_order_acquire), std::memory_order_relaxed);
    samplesSinceFrame = 0.0f;
    latest = {};

    const juce::ScopedLock sl (historyLock);
    history.clearQuick();
    // One more than the limit because processNextFrame adds before it trims, so the add does not
    // reallocate.
    history.ensureStorageAllocated (getMaxHistory() + 1);
}

void LevelMetricsEngine::applyPendingReset()
{
    const auto requested = resetRequests.load (std::memory_order_acquire);

    // Only equality is compared, so the counters wrapping around is harmless.
    if (requested == resetsDone.load (std::memory_order_relaxed))
        return;

    reset();
}

void LevelMetricsEngine::reset()
{
    // A request arriving after this load stays pending and is carried out on the next call.
    resetsDone.store (resetRequests.load (std::memory_order_acquire), std::memory_order_relaxed);
    std::fill (ring.begin(), ring.end(), 0.0f);
    latest = {};
    writeIndex = fill = 0;
    samplesSinceFrame = 0.0f;

    const juce::ScopedLock sl (historyLock);
    history.clearQuick();
}

int LevelMetricsEngine::getMaxHistory() const noexcept
{
    // For example, 30 s at 20 frames a second gives 601 frames.
    return (int) std::ceil (params.historySeconds * params.framesPerSecond) + 1;
}

void LevelMetricsEngine::pushBlock (const juce::AudioBuffer<float>& buffer) noexcept
{
    applyPendingReset();

    const int n = buffer.getNumSamples();
    const int used = std::min (channels, buffer.getNumChannels());

    if (n <= 0 || used <= 0 || ring.empty())
        return;

    // Computed once per block, so the per-sample loop needs no division.
    const float inverseCount = 1.0f / (float) used;
    const float* const* channelData = buffer.getArrayOfReadPointers();

    for (int i = 0; i < n; ++i)
    {
        ring[(size_t) writeIndex] = channelAverage (channelData, used, i, inverseCount);
        samplesSinceFrame += 1.0f;
        writeIndex = (writeIndex + 1) % ringSize;
        // Fill stops at the ring size; after that each write overwrites the oldest sample.
        fill = std::min (fill + 1, ringSize);
    }
}

bool LevelMetricsEngine::processNextFrame()
{
    applyPendingReset();

    // At most one frame per call; a backlog of several hops needs repeated calls.
    if (fill == 0 || ring.empty() || samplesSinceFrame < (float) hopSamples)
        return false;

    // Subtracting keeps the surplus: 512-sample blocks against a 2400 hop reach 2560 after five
    // blocks, and 160 carry over.
    samplesSinceFrame -= (float) hopSamples;

    // Until a full window has arrived, the frame covers what is there; the start wraps by adding
    // ringSize first.
    const int n = std::min (windowSamples, fill);
    const int start = (ringSize + writeIndex - n) % ringSize;
    double sumSquares = 0.0;
    float peak = 0.0f;

    for (int k = 0; k < n; ++k)
    {
        const float x = ring[(size_t) ((start + k) % ringSize)];
        sumSquares += (double) x * (double) x;
        peak = std::max (peak, std::abs (x));
    }

    const auto rms = (float) std::sqrt (sumSquares / n);
    // A silent window reads -100 dB with crest 0 instead of taking a log of zero; RMS 0.1 with
    // peak 0.5 gives -20 dB and crest 5.
    latest = { 0.0f, rms, peak, rms > 0.0f ? 20.0f * std::log10 (1.0e-9f + rms) : -100.0f,
               rms > 0.0f ? peak / rms : 0.0f };

    const juce::ScopedLock sl (historyLock);
    history.add (latest);

    const int limit = getMaxHistory();

    // Drops the oldest frames so at most getMaxHistory remain.
    if (history.size() > limit)
        history.removeRange (0, history.size() - limit);

    return true;
}

juce::Array<LevelMetricsEngine::Metrics> LevelMetricsEngine::getHistorySnapshot() const
{
    // Checked without the lock, so no frame from before a requested reset is handed out.
    if (resetPending())
        return {};

    const juce::ScopedLock sl (historyLock);
    return history;
}

} // namespace orvale
