/*
 * A stereo-in, stereo-out metering processor. Each processBlock feeds one block to the real-time
 * analyser, the mono audio ring and spectrogram, the level and band FIFOs, the stereo tap and the
 * spectrum analyser. It then publishes a transport snapshot and a UI snapshot, which the editor
 * drains on its timer. Preparing rebuilds these whenever the rate or block size changes. An
 * in-flight counter, raised for the whole of each processBlock, lets shutdown wait for the audio
 * thread before destroying the engines, or keep them alive until destruction when the wait runs
 * out. The state is saved as JSON holding the project state, the parameter tree's XML and a UI
 * session string.
 */
#include "PluginProcessor.h"
#include "PluginEditor.h"

#include "core/ChannelMix.h"
#include "core/DebugLog.h"
#include "core/SafeJson.h"
#include "core/ZeroTracker.h"
#include "services/Preferences.h"

#include <cmath>
#include <functional>

namespace
{
// Every prepared rate is clamped to this range, so a host reporting 384 kHz is treated as 192 kHz.
constexpr double minSampleRate = 8000.0;
constexpr double maxSampleRate = 192000.0;

/** Keeps the in-flight count right on every way out of processBlock. */
struct InFlightScope
{
    // Sequentially consistent against the shutdown latch: announcing the
    // callback and then reading the latch, while shutdown sets the latch and
    // then reads the count, is the store-buffering pattern, which weaker
    // orderings let both sides miss on ARM.
    explicit InFlightScope (std::atomic<int>& c) noexcept : counter (c) { counter.fetch_add (1, std::memory_order_seq_cst); }
    // The decrement runs on every return from processBlock, including the early ones, because the
    // scope is a local destroyed at exit.
    ~InFlightScope() { counter.fetch_sub (1, std::memory_order_seq_cst); }
    std::atomic<int>& counter;
};
} // namespace

namespace
{
/** A sample peak in dBFS; -120 (none) for zeros, and for NaN, which the
    analysis counts as zero too. */
float peakDbfs (float linear) noexcept
{
    // A NaN fails the greater-than test, so it lands on -120 together with zero.
    if (! (linear > 0.0f))
        return -120.0f;

    // The input is capped at 1e10 before the log, which gives exactly the 200 dB top of the clamp.
    // A peak of 0.5 gives about -6.02 dBFS.
    return juce::jlimit (-120.0f, 200.0f, 20.0f * std::log10 (std::min (linear, 1.0e10f)));
}

/** The readouts as published while no analysis pass has run since a reset. */
orvale::MeteringSnapshot noReadingYet (orvale::MeteringSnapshot m) noexcept
{
    // Every level readout goes to -120 and both ranges go to 0. Fields not listed, such as
    // correlation and lowBandPower, pass through unchanged.
    constexpr float none = -120.0f;

    for (auto* level : { &m.lufsMomentary, &m.lufsShortTerm, &m.lufsIntegrated, &m.truePeakMaxDbtp, &m.truePeakLeftDbtp,
                         &m.truePeakRightDbtp, &m.samplePeakDbfs, &m.samplePeakLeftDbfs, &m.samplePeakRightDbfs, &m.peakDbtp,
                         &m.truePeakProgrammeDbtp, &m.truePeakRecentDbtp, &m.lufsMomentaryMax, &m.lufsShortTermMax, &m.plrDb,
                         &m.psrDb, &m.samplePeakProgrammeDbfs, &m.rmsProgrammeDbfs, &m.noiseFloorDbfs })
        *level = none;

    m.loudnessRangeLu = m.dynamicRangeDb = 0.0f;
    m.truePeakOver = false;
    return m;
}
} // namespace

OrvaleAudioProcessor::OrvaleAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMETERS", {})
{
    // Retained here and released at the end of beginShutdown.
    orvale::DebugLog::get().retain();
    // Until an editor opens nobody sees the readouts: the analysis runs in
    // fewer, larger passes, which a session with a meter on every bus feels.
    realTimeAnalyser.setWatched (false);
    realTimeAnalyser.setHistory (&loudnessHistory);
    // On a fresh tree this reads back Standard and writes it into the tree. No engine exists yet,
    // so only the tree is changed.
    setSpectrogramQuality (getSpectrogramQuality());
    // A temporary Preferences object is used only to read the reset-on-transport setting once.
    setResetOnTransport (orvale::Preferences().isLoudnessResetOnTransport());
}

// If an earlier shutdown has already run, this call does nothing beyond the controller's check.
// The kept-engines branch covers a drain that timed out.
OrvaleAudioProcessor::~OrvaleAudioProcessor()
{
    beginShutdown (orvale::ShutdownReason::ProcessorDestroyed);

    // An earlier shutdown that could not drain left the engines in place; the
    // host is destroying us now, so it has left processBlock for good.
    if (enginesKept)
    {
        waitForProcessBlockDrain (shutdownDrainTimeoutMs);
        stopEngines();
    }
}

