#include "SpectrogramEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace orvale
{

namespace
{
constexpr int stopTimeoutMs = 2000;
constexpr int qualityStopTimeoutMs = 1000;
constexpr int hopCounterLimit = 1000000;
constexpr float silentMagnitude = 1.0e-9f;
// Samples the queue holds at least: 341 ms at 192 kHz, so that an unwatched
// worker may sleep a tenth of a second at any rate.
constexpr int minQueueSize = 1 << 16;

} // namespace

SpectrogramEngine::Parameters SpectrogramEngine::makeParameters (Quality q) noexcept
{
    switch (q)
    {
        case quality0: return { 11, 4, 20.0f, -90.0f, -20.0f, 0.8f, 75.0f };
        case quality2: return { 13, 8, 20.0f, -90.0f, -20.0f, 0.7f, 60.0f };
        case quality1:
        default:       return { 12, 8, 20.0f, -90.0f, -20.0f, 0.7f, 90.0f };
    }
}

SpectrogramEngine::SpectrogramEngine (SpectrogramColumnBuffer& columns, int requestedRows, const Parameters& p)
    : juce::Thread ("SpectrogramEngine"),
      columnBuffer (columns),
      fftOrder (p.fftOrder),
      fftSize (1 << p.fftOrder),
      rows (juce::jlimit (128, std::max (128, fftSize / 2), requestedRows)),
      baseOverlap (std::max (1, p.overlap)),
      baseColumnsPerSecond (std::max (1.0f, p.columnsPerSecond)),
      currentOverlap (baseOverlap),
      hop (std::max (1, fftSize / currentOverlap)),
      lowestHz (p.lowestHz),
      targetColumnsPerSecond (baseColumnsPerSecond),
      fft (p.fftOrder),
      window ((size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, false, 0.0f),
      fftBuffer ((size_t) (2 * fftSize), 0.0f),
      windowed ((size_t) fftSize, 0.0f),
      magnitudes ((size_t) (fftSize / 2), 0.0f),
      smoothed ((size_t) (fftSize / 2), 0.0f),
      rowBins ((size_t) rows),
      lowerDb (p.lowerDb),
      upperDb (p.upperDb),
      alpha (p.smoothingAlpha),
      sampleFifo (std::max (4 * fftSize, minQueueSize)),
      sampleStorage ((size_t) std::max (4 * fftSize, minQueueSize), 0.0f),
      hopBuffer ((size_t) hop, 0.0f),
      frame ((size_t) fftSize, 0.0f),
      column ((size_t) rows, 0.0f)
{
    storedZeros.restart (sampleStorage.size());
    usedBins.reserve ((size_t) (2 * rows));
    updateAutoDecimation (48000.0);
}

SpectrogramEngine::~SpectrogramEngine()
{
    active = false;
    stopThread (stopTimeoutMs);
    actor.deactivate();
}

void SpectrogramEngine::start()
{
    if (isThreadRunning())
        return;

    startThread (juce::Thread::Priority::normal);
    actor.activate (lifetime.getTag(), "WorkerThread", "Thread");
}

void SpectrogramEngine::setSampleRate (double rate) noexcept
{
    sampleRate = rate;
    rowMappingDirty = true;

    if (rate > 0.0 && targetColumnsPerSecond > 0.0f)
        updateAutoDecimation (rate);
}

void SpectrogramEngine::reset()
{
    const bool wasRunning = isThreadRunning();

    if (wasRunning)
    {
        stopThread (stopTimeoutMs);
        actor.deactivate();
    }

    sampleFifo.reset();
    storedZeros.restart (false);
    frameFill = 0;
    hopCounter = 0;
    zeroSamples = 0;
    settledSilence = false;

    if (wasRunning)
        start();
}

void SpectrogramEngine::setQuality (SpectrogramQuality q)
{
    if (q == quality)
        return;

    const bool wasActive = active.exchange (false);

    if (isThreadRunning())
    {
        stopThread (qualityStopTimeoutMs);
        actor.deactivate();
    }

    const bool hq = q == SpectrogramQuality::HQ;
    currentOverlap = std::max (1, hq ? baseOverlap * 2 : baseOverlap);
    hop = std::max (1, fftSize / currentOverlap);
    targetColumnsPerSecond = std::max (1.0f, hq ? baseColumnsPerSecond * 2.0f : baseColumnsPerSecond);

    hopBuffer.assign ((size_t) hop, 0.0f);
    frameFill = 0;
    hopCounter = 0;
    zeroSamples = 0;
    settledSilence = false;

    if (sampleRate.load() > 0.0 && targetColumnsPerSecond > 0.0f)
        updateAutoDecimation (sampleRate.load());

    quality = q;

    if (wasActive)
    {
        start();
        active = true;
    }
}

void SpectrogramEngine::setColumnDecimation (int d) noexcept
{
    decimation = std::max (1, d);
}

void SpectrogramEngine::updateAutoDecimation (double rate) noexcept
{
    const double r = rate > 0.0 ? rate : sampleRate.load();
    const double hopsPerSecond = r / (double) hop;
    const auto d = (int) std::lround (hopsPerSecond / (double) targetColumnsPerSecond);
    decimation = juce::jlimit (1, maxDecimation, d);
}

void SpectrogramEngine::setDbRange (float lower, float upper) noexcept
{
    const float u = juce::jlimit (-80.0f, 0.0f, upper);
    upperDb = u;
    lowerDb = juce::jlimit (-140.0f, u - 1.0f, lower);
}

void SpectrogramEngine::setSmoothingAlpha (float a) noexcept
{
    alpha = juce::jlimit (0.0f, 1.0f, a);
}

void SpectrogramEngine::pushSamples (const float* samples, int count) noexcept
{
    if (samples == nullptr || count <= 0)
        return;

    const int wanted = std::min (count, sampleFifo.getTotalSize());
    int start1, size1, start2, size2;
    sampleFifo.prepareToWrite (wanted, start1, size1, start2, size2);

    if (! storedZeros.needsWrite (ZeroTracker::allZero (samples, size1 + size2), (std::uint64_t) (size1 + size2)))
    {
        sampleFifo.finishedWrite (size1 + size2);
        return;
    }

    if (size1 > 0)
        std::copy (samples, samples + size1, sampleStorage.data() + start1);

    if (size2 > 0)
        std::copy (samples + size1, samples + size1 + size2, sampleStorage.data() + start2);

    sampleFifo.finishedWrite (size1 + size2);
}

float SpectrogramEngine::decibels (float magnitude) noexcept
{
    // 20 log10 of a positive normal float, within 1e-4 dB of std::log10 at a
    // fraction of its cost (it ran for every row of every column): the
    // exponent from the bits, the mantissa m in [1, 2) through
    // ln m = 2 atanh ((m - 1) / (m + 1)), whose series converges fast there.
    std::uint32_t bits;
    std::memcpy (&bits, &magnitude, sizeof (bits));
    const auto exponent = (int) ((bits >> 23) & 0xffu) - 127;
    bits = (bits & 0x007fffffu) | 0x3f800000u;
    float m;
    std::memcpy (&m, &bits, sizeof (m));

    const float t = (m - 1.0f) / (m + 1.0f);
    const float t2 = t * t;
    const float lnM = 2.0f * t * (1.0f + t2 * (1.0f / 3.0f + t2 * (1.0f / 5.0f + t2 * (1.0f / 7.0f + t2 * (1.0f / 9.0f)))));
    constexpr float ln2 = 0.69314718f;
    constexpr float dbPerNeper = 8.6858896f; // 20 / ln 10
    return dbPerNeper * ((float) exponent * ln2 + lnM);
}

int SpectrogramEngine::millisecondsUntilNextWake() const noexcept
{
    const double rate = std::max (1.0, sampleRate.load (std::memory_order_relaxed));

    // Nobody takes the columns (no editor open: they pile up): a quarter of
    // a second at a time, as long as the queue stays at most half full. A
    // view that drains the pile wakes the worker, which follows it closely
    // from then on.
    if (columnBuffer.getNumWaiting() >= columnBuffer.getCapacity() / 2)
        return juce::jlimit (1, unwatchedWaitMs, (int) (500.0 * sampleFifo.getTotalSize() / rate));

    // Watched: audio faster than real time (an offline render) reaches the
    // picture a column or two at a time; audio at its pace is waited for
    // until the next hop is due.
    if (juce::Time::getMillisecondCounterHiRes() < burstUntilMs)
        return burstWaitMs;

    // Settled silence only adds floor columns: a few hops at a time (about a
    // frame of a 30 Hz view) instead of a wake for every hop, as long as the
    // fifo holds them. Sound coming back is seen at the next wake.
    constexpr int silentMaxWaitMs = 34;
    const bool restful = settledSilence && sampleFifo.getTotalSize() > 4 * hop;
    const int missing = std::max (0, (restful ? 3 : 1) * hop - sampleFifo.getNumReady());
    return juce::jlimit (1, restful ? silentMaxWaitMs : watchedMaxWaitMs, (int) std::ceil (1000.0 * missing / rate));
}

void SpectrogramEngine::run()
{
    // Linux keeps at most 15 characters of a thread's name and JUCE's own call
    // fails on a longer one, which leaves the worker unnamed in top and perf.
    setCurrentThreadName (getThreadName().substring (0, 15));

    while (! threadShouldExit())
    {
        updateRowMappingIfNeeded();

        if (! active.load (std::memory_order_relaxed))
        {
            wait (maxWaitMs);
            continue;
        }

        int hopsRead = 0;

        if (columnBuffer.hasRoom())
        {
            while (! threadShouldExit() && readHop())
            {
                maybeProcessFrame();
                ++hopsRead;
            }
        }
        else
        {
            keepOnlyTheNewestFrame();
        }

        noteHopsRead (hopsRead);

        wait (millisecondsUntilNextWake());
    }

    actor.deactivate();
}

void SpectrogramEngine::noteHopsRead (int hopsRead) noexcept
{
    // More hops than real time brings since the last wake (a block's worth
    // of slack): the audio comes faster than it plays, and for the next half
    // second the worker keeps up with it closely.
    const double now = juce::Time::getMillisecondCounterHiRes();
    const double rate = std::max (1.0, sampleRate.load (std::memory_order_relaxed));
    const double inRealTime = lastWakeMs < 0.0 ? 0.0 : (now - lastWakeMs) * rate / (1000.0 * std::max (1, hop));

    if ((double) hopsRead > inRealTime + 2.0)
        burstUntilMs = now + 500.0;

    lastWakeMs = now;
}

bool SpectrogramEngine::readHop()
{
    int start1, size1, start2, size2;
    sampleFifo.prepareToRead (hop, start1, size1, start2, size2);

    if (size1 + size2 < hop)
    {
        sampleFifo.finishedRead (0);
        return false;
    }

    std::copy (sampleStorage.data() + start1, sampleStorage.data() + start1 + size1, hopBuffer.begin());
    std::copy (sampleStorage.data() + start2, sampleStorage.data() + start2 + size2, hopBuffer.begin() + size1);
    sampleFifo.finishedRead (size1 + size2);
    return true;
}

void SpectrogramEngine::keepOnlyTheNewestFrame() noexcept
{
    // Reading every hop only to skip its frame would still copy the audio
    // of every instance nobody looks at through the cache.
    const int excess = sampleFifo.getNumReady() - fftSize;

    if (excess <= 0)
        return;

    sampleFifo.finishedRead (excess);
    frameFill = 0;
    zeroSamples = 0;
    settledSilence = false;
    smoothingStale = true;
}

void SpectrogramEngine::readHopAndProcess()
{
    updateRowMappingIfNeeded();

    if (readHop())
        maybeProcessFrame();
}

void SpectrogramEngine::maybeProcessFrame()
{
    if (frameFill + hop > fftSize)
    {
        const int keep = std::max (0, fftSize - hop);
        std::copy (frame.begin() + (frameFill - keep), frame.begin() + frameFill, frame.begin());
        frameFill = keep;
    }

    std::copy (hopBuffer.begin(), hopBuffer.begin() + hop, frame.begin() + frameFill);
    frameFill += hop;

    const bool zeroHop = std::all_of (hopBuffer.begin(), hopBuffer.begin() + hop, [] (float x) { return x == 0.0f; });
    zeroSamples = zeroHop ? std::min (zeroSamples + hop, fftSize) : 0;

    if (zeroSamples < fftSize)
        settledSilence = false;

    if (frameFill < fftSize)
        return;

    ++hopCounter;
    const int d = decimation.load();

    if (d > 1 && hopCounter % d != 0)
    {
        advanceOverlap();
        return;
    }

    // Nobody takes the columns (no editor open) and this one would be
    // dropped: the frame is skipped as a decimated one is, which leaves the
    // transforms of an instance nobody looks at out of the host's budget. The
    // first column once there is room starts its smoothing afresh, from the
    // frame it shows, rather than from a spectrum of long ago.
    if (! columnBuffer.hasRoom())
    {
        smoothingStale = true;
        advanceOverlap();
        return;
    }

    // A frame of zeros once the smoothed spectrum has decayed below anything
    // a column can show: the column is the floor, without a transform.
    if (settledSilence)
    {
        smoothingStale = false; // zero is what the skipped frames left too
        std::fill (column.begin(), column.end(), 0.0f);
        columnBuffer.pushColumn (column.data(), rows);
        advanceOverlap();
        return;
    }

    std::copy (frame.begin(), frame.end(), windowed.begin());
    window.multiplyWithWindowingTable (windowed.data(), (size_t) fftSize);
    std::copy (windowed.begin(), windowed.end(), fftBuffer.begin());
    std::fill (fftBuffer.begin() + fftSize, fftBuffer.end(), 0.0f);
    fft.performRealOnlyForwardTransform (fftBuffer.data(), false);

    computeMagnitudes();

    if (zeroSamples >= fftSize && std::all_of (smoothed.begin(), smoothed.end(), [] (float v) { return v < silentMagnitude; }))
    {
        // Below -180 dB, far under the lowest floor a column has (-140 dB):
        // zero is what the decay would reach, and what the column shows.
        std::fill (smoothed.begin(), smoothed.end(), 0.0f);
        settledSilence = true;
    }

    buildColumnFromMagnitudes();
    advanceOverlap();
}

void SpectrogramEngine::advanceOverlap() noexcept
{
    if (hop >= fftSize)
    {
        frameFill = 0;
    }
    else
    {
        std::copy (frame.begin() + hop, frame.end(), frame.begin());
        frameFill = fftSize - hop;
    }

    if (hopCounter > hopCounterLimit)
        hopCounter = 0;
}

void SpectrogramEngine::computeMagnitudes() noexcept
{
    const auto bins = (size_t) (fftSize / 2);

    if (magnitudes.size() != bins || smoothed.size() != bins)
        return;

    const float a = smoothingStale ? 1.0f : alpha.load (std::memory_order_relaxed);
    const float scale = 1.0f / (float) fftSize;
    smoothingStale = false;

    const auto update = [&] (size_t k)
    {
        const float re = fftBuffer[2 * k], im = fftBuffer[2 * k + 1];
        const float m = std::sqrt (re * re + im * im) * scale;
        magnitudes[k] = m;
        smoothed[k] = a >= 1.0f ? m : m * a + smoothed[k] * (1.0f - a);
    };

    // Only the bins a row reads are ever shown: at the top of the range the
    // rows skip most bins, and the rest would be smoothed for nothing.
    if (usedBins.empty())
    {
        for (size_t k = 0; k < bins; ++k)
            update (k);
    }
    else
    {
        for (const int k : usedBins)
            update ((size_t) k);
    }
}

void SpectrogramEngine::updateRowMappingIfNeeded()
{
    if (rowMappingDirty.exchange (false))
        updateRowMapping (sampleRate.load());
}

void SpectrogramEngine::updateRowMapping (double rate)
{
    rate = juce::jlimit (8000.0, 192000.0, rate > 0.0 ? rate : 48000.0);

    if (std::abs (rate - mappedRate) < 1.0)
        return;

    mappedRate = rate;

    const double logLow = std::log10 (std::max (1.0, (double) lowestHz));
    const double nyquist = rate * 0.5;
    const double logHigh = std::log10 (std::max ((double) lowestHz + 1.0, nyquist));
    const double binsPerHz = fftSize < 2 ? 0.0 : (fftSize / 2) / nyquist;
    const int last = fftSize / 2 - 1;

    for (int i = 0; i < rows; ++i)
    {
        const double t = rows < 2 ? 0.0 : (double) i / (double) (rows - 1);
        const double f = std::pow (10.0, logLow + t * (logHigh - logLow));
        const double p = f * binsPerHz;
        const auto lo = (int) std::floor (p);
        const int upper = std::min (last, lo + 1);
        rowBins[(size_t) i] = { juce::jlimit (0, last, lo), upper < 1 ? 0 : upper,
                                (float) juce::jlimit (0.0, 1.0, p - lo) };
    }

    usedBins.clear();

    for (const auto& r : rowBins)
    {
        usedBins.push_back (r.lower);
        usedBins.push_back (r.upper);
    }

    std::sort (usedBins.begin(), usedBins.end());
    usedBins.erase (std::unique (usedBins.begin(), usedBins.end()), usedBins.end());

    // Bins that rows start reading now carry no stale smoothing from before.
    std::fill (smoothed.begin(), smoothed.end(), 0.0f);
    settledSilence = false;
}

void SpectrogramEngine::buildColumnFromMagnitudes() noexcept
{
    if (fftSize <= 3)
        return;

    const float lower = lowerDb.load (std::memory_order_relaxed);
    const float span = upperDb.load (std::memory_order_relaxed) - lower;
    const float scale = span == 0.0f ? 1.0f : 1.0f / span;

    for (int i = 0; i < rows; ++i)
    {
        const auto& r = rowBins[(size_t) i];
        const float a = smoothed[(size_t) r.lower];
        const float b = smoothed[(size_t) r.upper];
        const float v = a + (b - a) * r.fraction;
        const float db = decibels (std::max (1.0e-9f, v));
        column[(size_t) i] = juce::jlimit (0.0f, 1.0f, (db - lower) * scale);
    }

    columnBuffer.pushColumn (column.data(), rows);
}

} // namespace orvale
