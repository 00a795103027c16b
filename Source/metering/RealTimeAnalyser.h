#pragma once

#include "AudioAnalysisFifo.h"
#include "LevelAnalyser.h"
#include "core/AnalysisSnapshot.h"
#include "core/VantorDiagnostics.h"
#include "spectral/SimpleSpectrumAnalyser.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

namespace orvale
{

/** Moves level and loudness analysis off the audio thread. The audio thread
    pushes every block; the "RealTimeAnalyser" thread wakes when its next pass
    is due and, at most once per 16 ms, analyses everything queued since its
    previous pass in chunks of up to 2048 frames, then publishes the readouts in its
    AnalysisSnapshot. Resets requested from any thread are carried out by the
    worker while no push is in flight. */
class RealTimeAnalyser : private juce::Thread
{
public:
    enum PushResult : std::uint8_t
    {
        queued = 0,
        skipped = 1,
        refused = 2
    };

    static constexpr int maxFramesPerChunk = 2048;
    static constexpr double passIntervalMs = 16.0;
    /** Between passes while the input is settled digital silence or absent. */
    static constexpr double idlePassIntervalMs = 100.0;
    static constexpr int stopTimeoutMs = 1000;

    RealTimeAnalyser();
    ~RealTimeAnalyser() override;

    /** Message thread. Stops any running worker, sizes everything for the new
        format, resets the snapshot and starts the worker. */
    void prepare (double sampleRate, int blockSize, int numChannels);

    /** Audio thread only. Wait-free and allocation-free. */
    PushResult pushAudio (const float* const* channels, int numChannels, int numSamples, double bpm) noexcept;

    /** Any thread: asks the worker to start every measurement again. */
    void requestReset() noexcept;

    /** Not the audio thread: a reset asked for by the user is carried out
        now rather than at the worker's next pass (up to 100 ms in silence). */
    void requestResetNow() noexcept;

    /** Any thread: a reset was asked for and the worker has not finished
        it, so the readouts still show what came before. */
    bool isResetPending() const noexcept { return resetRequests.load (std::memory_order_acquire) != resetsCompleted.load (std::memory_order_acquire); }

    /** Worker thread (or a caller while the worker is stopped): carries out a
        pending reset; true when it did. */
    bool processPendingReset();

    /** The reset itself, without the handshake. */
    void performReset();

    /** One analysis pass over what the FIFO holds (worker thread). */
    void processAnalysis();

    bool processSpectrumPath (const juce::AudioBuffer<float>& buffer, bool publish, bool store);
    bool processMetricsPath (const juce::AudioBuffer<float>& buffer, double bpm, MeterFrame& frame);

    /** A pass on a caller's buffer instead of the FIFO (caller's thread, while
        the worker is not running). */
    bool analyseBlockDirect (const juce::AudioBuffer<float>& buffer, double sampleRate, double bpm,
                             bool doSpectrum, bool doMetrics);

    /** Stops the worker (at most 1000 ms) and waits, as long again at most, for
        pushes already in flight. Later pushes are skipped until the next
        preparation. */
    void shutdown();

    const AnalysisSnapshot& getSnapshot() const noexcept { return snapshot; }
    std::uint64_t getOverflowCount() const noexcept { return overflowCount.load(); }
    /** Resets asked for since the last preparation (diagnostics). */
    int getResetRequestCount() const noexcept { return resetRequests.load(); }
    bool isWorkerRunning() const noexcept { return isThreadRunning(); }
    /** Pushes between their checks and their last write (diagnostics). */
    int getPushesInFlight() const noexcept { return inFlightPushes.load (std::memory_order_seq_cst); }
    double getTempo() const noexcept { return tempo.load (std::memory_order_relaxed); }
    const LevelAnalyser& getLevelAnalyser() const noexcept { return levelAnalyser; }
    int getLifetimeId() const noexcept { return lifetime.getId(); }

    /** The worker's thread, for diagnostics and CPU accounting; null when it
        is not running. */
    juce::Thread::ThreadID getWorkerThreadId() const noexcept { return getThreadId(); }

private:
    void run() override;
    int millisecondsUntilNextPass() const;
    void stopWorkerAndPushes();
    bool passIntervalElapsed();
    void analyseChunk();
    void reportNothingToAnalyse();

    AudioAnalysisFifo fifo;
    LevelAnalyser levelAnalyser;
    SimpleSpectrumAnalyser spectrum;
    AnalysisSnapshot snapshot;
    juce::AudioBuffer<float> workBuffer;
    std::vector<float> monoScratch, magnitudeScratch;

    std::atomic<double> tempo { 120.0 };
    double sampleRate = 48000.0;
    std::atomic<bool> stopFlag { false };
    std::atomic<std::uint64_t> overflowCount { 0 };
    std::atomic<int> resetRequests { 0 };
    int resetsDone = 0;
    std::atomic<int> resetsCompleted { 0 };
    std::atomic<bool> pauseFlag { false };
    std::atomic<int> inFlightPushes { 0 };
    diagnostics::LifetimeTracker lifetime { "RealTimeAnalyser" };
    diagnostics::ScopedActor actor;
    double lastPassMs = 0.0;
    bool reportedEmpty = false;
    bool idle = false;

    JUCE_DECLARE_NON_COPYABLE (RealTimeAnalyser)
};

} // namespace orvale