//==============================================================================
bool OrvaleAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    // Only stereo in with stereo out is accepted; any other layout, or a disabled bus, is refused.
    return ! in.isDisabled() && ! out.isDisabled()
           && in == out
           && out == juce::AudioChannelSet::stereo();
}

void OrvaleAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    if (shutdownController.isShuttingDown())
        return;

    // The rate falls back to the last prepared rate, then to 44100, and the block falls back to
    // the last prepared size.
    const double rate = sampleRate > 0.0 ? sampleRate : (preparedSampleRate > 0.0 ? preparedSampleRate : 44100.0);

    const int block = maximumBlockSize > 0 ? maximumBlockSize : preparedBlockSize;

    // A repeat call with the same rate (within a tiny tolerance) and block skips the rebuild, but
    // the quality is still applied and the spectrogram worker started.
    const bool unchanged = prepared
                           && std::abs (rate - preparedSampleRate) <= 2.220446049250313e-16
                           && block == preparedBlockSize;

    if (! unchanged)
        rebuildForNewSampleRate (rate, juce::jmax (1, block));

    if (spectrogramEngine != nullptr)
    {
        spectrogramEngine->setQuality (spectrogramQuality);
        // A quality change while the host had us deactivated stops the worker
        // without restarting it; preparing must leave it running regardless.
        spectrogramEngine->start();
    }
}

// Works like prepareToPlay but leaves the spectrogram's quality and worker alone unless a rebuild
// happens.
void OrvaleAudioProcessor::handlePotentialSampleRateChange (double sampleRate, int maximumBlockSize)
{
    if (shutdownController.isShuttingDown())
        return;

    const double rate = sampleRate > 0.0 ? sampleRate : (preparedSampleRate > 0.0 ? preparedSampleRate : 44100.0);
    const int block = maximumBlockSize > 0 ? maximumBlockSize : preparedBlockSize;

    if (! (prepared && std::abs (rate - preparedSampleRate) <= 2.220446049250313e-16 && block == preparedBlockSize))
        rebuildForNewSampleRate (rate, juce::jmax (1, block));
}

// Clamps the rate, then resets the transport state, every engine, FIFO and counter, and the
// filters. For example, 0 with nothing prepared becomes 44100.
void OrvaleAudioProcessor::rebuildForNewSampleRate (double sampleRate, int maximumBlockSize)
{
    double rate = sampleRate > 0.0 ? sampleRate : (preparedSampleRate > 0.0 ? preparedSampleRate : 44100.0);
    rate = juce::jlimit (minSampleRate, maxSampleRate, rate);
    const int block = juce::jmax (1, maximumBlockSize);

    preparedSampleRate = rate;
    preparedBlockSize = block;
    prepared = true;
    positionSeconds = 0.0;
    previousPositionSeconds = 0.0;
    playing = false;

    // At least one channel is used, even when the host reports none.
    const int channels = juce::jmax (1, getTotalNumInputChannels());
    realTimeAnalyser.prepare (rate, block, channels);

    // The column buffer and engine are created once and kept across rebuilds; later rebuilds only
    // reset them and set the new rate.
    if (spectrogramColumns == nullptr)
        spectrogramColumns = std::make_unique<orvale::SpectrogramColumnBuffer> (512, 1024);

    if (spectrogramEngine == nullptr)
        spectrogramEngine = std::make_unique<orvale::SpectrogramEngine> (
            *spectrogramColumns, spectrogramColumns->getRows(),
            orvale::SpectrogramEngine::makeParameters (orvale::SpectrogramEngine::quality1));

    spectrogramEngine->reset();
    spectrogramEngine->setSampleRate (rate);
    spectrogramEngine->start();
    spectrogramEngine->setActive (true);

    // The scratch holds at least 16384 samples; feedMonoMix mixes blocks in chunks of its size.
    spectrogramScratch.assign ((size_t) juce::jmax (16384, maximumBlockSize), 0.0f);

    levelMetrics.prepare (rate, block, channels, { (float) rate, 0.4f, 30.0f, 20.0f });

    // The ring holds 600 s of samples, capped at 10,000,000. At 48 kHz the 28.8 M samples are
    // capped to 10 M, about 208 s; at 8 kHz it holds 4.8 M samples.
    audioRing.initialise ((unsigned long) juce::jmax (1.0, juce::jmin (std::floor (600.0 * rate), 10000000.0)));
    audioRing.sampleRate = rate;

    levelFifo.reset();
    bandFifo.reset();
    stereoTap.reset();

    totalSamples = 0;
    fallbackFrameCounter = 0;
    samplesSinceTransportReset.store (0);
    lastKnownSampleRate.store (rate);
    publishedPositionSeconds = 0.0;
    publishedPlaying = false;

    rebuildFFTObjects (rate, maximumBlockSize);

    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    // Three bands on the mid signal: low-pass at 200 Hz, band-pass at 750 Hz with Q 0.707, and
    // high-pass at 2 kHz.
    bandFilters.setCoefficients (0, *Coefficients::makeLowPass (rate, 200.0f));
    bandFilters.setCoefficients (1, *Coefficients::makeBandPass (rate, 750.0f, 0.707f));
    bandFilters.setCoefficients (2, *Coefficients::makeHighPass (rate, 2000.0f));
    bandFilters.reset();
    // There are five rows: the mid signal, the three band outputs and the filter bank's fourth
    // output, each at least 256 samples long.
    bandScratch.setSize (5, juce::jmax (256, block));

    silentSamplesInARow = 0;
}

