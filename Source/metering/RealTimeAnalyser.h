#pragma once

#include "AudioAnalysisFifo.h"
#include "core/LoudnessHistory.h"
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
    worker, which drops the audio queued before the request and analyses what
    came after it as the start of the new measurement. */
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
    /** Between passes while nobody watches the readouts, unless audio
        arrives so fast that the queue would be a quarter full before then. */
    static constexpr double unwatchedPassIntervalMs = 250.0;
    static constexpr int stopTimeoutMs = 1000;

    RealTimeAnalyser();
    ~RealTimeAnalyser() override;

    /** Message thread. Stops any running worker, sizes everything for the new
        format, resets the snapshot and starts the worker. */
    void prepare (double sampleRate, int blockSize, int numChannels);

    /** Audio thread only. Wait-free and allocation-free. */
    PushResult pushAudio (const float* const* channels, int numChannels, int numSamples, double bpm) noexcept;

    /** Message thread: whether anybody shows the readouts (an open editor).
        Unwatched, the worker analyses everything as before but in fewer,
        larger passes, so the readouts may be up to 250 ms old, and it leaves
        out the spectrum, which only a view would show. Becoming watched
        wakes it at once. Watched from construction. */
    void setWatched (bool isWatched) noexcept;
    bool isWatched() const noexcept { return watched.load (std::memory_order_relaxed); }

    /** The host's thread, every block: whether it renders offline. A render
        comes many times faster than real time, so the worker keeps to its
        usual passes then, watched or not, and is woken when one starts (a
        render's thread may make that call; a real-time one never does). */
    void setNonRealtime (bool isNonRealtime) noexcept;

    /** Message thread, while the worker is stopped (before the first
        preparation): where the worker records the session's loudness
        history, a point at the end of every 100 ms step; null records
        nothing. */
    void setHistory (LoudnessHistory* store) noexcept { history = store; }

    /** Audio thread, every block: whether the host reports a transport that
        stands. While it stands, steps of digital silence are recorded as
        gaps: nothing of the programme was measured. The worker reads it
        when it closes a step, up to a pass later than the block. */
    void noteTransportStanding (bool standing) noexcept { transportStanding.store (standing, std::memory_order_relaxed); }
    /** Audio thread: the transport stopped, or jumped while playing; the
        next point of the history carries the mark. */
    void noteTransportStop() noexcept { transportStops.fetch_add (1, std::memory_order_relaxed); }
    void noteTransportJump() noexcept { transportJumps.fetch_add (1, std::memory_order_relaxed); }

    /** Any thread: asks the worker to start every measurement again. */
    void requestReset() noexcept;

    /** Not the audio thread: a reset asked for by the user is carried out
        now rather than at the worker's next pass (up to 250 ms while nobody
        watches). */
    void requestResetNow() noexcept;

    /** Any thread: a reset was asked for and the worker has not finished
        it, so the readouts still show what came before. */
    bool isResetPending() const noexcept { return resetRequests.load (std::memory_order_acquire) != resetsCompleted.load (std::memory_order_acquire); }

    /** Worker thread (or a caller while the worker is stopped): carries out a
        pending reset; true when it did. */
    bool processPendingReset();

    /** The reset itself, without the bookkeeping of requests. */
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
    double relaxedPassIntervalMs() const noexcept;
    void stopWorkerAndPushes();
    bool passIntervalElapsed();
    void analyseChunk();
    void reportNothingToAnalyse();
    /** Appends a history point for every step the level analyser closed
        since the last call (worker thread). */
    void recordHistory (const MeterFrame& frame) noexcept;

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
    std::atomic<std::uint64_t> resetMark { 0 }; // the queue's pushed values at the latest request
    int resetsDone = 0;
    std::atomic<int> resetsCompleted { 0 };
    std::atomic<bool> pauseFlag { false };
    LoudnessHistory* history = nullptr;
    std::atomic<bool> transportStanding { false };
    std::atomic<int> transportStops { 0 }, transportJumps { 0 };
    int stopsSeen = 0, jumpsSeen = 0;
    std::uint64_t stepsSeen = 0;
    bool resetSinceLastPoint = false;
    std::atomic<int> inFlightPushes { 0 };
    diagnostics::LifetimeTracker lifetime { "RealTimeAnalyser" };
    diagnostics::ScopedActor actor;
    double lastPassMs = 0.0;
    double framesPerMs = 0.0; // how fast audio arrived before the last pass
    bool reportedEmpty = false;
    std::atomic<bool> watched { true };
    std::atomic<bool> rendering { false };
    bool spectrumCurrent = true; // the spectrum's queue holds only audio from while watched

    JUCE_DECLARE_NON_COPYABLE (RealTimeAnalyser)
};

} // namespace orvale
