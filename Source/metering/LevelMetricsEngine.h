#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace orvale
{

/** Frame-based level metrics (RMS, peak, RMS in dB, crest) over a sliding
    window of a mono mix, with a bounded history. pushBlock and
    processNextFrame belong to one thread; the history may be copied from any
    thread. */
class LevelMetricsEngine
{
public:
    struct Parameters
    {
        float sampleRate = 44100.0f;
        float windowSeconds = 0.4f;
        float historySeconds = 30.0f;
        float framesPerSecond = 20.0f;
    };

    struct Metrics
    {
        float reserved = 0.0f;
        float rms = 0.0f;
        float peak = 0.0f;
        float rmsDb = 0.0f;
        float crest = 0.0f;
    };

    LevelMetricsEngine();

    /** Sizes the ring for the window, the block size and one hop. Allocates. */
    void prepare (double sampleRate, int blockSize, int numChannels, const Parameters& parameters);

    /** Forgets all audio, the latest metrics and the history. Only while no
        frame is being fed or processed (preparation, shutdown). */
    void reset();

    /** Any thread, wait-free and lock-free: asks for a reset. The feeding
        thread carries it out before its next block or frame, and a history
        copied in between already reads as empty. The audio thread and the
        message thread both ask for resets; neither may touch the ring or take
        the history lock itself. */
    void requestReset() noexcept { resetRequests.fetch_add (1, std::memory_order_release); }

    /** Appends the block's mono mix (the average of the used channels). */
    void pushBlock (const juce::AudioBuffer<float>& buffer) noexcept;

    /** Computes one frame once a hop of new samples has arrived. */
    bool processNextFrame();

    Metrics getLatestMetrics() const noexcept { return latest; }
    juce::Array<Metrics> getHistorySnapshot() const;

    int getWindowSamples() const noexcept { return windowSamples; }
    int getHopSamples() const noexcept { return hopSamples; }
    int getRingSize() const noexcept { return ringSize; }
    int getMaxHistory() const noexcept;

private:
    Parameters params;
    int windowSamples = 0, hopSamples = 0, channels = 0;
    std::vector<float> ring;
    int ringSize = 0, writeIndex = 0, fill = 0;
    float samplesSinceFrame = 0.0f;
    Metrics latest;
    juce::Array<Metrics> history;
    juce::CriticalSection historyLock;
    std::atomic<std::uint32_t> resetRequests { 0 };
    std::atomic<std::uint32_t> resetsDone { 0 };

    bool resetPending() const noexcept
    {
        return resetRequests.load (std::memory_order_acquire) != resetsDone.load (std::memory_order_relaxed);
    }
    void applyPendingReset();
};

} // namespace orvale