void OrvaleAudioProcessor::rebuildFFTObjects (double sampleRate, int maximumBlockSize)
{
    spectrumAnalyser.setSampleRate (sampleRate);
    prepareSpectrumScratch (maximumBlockSize);
}

void OrvaleAudioProcessor::prepareSpectrumScratch (int maximumBlockSize)
{
    spectrumScratch.assign ((size_t) juce::jmax (16384, maximumBlockSize), 0.0f);
}

void OrvaleAudioProcessor::resetLoudnessIntegrators()
{
    realTimeAnalyser.requestResetNow();
    levelMetrics.requestReset();
}

// The choice is always written to the tree. The running engine is told only on the message thread;
// from other threads the change waits for the next prepareToPlay, which applies the stored
// quality.
void OrvaleAudioProcessor::setSpectrogramQuality (orvale::SpectrogramQuality quality)
{
    spectrogramQuality = quality;

    if (apvts.state.isValid())
        apvts.state.getOrCreateChildWithName ("spectrogram", nullptr)
            .setProperty ("quality", quality == orvale::SpectrogramQuality::HQ ? "hq" : "standard", nullptr);

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (spectrogramEngine != nullptr && mm != nullptr && mm->isThisTheMessageThread())
        spectrogramEngine->setQuality (quality);
}

orvale::SpectrogramQuality OrvaleAudioProcessor::getSpectrogramQuality() const
{
    const auto& tree = apvts.state;

    if (! tree.isValid())
        return orvale::SpectrogramQuality::Standard;

    const auto child = tree.getChildWithName ("spectrogram");

    if (! child.isValid() || ! child.hasProperty ("quality"))
        return orvale::SpectrogramQuality::Standard;

    // Anything other than "hq", after trimming and lower-casing, reads as Standard; " HQ " counts
    // as HQ.
    return child.getProperty ("quality").toString().trim().toLowerCase() == "hq" ? orvale::SpectrogramQuality::HQ
                                                                                : orvale::SpectrogramQuality::Standard;
}

// The engine is only deactivated, not stopped. The next processBlock reactivates it through
// feedMonoMix, and prepareToPlay starts it again.
void OrvaleAudioProcessor::releaseResources()
{
    if (shutdownController.isShuttingDown())
        return;

    realTimeAnalyser.requestReset();
    levelMetrics.requestReset();

    if (spectrogramEngine != nullptr)
        spectrogramEngine->setActive (false);
}

void OrvaleAudioProcessor::stopWorkersKeepingEngines()
{
    // A callback is still inside processBlock after the drain ran out: its
    // engines must outlive it, so only their threads stop here and the
    // objects go with the processor.
    orvale::DebugLog::get().logf ("Shutdown", "drain timed out id=%d; engines kept until destruction", lifetime.getId());

    if (spectrogramEngine != nullptr)
        spectrogramEngine->setActive (false);

    // The analyser's workers stop, but the objects stay; the destructor waits once more and then
    // destroys them.
    realTimeAnalyser.shutdown();
    enginesKept = true;
}

void OrvaleAudioProcessor::stopEngines()
{
    if (spectrogramEngine != nullptr)
    {
        spectrogramEngine->setActive (false);
        spectrogramEngine.reset();
    }

    spectrogramColumns.reset();
    realTimeAnalyser.shutdown();
    levelMetrics.reset();
}

