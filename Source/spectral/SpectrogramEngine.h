#pragma once

#include "SpectrogramColumnBuffer.h"
#include "core/VantorDiagnostics.h"
#include "core/ZeroTracker.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <vector>

namespace orvale
{

/** The spectrogram's user setting; "standard" / "hq" in the state tree. */
enum class SpectrogramQuality : int
{
    Standard = 0,
    HQ = 1
};

/** Computes the scrolling spectrogram on its own "SpectrogramEngine" thread:
    the audio thread pushes a mono mix; the engine collects it hop by hop, runs
    a Hann-windowed FFT over a sliding frame, smooths the magnitudes, maps them
    to log-spaced rows, normalises them between two dB limits and pushes one
    column per analysed hop into the column buffer. */
class SpectrogramEngine : private juce::Thread
{
public:
    /** Analysis presets 0, 1 and 2; any other value reads as 1. */
    enum Quality : int
    {
        quality0 = 0,
        quality1 = 1,
        quality2 = 2
    };

    struct Parameters
    {
        int fftOrder = 12;
        int overlap = 8;
        float lowestHz = 20.0f;
        float lowerDb = -90.0f;
        float upperDb = -20.0f;
        float smoothingAlpha = 0.7f;
        float columnsPerSecond = 90.0f;
    };

    static constexpr int maxDecimation = 16;
    /** The longest the worker sleeps while inactive. */
    static constexpr int maxWaitMs = 50;
    /** The longest it sleeps while a view takes the columns, and while
        nobody does (they pile up in the column buffer; a view that takes
        them calls wake). Watched, audio at its real pace wakes it when the
        next hop is due (a frame at most: the view takes columns once a
        frame; polling every 2 ms cost more in wake-ups than the
        transforms); audio arriving faster than real time (an offline
        render) every `burstWaitMs`. */
    static constexpr int watchedMaxWaitMs = 16, burstWaitMs = 2;
    static constexpr int unwatchedWaitMs = 250;

    static Parameters makeParameters (Quality quality) noexcept;

    /** The thread is not started. Allocates every buffer. */
    SpectrogramEngine (SpectrogramColumnBuffer& columns, int rows, const Parameters& parameters);
    ~SpectrogramEngine() override;

    /** Message thread: starts the worker if it is not running. */
    void start();

    /** Any thread but the audio thread: a view took the columns that had
        piled up, so the worker looks at once rather than at the end of the
        long sleep it takes while nobody does. */
    void wake() noexcept { notify(); }

    /** Any thread; the audio thread sets it on every block. */
    void setActive (bool shouldBeActive) noexcept { active.store (shouldBeActive, std::memory_order_relaxed); }
    bool isActive() const noexcept { return active.load (std::memory_order_relaxed); }

    void setSampleRate (double rate) noexcept;

    /** Message thread, while the audio thread is not pushing (preparation):
        empties the sample queue and the frame. A running worker is stopped
        first and started again afterwards, so that it is never inside a read
        of the queue being emptied. */
    void reset();

    /** Message thread: stops the worker, changes the hop, restarts it if the
        engine was active. */
    void setQuality (SpectrogramQuality quality);
    SpectrogramQuality getQuality() const noexcept { return quality; }

    void setColumnDecimation (int decimation) noexcept;
    void updateAutoDecimation (double sampleRate) noexcept;
    void setDbRange (float lower, float upper) noexcept;
    void setSmoothingAlpha (float alpha) noexcept;

    /** Audio thread: queues samples; what does not fit is dropped. Never
        allocates or locks. */
    void pushSamples (const float* samples, int count) noexcept;

    int getFftSize() const noexcept { return fftSize; }
    int getRows() const noexcept { return rows; }
    int getHop() const noexcept { return hop; }
    int getOverlap() const noexcept { return currentOverlap; }
    int getColumnDecimation() const noexcept { return decimation.load(); }
    float getTargetColumnsPerSecond() const noexcept { return targetColumnsPerSecond; }
    float getLowerDb() const noexcept { return lowerDb.load(); }
    float getUpperDb() const noexcept { return upperDb.load(); }
    float getSmoothingAlpha() const noexcept { return alpha.load(); }
    bool isWorkerRunning() const noexcept { return isThreadRunning(); }

    /** The worker's thread, for diagnostics and CPU accounting; null when it
        is not running. */
    juce::Thread::ThreadID getWorkerThreadId() const noexcept { return getThreadId(); }

    /** Row i's bin mapping (lower bin, upper bin, fraction). */
    struct RowBins
    {
        int lower = 0, upper = 0;
        float fraction = 0.0f;
    };

    const std::vector<RowBins>& getRowMapping() const noexcept { return rowBins; }

    /** 20 log10 (magnitude) for a positive normal float, within 1e-4 dB. */
    static float decibels (float magnitude) noexcept;

    // The worker's steps, public so that they can be driven directly.
    void readHopAndProcess();
    void maybeProcessFrame();
    void advanceOverlap() noexcept;
    void computeMagnitudes() noexcept;
    void buildColumnFromMagnitudes() noexcept;
    void updateRowMapping (double sampleRate);
    void updateRowMappingIfNeeded();

    /** While the column buffer is full (nobody takes the columns): drops all
        queued samples but the newest frame's, which are left queued for the
        column made once there is room. */
    void keepOnlyTheNewestFrame() noexcept;

    /** Samples queued for the worker. */
    int getNumQueuedSamples() const noexcept { return sampleFifo.getNumReady(); }

private:
    void run() override;
    bool readHop();
    int millisecondsUntilNextWake() const noexcept;
    void noteHopsRead (int hopsRead) noexcept;
    /** Worker thread: when it last woke, and until when audio is taken to
        come faster than real time. */
    double lastWakeMs = -1.0, burstUntilMs = 0.0;

    SpectrogramColumnBuffer& columnBuffer;
    const int fftOrder, fftSize, rows;
    const int baseOverlap;
    const float baseColumnsPerSecond;
    int currentOverlap, hop;
    const float lowestHz;
    float targetColumnsPerSecond;
    juce::dsp::FFT fft;
    juce::dsp::WindowingFunction<float> window;
    std::vector<float> fftBuffer, windowed, magnitudes, smoothed;
    std::vector<RowBins> rowBins;
    std::vector<int> usedBins; // every bin a row reads, ascending
    std::atomic<bool> rowMappingDirty { true };
    double mappedRate = 0.0;
    std::atomic<float> lowerDb, upperDb, alpha;
    juce::AbstractFifo sampleFifo;
    std::vector<float> sampleStorage;
    ZeroTracker storedZeros;
    std::vector<float> hopBuffer, frame;
    int frameFill = 0;
    std::vector<float> column;
    std::atomic<int> decimation { 1 };
    int hopCounter = 0;
    int zeroSamples = 0;         // zeros at the end of the frame, up to a whole frame
    bool settledSilence = false; // a zero frame and a smoothed spectrum at zero
    bool smoothingStale = false;  // frames were skipped while the columns had nowhere to go
    std::atomic<bool> active { false };
    std::atomic<double> sampleRate { 48000.0 };
    SpectrogramQuality quality = SpectrogramQuality::Standard;
    diagnostics::LifetimeTracker lifetime { "SpectrogramEngine" };
    diagnostics::ScopedActor actor;

    JUCE_DECLARE_NON_COPYABLE (SpectrogramEngine)
};

} // namespace orvale
