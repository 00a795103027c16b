#include "RealTimeAnalyser.h"
#include "core/ChannelMix.h"
#include "core/DebugLog.h"

#include <utility>

namespace orvale
{

RealTimeAnalyser::RealTimeAnalyser()
    : juce::Thread ("RealTimeAnalyser"),
      monoScratch ((size_t) maxFramesPerChunk, 0.0f),
      magnitudeScratch ((size_t) SimpleSpectrumAnalyser::numBins, -120.0f)
{
}

RealTimeAnalyser::~RealTimeAnalyser()
{
    shutdown();
}

void RealTimeAnalyser::prepare (double rate, int blockSize, int numChannels)
{
    // The worker and any push still in flight must be gone before their state
    // is touched: a worker inside a reset would otherwise write back a count
    // from before this preparation.
    stopWorkerAndPushes();

    sampleRate = std::max (1.0, rate);
    overflowCount = 0;
    resetRequests = 0;
    resetMark = 0;
    resetsDone = 0;
    resetsCompleted = 0;

    fifo.prepare (sampleRate, blockSize, numChannels < 2 ? 1 : 2);
    levelAnalyser.prepare (sampleRate, std::max (1, blockSize), std::max (1, numChannels));
    stepsSeen = levelAnalyser.getProgrammeStatistics().getStepsClosed();
    spectrum.setSampleRate (sampleRate);
    workBuffer.setSize (std::max (1, numChannels), std::max (maxFramesPerChunk, blockSize));

    for (auto& s : snapshot.spectrum)
        s.fill (-120.0f);

    snapshot.spectrumIndex = 0;
    snapshot.resetReadouts();
    snapshot.spectrumSampleRate = sampleRate;

    lastPassMs = juce::Time::getMillisecondCounterHiRes();
    framesPerMs = 0.0;
    reportedEmpty = false;
    pauseFlag.store (false, std::memory_order_seq_cst);
    stopFlag.store (false, std::memory_order_seq_cst);
    startThread (juce::Thread::Priority::normal);
    actor.activate (lifetime.getTag(), "WorkerThread", "Thread");
}

void RealTimeAnalyser::stopWorkerAndPushes()
{
    stopFlag.store (true, std::memory_order_seq_cst);
    pauseFlag.store (true, std::memory_order_seq_cst);

    if (isThreadRunning())
        stopThread (stopTimeoutMs);

    actor.deactivate();

    // A push that passed its checks before the flags were set is still
    // writing into the FIFO; bounded, since a push is a copy of one block.
    const auto start = juce::Time::getMillisecondCounter();

    while (inFlightPushes.load (std::memory_order_seq_cst) != 0
           && juce::Time::getMillisecondCounter() - start < (juce::uint32) stopTimeoutMs)
        juce::Thread::yield();
}

RealTimeAnalyser::PushResult RealTimeAnalyser::pushAudio (const float* const* channels, int numChannels,
                                                         int numSamples, double bpm) noexcept
{
    if (numChannels <= 0 || channels == nullptr || numSamples <= 0
        || stopFlag.load (std::memory_order_acquire) || pauseFlag.load (std::memory_order_acquire))
        return skipped;

    inFlightPushes.fetch_add (1, std::memory_order_seq_cst);

    // Re-checked after announcing the push: a reset, a preparation or a
    // shutdown that began in between waits for in-flight pushes, so one of the
    // two sides always backs off.
    if (pauseFlag.load (std::memory_order_seq_cst) || stopFlag.load (std::memory_order_seq_cst))
    {
        inFlightPushes.fetch_sub (1, std::memory_order_seq_cst);
        return skipped;
    }

    tempo.store (bpm, std::memory_order_relaxed);
    const bool ok = fifo.push (channels, numChannels, numSamples);
    inFlightPushes.fetch_sub (1, std::memory_order_seq_cst);

    if (ok)
        return queued;

    overflowCount.fetch_add (1, std::memory_order_relaxed);
    return refused;
}

void RealTimeAnalyser::setWatched (bool isWatched) noexcept
{
    if (watched.exchange (isWatched) != isWatched && isWatched)
        notify();
}

void RealTimeAnalyser::setNonRealtime (bool isNonRealtime) noexcept
{
    if (rendering.load (std::memory_order_relaxed) == isNonRealtime)
        return;

    rendering.store (isNonRealtime, std::memory_order_relaxed);

    if (isNonRealtime)
        notify();
}

void RealTimeAnalyser::requestReset() noexcept
{
    // Audio queued until now belongs to the measurement being ended; what
    // comes after, to the new one, however long the worker sleeps first.
    const auto mark = fifo.getPushedValues();
    auto latest = resetMark.load (std::memory_order_relaxed);

    while (latest < mark && ! resetMark.compare_exchange_weak (latest, mark, std::memory_order_acq_rel))
    {
    }

    resetRequests.fetch_add (1, std::memory_order_acq_rel);
}

void RealTimeAnalyser::requestResetNow() noexcept
{
    requestReset();
    notify();
}

bool RealTimeAnalyser::processPendingReset()
{
    const int requested = resetRequests.load (std::memory_order_acquire);

    if (requested == resetsDone || stopFlag.load())
        return false;

    // Only the worker's end of the queue moves (what was queued before the
    // request is dropped), so the audio thread goes on pushing meanwhile:
    // keeping it out would drop the first blocks of the new measurement.
    performReset();
    resetsDone = requested;
    resetsCompleted.store (requested, std::memory_order_release);
    return true;
}

void RealTimeAnalyser::performReset()
{
    fifo.discardPushedBefore (resetMark.load (std::memory_order_acquire));
    levelAnalyser.reset();
    snapshot.resetReadouts();
    resetSinceLastPoint = true;
}

bool RealTimeAnalyser::passIntervalElapsed()
{
    const double now = juce::Time::getMillisecondCounterHiRes();

    if (now - lastPassMs < passIntervalMs)
        return false;

    lastPassMs = now;
    return true;
}

void RealTimeAnalyser::reportNothingToAnalyse()
{
    // Once per stretch of empty passes; every 16 ms would fill the log while
    // the host is idle.
    if (reportedEmpty)
        return;

    reportedEmpty = true;
    DebugLog::get().pushEntry ("Analyser", "processAnalysis: no samples available or invalid workBuffer");
}

void RealTimeAnalyser::analyseChunk()
{
    // The spectrum is for a view: unwatched, its transforms are left out,
    // and what it had queued is dropped once watched again, so that its
    // first frame is not of audio from long ago.
    if (! watched.load (std::memory_order_relaxed))
        spectrumCurrent = false;
    else
    {
        if (! spectrumCurrent)
            spectrum.discardQueued();

        spectrumCurrent = true;
        processSpectrumPath (workBuffer, true, true);
    }

    MeterFrame m;

    if (processMetricsPath (workBuffer, tempo.load (std::memory_order_relaxed), m))
        snapshot.storeReadouts (m);
}

void RealTimeAnalyser::processAnalysis()
{
    if (stopFlag.load() || processPendingReset())
        return;

    const double previousPassMs = lastPassMs;

    if (! passIntervalElapsed())
        return;

    const double sincePreviousPassMs = lastPassMs - previousPassMs;

    // Everything queued since the previous pass is analysed now, 2048 frames
    // at a time: one chunk per pass could not keep up with 96 kHz and above,
    // and a full FIFO would silently drop audio from the integration.
    const int channels = std::max (1, fifo.getNumChannels());
    const int queuedFrames = fifo.getNumReadyValues() / channels;
    const int chunks = std::max (1, (queuedFrames + maxFramesPerChunk - 1) / maxFramesPerChunk);
    framesPerMs = queuedFrames / std::max (1.0, sincePreviousPassMs);

    for (int chunk = 0; chunk < chunks; ++chunk)
    {
        const int frames = fifo.pull (workBuffer, maxFramesPerChunk);

        if (frames <= 0 || workBuffer.getNumSamples() != frames || workBuffer.getNumChannels() == 0)
        {
            if (chunk == 0)
                reportNothingToAnalyse();

            break;
        }

        reportedEmpty = false;
        analyseChunk();

        if (stopFlag.load() || resetRequests.load() != resetsDone)
            break;
    }

    snapshot.frameCounter.fetch_add (1, std::memory_order_relaxed);
}

bool RealTimeAnalyser::processSpectrumPath (const juce::AudioBuffer<float>& buffer, bool publish, bool store)
{
    const int channels = buffer.getNumChannels();
    const int n = buffer.getNumSamples();

    if (channels == 0 || n == 0)
        return false;

    if ((int) monoScratch.size() < n)
        monoScratch.resize ((size_t) n);

    mixToMono (buffer.getArrayOfReadPointers(), channels, 0, n, monoScratch.data());

    spectrum.pushSamples (monoScratch.data(), n);

    if (! publish)
        return false;

    double reference = 0.0;

    if (! spectrum.getMagnitudes (magnitudeScratch, reference) || ! store)
        return false;

    const int current = snapshot.spectrumIndex.load();
    const int next = (current == 0 || current == 1) ? 1 - current : 1;
    auto& target = snapshot.spectrum[(size_t) next];
    std::copy_n (magnitudeScratch.begin(), std::min (magnitudeScratch.size(), target.size()), target.begin());
    snapshot.spectrumSampleRate = reference;
    snapshot.spectrumIndex = next;
    return true;
}

bool RealTimeAnalyser::processMetricsPath (const juce::AudioBuffer<float>& buffer, double bpm, MeterFrame& frame)
{
    if (buffer.getNumChannels() == 0 || buffer.getNumSamples() == 0)
        return false;

    frame = levelAnalyser.analyse (buffer, bpm);
    recordHistory (frame);
    return true;
}

void RealTimeAnalyser::recordHistory (const MeterFrame& frame) noexcept
{
    const auto& statistics = levelAnalyser.getProgrammeStatistics();
    const auto closed = statistics.getStepsClosed();

    if (history == nullptr)
    {
        stepsSeen = closed;
        return;
    }

    // A chunk closes at most one step at the usual rates; at 8 kHz or in a
    // long stretch of settled silence several, which share the last one's
    // values.
    while (stepsSeen < closed)
    {
        ++stepsSeen;
        const auto& step = statistics.getLastStep();
        LoudnessHistory::Point p;
        p.values = { step.momentaryLufs, step.shortTermLufs, frame.lufsIntegrated, step.truePeakDbtp, step.samplePeakDbfs, frame.dynamicRangeDb };

        if (step.sound || ! transportStanding.load (std::memory_order_relaxed))
            p.flags |= LoudnessHistory::measured;

        if (const int stops = transportStops.load (std::memory_order_relaxed); stops != stopsSeen)
        {
            stopsSeen = stops;
            p.flags |= LoudnessHistory::stopMark;
        }

        if (const int jumps = transportJumps.load (std::memory_order_relaxed); jumps != jumpsSeen)
        {
            jumpsSeen = jumps;
            p.flags |= LoudnessHistory::jumpMark;
        }

        if (std::exchange (resetSinceLastPoint, false))
            p.flags |= LoudnessHistory::resetMark;

        history->append (p);
    }
}

bool RealTimeAnalyser::analyseBlockDirect (const juce::AudioBuffer<float>& buffer, double rate, double bpm,
                                           bool doSpectrum, bool doMetrics)
{
    const bool reset = processPendingReset();

    if ((! doSpectrum && ! doMetrics) || reset)
        return reset;

    sampleRate = std::max (1.0, rate);
    tempo = bpm;

    if (! passIntervalElapsed())
        return false;

    bool result = doSpectrum && processSpectrumPath (buffer, true, true);

    if (doMetrics)
    {
        MeterFrame m;

        if (processMetricsPath (buffer, bpm, m))
        {
            snapshot.storeReadouts (m);
            result = m.truePeakOver;
        }
    }

    snapshot.frameCounter.fetch_add (1, std::memory_order_relaxed);
    return result;
}

double RealTimeAnalyser::relaxedPassIntervalMs() const noexcept
{
    // Never so long that the queue would be a quarter full by then at the
    // speed audio last arrived: a host may process ahead of time.
    const double channels = std::max (1, fifo.getNumChannels());
    const double quarterFrames = 0.25 * fifo.getCapacity() / channels;
    const double untilQuarterMs = framesPerMs > 0.0 ? quarterFrames / framesPerMs : unwatchedPassIntervalMs;
    return juce::jlimit (passIntervalMs, unwatchedPassIntervalMs, untilQuarterMs);
}

int RealTimeAnalyser::millisecondsUntilNextPass() const
{
    // Nothing can be due before the next pass, so the worker sleeps until
    // then instead of polling: an instance that wakes 200 times a second
    // costs a host with dozens of them a core. Shutdown wakes it at once.
    // While nobody looks, passes are spaced further apart: each still
    // analyses all that is queued, and what it would have found earlier
    // changes no readout anybody sees. An offline render keeps the usual
    // pace, since its audio comes far faster than real time.
    const bool relaxed = ! watched.load (std::memory_order_relaxed) && ! rendering.load (std::memory_order_relaxed);
    const double interval = relaxed ? relaxedPassIntervalMs() : passIntervalMs;
    const double remaining = lastPassMs + interval - juce::Time::getMillisecondCounterHiRes();
    return juce::jlimit (1, (int) std::ceil (unwatchedPassIntervalMs), (int) std::ceil (remaining));
}

void RealTimeAnalyser::run()
{
    // Linux keeps at most 15 characters of a thread's name and JUCE's own call
    // fails on a longer one, which leaves the worker unnamed in top and perf.
    setCurrentThreadName (getThreadName().substring (0, 15));

    while (! threadShouldExit() && ! stopFlag.load())
    {
        processAnalysis();
        wait (millisecondsUntilNextPass());
    }

    actor.deactivate();
}

void RealTimeAnalyser::shutdown()
{
    stopWorkerAndPushes();
}

} // namespace orvale