//==============================================================================
void OrvaleAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Raised before the shutdown latch is read below. A shutdown that sets the latch and then sees
    // zero in flight therefore cannot miss a callback that got past this point.
    const InFlightScope inFlightScope (inFlight);

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    const double reportedRate = getSampleRate();
    const double r0 = reportedRate > 0.0 ? reportedRate : lastKnownSampleRate.load (std::memory_order_relaxed);
    const auto startTicks = juce::Time::getHighResolutionTicks();

    // Runs on every way out, after the block's work.
    struct TelemetryGuard
    {
        OrvaleAudioProcessor& owner;
        std::int64_t start;
        int n;
        double rate;
        ~TelemetryGuard() { owner.recordProcessBlockTelemetry (start, n, rate); }
    } telemetry { *this, startTicks, numSamples, r0 };

    // The Standalone app meters its input (an interface's inputs, a loopback
    // device): played back to the outputs it would feed the room's speakers
    // into the microphones, so it sends silence, on every way out.
    struct SilentOutputs
    {
        juce::AudioBuffer<float>& buffer;
        bool standalone;
        ~SilentOutputs()
        {
            if (standalone)
                buffer.clear();
        }
    } outputs { buffer, wrapperType == wrapperType_Standalone };

    // This is checked after both guards, so even a refused block is counted, recorded and, in the
    // standalone app, silenced.
    if (shutdownController.isShuttingDown())
        return;

    juce::ScopedNoDenormals noDenormals;
    // The MIDI buffer is cleared, so no MIDI leaves the plug-in.
    midi.clear();

    // Output channels beyond the inputs are zeroed, unless the buffer is already marked cleared.
    for (int ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        if (ch < numChannels && ! buffer.hasBeenCleared())
            buffer.clear (ch, 0, numSamples);

    // The rate falls back to the prepared rate, then to the last known one. It is stored so the
    // next block and the sample-to-seconds conversion have a rate.
    const double rate = r0 > 0.0 ? r0 : (preparedSampleRate > 0.0 ? preparedSampleRate : lastKnownSampleRate.load());
    lastKnownSampleRate.store (rate, std::memory_order_relaxed);

    if (numChannels == 0 || numSamples == 0 || ! prepared)
        return;

    realTimeAnalyser.setNonRealtime (isNonRealtime());

    // A refused push is counted as a queue overflow; the block is simply not analysed.
    if (realTimeAnalyser.pushAudio (buffer.getArrayOfReadPointers(), numChannels, numSamples, bpm) == orvale::RealTimeAnalyser::refused)
        realtimeMonitoring.analysisQueueOverflows.fetch_add (1, std::memory_order_relaxed);

    // Captured before updateTransportInfo overwrites them, so the stop and jump rules can compare
    // this block with the last.
    const bool wasPlaying = playing;
    const double previousPosition = previousPositionSeconds;
    juce::Optional<juce::AudioPlayHead::PositionInfo> position;

    if (auto* head = getPlayHead())
        position = head->getPosition();

    bool hostGaveTime = false;

    if (position.hasValue())
    {
        // Tempo and play state alone do not count as time from the host; only seconds or samples
        // do.
        hostGaveTime = position->getTimeInSeconds().hasValue() || position->getTimeInSamples().hasValue();
        updateTransportInfo (*position);
    }

    // updateTransportInfo already takes seconds, or samples / rate, or keeps
    // the stored position when neither is usable: that is what is published.
    publishedPositionSeconds = positionSeconds;
    publishedPlaying = playing;

    // Published every block, so the transport version rises once per processed block.
    publishTransportSnapshot (position.hasValue(), position.hasValue() ? &*position : nullptr, rate);
    realTimeAnalyser.noteTransportStanding (position.hasValue() && ! playing);

    feedMonoMix (buffer);
    computeBlockStatistics (buffer);

    const float* left = buffer.getReadPointer (0);
    // A mono buffer uses its one channel as both left and right.
    const float* right = numChannels > 1 ? buffer.getReadPointer (1) : left;
    stereoTap.writeBlock (left, right, numSamples);
    spectrumAnalyser.pushStereoSamples (left, right, numSamples);

    samplesSinceTransportReset.fetch_add (numSamples, std::memory_order_relaxed);
    // Used by the jump rule: 512 samples at 48 kHz is about 10.7 ms.
    lastBlockSeconds = (double) numSamples / std::max (1.0, rate);
    // Resets come after this block's count is added, so a reset zeroes the sample counter
    // including this block.
    applyTransportResets (wasPlaying, previousPosition, hostGaveTime);

    previousPositionSeconds = positionSeconds;
    // Published after the resets, so a reset requested on this block already shows as no reading.
    publishBlockResults (rate, numSamples);
    totalSamples += numSamples;
}

// Reactivates the engine on every block, which undoes releaseResources. A block larger than the
// scratch is mixed in chunks: 20000 samples with a 16384 scratch go as 16384 and then 3616.
void OrvaleAudioProcessor::feedMonoMix (const juce::AudioBuffer<float>& buffer) noexcept
{
    // The audio ring and the spectrogram take the same channel average, so it
    // is mixed once per chunk of the scratch and handed to both.
    if (spectrogramEngine != nullptr)
        spectrogramEngine->setActive (true);

    const int channels = buffer.getNumChannels();
    const int n = buffer.getNumSamples();
    const auto chunk = (int) spectrogramScratch.size();

    if (chunk == 0)
    {
        // With no scratch, all channels go to the ring unmixed and the spectrogram gets nothing.
        audioRing.push (buffer.getArrayOfReadPointers(), channels, n);
        return;
    }

    for (int start = 0; start < n; start += chunk)
    {
        const int count = juce::jmin (chunk, n - start);
        orvale::mixToMono (buffer.getArrayOfReadPointers(), channels, start, count, spectrogramScratch.data());
        audioRing.pushMono (spectrogramScratch.data(), count);

        if (spectrogramEngine != nullptr)
            spectrogramEngine->pushSamples (spectrogramScratch.data(), count);
    }
}

void OrvaleAudioProcessor::computeBlockStatistics (const juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    const float* left = buffer.getReadPointer (0);
    const float* right = buffer.getNumChannels() != 1 ? buffer.getReadPointer (1) : left;

    if (right == nullptr)
        right = left;

    // Digital silence after half a second of it: the band filters hold only
    // zeros by then (denormals are flushed here), so every value below is
    // zero without running them. A stopped host sends this all day.
    const bool zeroBlock = orvale::ZeroTracker::allZero (left, n) && (right == left || orvale::ZeroTracker::allZero (right, n));
    // The check uses the count from before this block. At 48 kHz with 512-sample blocks, 24000
    // samples are needed, so the 48th all-zero block in a row is the first one settled.
    const bool settled = zeroBlock && silentSamplesInARow >= (juce::int64) (0.5 * preparedSampleRate);
    silentSamplesInARow = zeroBlock ? silentSamplesInARow + n : 0;

    if (settled)
    {
        // Settled blocks still push entries carrying n, so consumers of both FIFOs keep counting
        // time.
        blockPeakLeftDbfs = blockPeakRightDbfs = -120.0f;
        levelFifo.push ({ 0.0f, 0.0f, 0.0f, 0.0f, n });
        bandFifo.push ({ 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, n, false });
        return;
    }

    float maxL = 0.0f, maxR = 0.0f, maxM = 0.0f, maxS = 0.0f;
    int clips = 0;
    double lowSum = 0.0, midSum = 0.0, highSum = 0.0;
    const int chunk = bandScratch.getNumSamples();

    // A chunk at a time: peaks and the mid signal first, then the three band
    // filters side by side in one pass over it.
    for (int start = 0; start < n && chunk > 0; start += chunk)
    {
        const int count = juce::jmin (chunk, n - start);
        float* mids = bandScratch.getWritePointer (0);

        for (int i = 0; i < count; ++i)
        {
            const float l = left[start + i], r = right[start + i];
            const float mid = (l + r) * 0.5f;
            const float side = (l - r) * 0.5f;
            maxL = juce::jmax (maxL, std::abs (l));
            maxR = juce::jmax (maxR, std::abs (r));
            maxM = juce::jmax (maxM, std::abs (mid));
            maxS = juce::jmax (maxS, std::abs (side));
            // A sample counts as clipped when either channel reaches full scale, 1.0, in
            // magnitude.
            clips += (std::abs (l) >= 1.0f || std::abs (r) >= 1.0f) ? 1 : 0;
            mids[i] = mid;
        }

        float* low = bandScratch.getWritePointer (1);
        float* band = bandScratch.getWritePointer (2);
        float* high = bandScratch.getWritePointer (3);
        // The mid signal feeds all four filter inputs; the fourth output goes to the fifth scratch
        // row.
        bandFilters.process ({ mids, mids, mids, mids }, { low, band, high, bandScratch.getWritePointer (4) }, count);

        for (int i = 0; i < count; ++i)
        {
            lowSum += (double) low[i] * low[i];
            midSum += (double) band[i] * band[i];
            highSum += (double) high[i] * high[i];
        }
    }

    levelFifo.push ({ maxL, maxR, maxM, maxS, n });
    blockPeakLeftDbfs = peakDbfs (maxL);
    blockPeakRightDbfs = peakDbfs (maxR);

    // n is never zero here, because processBlock returns early for empty blocks.
    const double inv = 1.0 / (double) n;
    // Four times the RMS, clamped to 1: an RMS of 0.1 gives 0.4, and any RMS of 0.25 or more gives
    // 1.
    auto level = [inv] (double sum) { return juce::jlimit (0.0f, 1.0f, (float) (4.0 * std::sqrt (sum * inv))); };
    const float low = level (lowSum), mid = level (midSum), high = level (highSum);
    const float largest = juce::jlimit (0.0f, 1.0f, juce::jmax (high, mid, low));
    const float clipRatio = juce::jlimit (0.0f, 1.0f, (float) clips / (float) n);
    bandFifo.push ({ low, mid, high, largest, clipRatio, n, clips > 0 });
}

void OrvaleAudioProcessor::applyTransportResets (bool wasPlaying, double previousPosition, bool hostGaveTime) noexcept
{
    const double position = positionSeconds;
    const bool restartLoudness = resetOnTransport.load (std::memory_order_relaxed);

    // Without any time from the host the stored position never moves; the
    // position rules would then reset the integration on every block and the
    // meters would never show a reading.
    const bool inFirst100ms = hostGaveTime && position >= 0.0 && position < 0.1;
    // A backward move of more than 50 ms counts as a jump back: 10.0 s followed by 9.9 s
    // qualifies.
    const bool jumpedBack = hostGaveTime && previousPosition > position + 0.05;

    // The history marks where the programme stopped or jumped, whatever
    // the loudness does then. A block moves a playing position by its own
    // length; a larger move either way is a jump.
    if (! playing && wasPlaying)
        realTimeAnalyser.noteTransportStop();
    else if (playing && wasPlaying && hostGaveTime && std::abs (position - previousPosition) > lastBlockSeconds + 0.05)
        realTimeAnalyser.noteTransportJump();

    // On a stop or near the start, the audio ring and sample counter always reset. Loudness
    // restarts only when reset-on-transport is on.
    if ((! playing && wasPlaying) || inFirst100ms)
    {
        audioRing.reset (false);
        samplesSinceTransportReset.store (0, std::memory_order_relaxed);

        if (restartLoudness)
        {
            realTimeAnalyser.requestReset();
            levelMetrics.requestReset();
        }
    }
    else if (jumpedBack && restartLoudness)
    {
        realTimeAnalyser.requestReset();
        levelMetrics.requestReset();
    }
}

void OrvaleAudioProcessor::publishBlockResults (double sampleRate, int numSamples) noexcept
{
    const auto& analysis = realTimeAnalyser.getSnapshot();
    auto metering = analysis.loadReadouts();
    const auto analysisFrame = analysis.frameCounter.load (std::memory_order_relaxed);

    // Between a reset and the worker's first pass after it the snapshot holds
    // the old readings or the reset values (-70): neither is a measurement,
    // and a meter that flashes "-70.0" on Reset looks broken.
    if (analysisFrame == 0 || realTimeAnalyser.isResetPending())
    {
        metering = noReadingYet (metering);
        recentTruePeak = -120.0f;
    }
    else
    {
        // The true peak of everything analysed since the previous record: the
        // snapshot's own is its last chunk's, and the chunks in between would
        // never be seen. A record with nothing new analysed repeats it.
        realTimeAnalyser.getSnapshot().takeRecentTruePeak (recentTruePeak);
        metering.truePeakRecentDbtp = recentTruePeak;
    }

    // Each record's sample peaks are its own block's, measured here: no
    // block goes unseen, and none waits for the analysis.
    metering.samplePeakLeftDbfs = blockPeakLeftDbfs;
    metering.samplePeakRightDbfs = blockPeakRightDbfs;
    metering.samplePeakDbfs = std::max (blockPeakLeftDbfs, blockPeakRightDbfs);

    // While the analyser has published no frame, each record takes the next value of a counter
    // that rebuilds reset to zero.
    const std::int64_t frameIndex = analysisFrame != 0 ? (std::int64_t) analysisFrame : ++fallbackFrameCounter;

    orvale::LiveMetricsState::Snapshot live;
    live.integratedLufs = metering.lufsIntegrated;
    live.shortTermLufs = metering.lufsShortTerm;
    live.loudnessRangeLu = metering.loudnessRangeLu;
    live.peakDbtp = metering.peakDbtp;
    live.dynamicRangeDb = metering.dynamicRangeDb;
    live.correlation = metering.correlation;
    live.lowBandPower = metering.lowBandPower;
    live.timeSeconds = positionSeconds;
    live.truePeakOver = metering.truePeakOver;
    live.frameIndex = frameIndex;
    liveMetrics.publish (live);
    liveMetrics.publishSignalCoreFrame (metering.lufsMomentary, metering.peakDbtp, metering.correlation, metering.lufsShortTerm);

    orvale::UiSnapshot ui;
    ui.sampleRate = sampleRate;
    ui.bpm = bpm;
    ui.timeSeconds = positionSeconds;
    // Quarter notes from seconds: 30 s at 120 BPM gives 60.
    ui.ppqPosition = bpm > 0.0 ? positionSeconds * bpm / 60.0 : 0.0;
    ui.frameIndex = frameIndex;
    ui.metering = metering;
    // totalSamples is added only after this, so a record's sample position is the start of its own
    // block.
    ui.samplePosition = totalSamples;
    ui.sampleCounter = totalSamples;
    ui.blockSize = numSamples;
    ui.isPlaying = playing;
    uiSnapshotRing.push (ui);
}

void OrvaleAudioProcessor::recordProcessBlockTelemetry (std::int64_t startTicks, int numSamples, double sampleRate) noexcept
{
    if (startTicks > 0 && numSamples > 0 && sampleRate > 0.0)
        realtimeMonitoring.recordCallbackFromStart (startTicks, numSamples, sampleRate, uiSnapshotRing.getNumWaiting());
}

void OrvaleAudioProcessor::updateTransportInfo (const juce::AudioPlayHead::PositionInfo& info)
{
    // The last tempo is kept when the host gives none.
    if (auto tempo = info.getBpm())
        bpm = *tempo;

    // A non-finite seconds value is ignored, and samples are tried next; when neither is usable,
    // the stored position stays.
    if (auto seconds = info.getTimeInSeconds(); seconds.hasValue() && std::isfinite (*seconds))
    {
        positionSeconds = *seconds;
    }
    else if (auto samples = info.getTimeInSamples(); samples.hasValue())
    {
        // Some hosts report time only in samples; without this the stored
        // position would sit at 0 s forever.
        const double rate = lastKnownSampleRate.load (std::memory_order_relaxed);

        // Converts 96000 samples at 48 kHz to 2.0 s; with no known rate yet, the position is left
        // as it was.
        if (rate > 0.0)
            positionSeconds = (double) *samples / rate;
    }

    playing = info.getIsPlaying();
}

void OrvaleAudioProcessor::publishTransportSnapshot (bool hasHostPosition,
                                                     const juce::AudioPlayHead::PositionInfo* info,
                                                     double sampleRate) noexcept
{
    orvale::TransportSnapshot s;
    // Versions start at 1 and rise by one per publish.
    s.version = transportVersion.fetch_add (1, std::memory_order_acq_rel) + 1;
    s.hasHostPosition = hasHostPosition;
    s.sampleRate = sampleRate;

    if (hasHostPosition && info != nullptr)
    {
        s.timeSeconds = info->getTimeInSeconds().orFallback (0.0);
        s.timeSamples = info->getTimeInSamples().orFallback (-1);
        s.ppqPosition = info->getPpqPosition().orFallback (0.0);
        // The host's fields take fixed fallbacks: 120 BPM without a tempo and -1 without a sample
        // time. Without a host position, the stored tempo and position are used instead.
        s.bpm = info->getBpm().orFallback (120.0);
        s.isPlaying = info->getIsPlaying();
        s.isRecording = info->getIsRecording();
        s.isLooping = info->getIsLooping();
    }
    else
    {
        s.timeSeconds = positionSeconds;
        s.timeSamples = -1;
        s.ppqPosition = bpm > 0.0 ? positionSeconds * bpm / 60.0 : 0.0;
        s.bpm = bpm;
        s.isPlaying = playing;
    }

    transportSnapshots.publish (s);
}

//==============================================================================
void OrvaleAudioProcessor::setUiSessionState (const juce::String& state)
{
    // The session string is shared between the message thread and state saving, so both reads and
    // writes take the lock.
    const juce::ScopedLock sl (sessionLock);
    uiSessionState = state;
}

juce::String OrvaleAudioProcessor::getUiSessionState() const
{
    const juce::ScopedLock sl (sessionLock);
    return uiSessionState;
}

// Runs once per accepted shutdown. It tells the editor on the message thread, suspends processing,
// waits for processBlock to drain, then destroys or only stops the engines, and clears the session
// string.
void OrvaleAudioProcessor::beginShutdown (orvale::ShutdownReason reason)
{
    if (! shutdownController.beginShutdown (reason))
        return;

    logShutdownMarker ("processor.begin", reason);

    if (auto* editor = getActiveEditor())
    {
        juce::Component::SafePointer<juce::AudioProcessorEditor> weakEditor (editor);

        auto notify = [weakEditor]
        {
            // The safe pointer and the cast make the call a no-op if the editor is gone, or if it
            // is not ours, by the time an async call runs.
            if (auto* ours = dynamic_cast<OrvaleAudioProcessorEditor*> (weakEditor.getComponent()))
                ours->notifyHostShutdown();
        };

        if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
        {
            if (mm->isThisTheMessageThread())
                notify();
            else
                juce::MessageManager::callAsync (std::move (notify));
        }
    }

    suspendProcessing (true);

    // On a timeout the engines stay in place, because a callback may still be using them; only
    // their threads stop.
    if (waitForProcessBlockDrain (shutdownDrainTimeoutMs))
        stopEngines();
    else
        stopWorkersKeepingEngines();

    {
        const juce::ScopedLock sl (sessionLock);
        uiSessionState.clear();
    }

    logShutdownMarker ("processor.end", reason);
    // Balances the retain in the constructor.
    orvale::DebugLog::get().release();
}

void OrvaleAudioProcessor::logShutdownMarker (const char* marker, orvale::ShutdownReason reason) const
{
    orvale::DebugLog::get().logf ("Shutdown", "%s id=%d reason=%s", marker, lifetime.getId(),
                                  orvale::diagnostics::shutdownReasonToString (reason).toRawUTF8());
}

// Polls every millisecond until nothing is in flight or the timeout passes. The result is a final
// check, so a timeout of 0 is a single look. Unsigned subtraction keeps the elapsed time right
// across a wrap of the counter.
bool OrvaleAudioProcessor::waitForProcessBlockDrain (int timeoutMs) const
{
    const auto start = juce::Time::getMillisecondCounter();
    const auto limit = (juce::uint32) juce::jmax (0, timeoutMs);

    while (inFlight.load (std::memory_order_seq_cst) != 0)
    {
        if (juce::Time::getMillisecondCounter() - start >= limit)
            break;

        juce::Thread::sleep (1);
    }

    return inFlight.load (std::memory_order_seq_cst) == 0;
}

//==============================================================================
juce::AudioProcessorEditor* OrvaleAudioProcessor::createEditor()
{
    return new OrvaleAudioProcessorEditor (*this);
}

void OrvaleAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The var takes over the object's reference count, so it is not deleted by hand.
    auto* root = new juce::DynamicObject();

    juce::String apvtsXml;

    if (auto xml = apvts.copyState().createXml())
        apvtsXml = xml->toString();

    root->setProperty ("orvale_state", projectState.toJson());
    root->setProperty ("apvts", apvtsXml);
    root->setProperty ("ui_session_v1", getUiSessionState());

    // Written across several lines, with up to 15 decimal places, as UTF-8 without a terminator;
    // the stream appends to whatever destData already holds.
    const auto text = juce::JSON::toString (juce::var (root), false, 15);
    juce::MemoryOutputStream out (destData, true);
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void OrvaleAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 1)
        return;

    juce::var parsed;

    // An oversized chunk is never parsed. parsed then stays void, and only the steps after the
    // object branch run.
    if (sizeInBytes <= maxStateBytes)
        orvale::SafeJson::parseUtf8 (data, (size_t) sizeInBytes, parsed);

    if (parsed.isObject())
    {
        projectState.applyJson (parsed.getProperty ("orvale_state", {}));

        const auto apvtsText = parsed.getProperty ("apvts", {}).toString();

        // The parameter tree is replaced only by usable XML; anything else leaves the current
        // tree.
        if (apvtsText.isNotEmpty())
            if (auto xml = juce::parseXML (apvtsText); xml != nullptr && isUsableStateXml (*xml))
                apvts.replaceState (juce::ValueTree::fromXml (*xml));

        // A chunk without the key sets the session string to empty.
        setUiSessionState (parsed.getProperty ("ui_session_v1", {}).toString());
    }

    // These run for every chunk, even an unparsed one: old switches are stripped, the quality is
    // re-applied from the tree, and both meters reset.
    removeLegacySpectrogramSwitches (apvts.state);
    setSpectrogramQuality (getSpectrogramQuality());
    realTimeAnalyser.requestReset();
    levelMetrics.requestReset();
}

bool OrvaleAudioProcessor::isUsableStateXml (const juce::XmlElement& xml)
{
    // Someone else's chunk may carry any XML; only a tree of our own type with
    // proper names can become the state (an empty name is not an identifier).
    std::function<bool (const juce::XmlElement&)> wellFormed = [&] (const juce::XmlElement& e)
    {
        if (e.isTextElement())
            return true;

        if (! juce::XmlElement::isValidXmlName (e.getTagName()))
            return false;

        for (int i = 0; i < e.getNumAttributes(); ++i)
            if (e.getAttributeName (i).isEmpty())
                return false;

        for (auto* child : e.getChildIterator())
            if (! wellFormed (*child))
                return false;

        return true;
    };

    // The root must carry the parameter tree's tag. Every element below it needs a valid XML name
    // and non-empty attribute names; text elements pass.
    return xml.hasTagName ("PARAMETERS") && wellFormed (xml);
}

void OrvaleAudioProcessor::removeLegacySpectrogramSwitches (juce::ValueTree tree)
{
    if (! tree.isValid())
        return;

    tree.removeProperty ("spectrogramEnabled", nullptr);

    // Walks backwards so removing a child does not shift indices still to be visited; removed
    // children are not searched further.
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        auto child = tree.getChild (i);

        if (child.getProperty ("id").toString() == "spectrogramEnabled")
            tree.removeChild (i, nullptr);
        else
            removeLegacySpectrogramSwitches (child);
    }
}

juce::Result OrvaleAudioProcessor::saveArrangementToFile (const juce::File& file) const
{
    return arrPersistence.saveToFile (projectState, file);
}

juce::Result OrvaleAudioProcessor::loadArrangementFromFile (const juce::File& file)
{
    return arrPersistence.loadFromFile (projectState, file);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OrvaleAudioProcessor();
}
