#include "OfflineAnalyser.h"

#include "AudioContainerCheck.h"
#include "CancellableInputStream.h"
#include "core/ChannelMix.h"
#include "core/RegularFileReader.h"
#include "metering/Ebur128Meter.h"
#include "metering/ProgrammeStatistics.h"
#include "services/VantorAnalytics.h"

#include <juce_cryptography/juce_cryptography.h>
#include <openssl/evp.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_events/juce_events.h>

#include <array>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace orvale
{

namespace
{
double toDb (double linear)
{
    return 20.0 * std::log10 (linear);
}

std::atomic<int> runningRequests { 0 };
} // namespace

/** The cache as a request reaches it: through this gate, which the analyser
    closes when it goes, so that a request left running never touches a
    cache its owner has destroyed. */
struct OfflineAnalyser::CacheGate
{
    explicit CacheGate (AnalysisCache& c) : cache (&c) {}

    std::optional<AnalysisResult> lookup (const AnalysisIdentity& identity)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return cache != nullptr ? cache->lookup (identity) : std::nullopt;
    }

    void store (const AnalysisIdentity& identity, const AnalysisResult& result)
    {
        const std::lock_guard<std::mutex> lock (mutex);

        if (cache != nullptr)
            cache->store (identity, result);
    }

    void close()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        cache = nullptr;
    }

    std::mutex mutex;
    AnalysisCache* cache;
};

/** Everything one request's thread touches, shared with the analyser until
    the request ends or is left behind. */
struct OfflineAnalyser::Request
{
    juce::File file;
    Config config;
    StreamOpener openStream;
    std::shared_ptr<CacheGate> cache;
    CompletionCallback completion;
    ProgressCallback progress;
    FailureCallback failure;
    std::function<void (const juce::String&)> recordFailure;
    Token token; // false once nothing may be delivered any more

    std::atomic<bool> stop { false };
    std::atomic<bool> handedOver { false }; // the result or the failure went out

    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;

    bool keepGoing() const noexcept { return ! stop.load() && token->load(); }

    void finish()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            finished = true;
        }

        ended.notify_all();
    }

    bool waitUntilFinished (int milliseconds)
    {
        std::unique_lock<std::mutex> lock (mutex);
        return ended.wait_for (lock, std::chrono::milliseconds (milliseconds), [this] { return finished; });
    }

    bool isFinished()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return finished;
    }
};

OfflineAnalyser::OfflineAnalyser (AnalysisCache& c)
    : cacheGate (std::make_shared<CacheGate> (c))
{
}

OfflineAnalyser::~OfflineAnalyser()
{
    shutdown();
}

int OfflineAnalyser::getRunningRequestCount() noexcept
{
    return runningRequests.load();
}

bool OfflineAnalyser::isBusy() const
{
    return current != nullptr && ! current->isFinished();
}

juce::String OfflineAnalyser::configHashText (const Config& c)
{
    return "bassUpperHz=" + juce::String (c.bassUpperHz, 6) + ";" + "midUpperHz=" + juce::String (c.midUpperHz, 6) + ";"
           + "highUpperHz=" + juce::String (c.highUpperHz, 6) + ";" + "fftOrder=" + juce::String (c.fftOrder) + ";"
           + "analyzerVersion=" + c.analyzerVersion + ";";
}

juce::String OfflineAnalyser::computeConfigHash (const Config& c)
{
    const auto text = configHashText (c);
    return juce::SHA256 (text.toRawUTF8(), text.getNumBytesAsUTF8()).toHexString();
}

juce::String OfflineAnalyser::computePcmHash (juce::AudioFormatReader& reader, const std::function<bool()>& keepGoing)
{
    // OpenSSL's SHA-256 uses the processor's SHA extensions where present;
    // JUCE's portable one took a third of a whole analysis. Same digest.
    std::unique_ptr<EVP_MD_CTX, decltype (&EVP_MD_CTX_free)> context (EVP_MD_CTX_new(), &EVP_MD_CTX_free);

    if (context == nullptr || EVP_DigestInit_ex (context.get(), EVP_sha256(), nullptr) != 1)
        return {};

    // Block by block, the decoded floats as one continuous little-endian
    // byte sequence, frame after frame.
    const int channels = (int) reader.numChannels;
    juce::AudioBuffer<float> block (juce::jmax (1, channels), readBlockFrames);
    std::vector<juce::uint32> words ((size_t) readBlockFrames * (size_t) juce::jmax (1, channels));
    watchForEarlyEnd (reader);

    for (juce::int64 done = 0; channels > 0 && done < reader.lengthInSamples;)
    {
        if (keepGoing && ! keepGoing())
            return {};

        const auto frames = (int) std::min<juce::int64> (readBlockFrames, reader.lengthInSamples - done);
        block.setSize (channels, frames, false, false, true);
        reader.read (&block, 0, frames, done, true, true);

        // A compressed file that ends early decodes as silence, and a damaged
        // one can make every later read a slow search of the whole file: the
        // hash of what is not there is no use to anybody.
        if (endedEarly (reader, done + frames))
            return {};

        for (int c = 0; c < channels; ++c)
        {
            const float* src = block.getReadPointer (c);

            for (int i = 0; i < frames; ++i)
                words[(size_t) i * (size_t) channels + (size_t) c]
                    = juce::ByteOrder::swapIfBigEndian (std::bit_cast<juce::uint32> (src[i]));
        }

        EVP_DigestUpdate (context.get(), words.data(), (size_t) frames * (size_t) channels * sizeof (juce::uint32));
        done += frames;
    }

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;

    if (EVP_DigestFinal_ex (context.get(), digest, &length) != 1)
        return {};

    return juce::String::toHexString (digest, (int) length, 0);
}

juce::String OfflineAnalyser::formatTime (double seconds)
{
    const auto tenths = (juce::int64) std::floor (std::max (0.0, seconds) * 10.0 + 0.5);
    const auto minutes = tenths / 600;
    const auto rest = (double) (tenths % 600) / 10.0;
    return juce::String (minutes) + ":" + juce::String (rest, 1).paddedLeft ('0', 4);
}

juce::String OfflineAnalyser::describeTruncation (juce::int64 framesPresent, juce::int64 framesDeclared, double sampleRate)
{
    const double rate = sampleRate > 0.0 ? sampleRate : 1.0;
    return "truncated: the audio ends at " + formatTime ((double) framesPresent / rate) + " of "
           + formatTime ((double) framesDeclared / rate);
}

void OfflineAnalyser::watchForEarlyEnd (juce::AudioFormatReader& reader)
{
    if (auto* source = dynamic_cast<CancellableInputStream*> (reader.input))
        source->forgetEnd();
}

bool OfflineAnalyser::endedEarly (const juce::AudioFormatReader& reader, juce::int64 framesRead)
{
    // A compressed file cut short decodes as silence from where its data
    // ends. The decoder reads ahead by less than a block, so running out
    // more than a block before the declared end is an early end. Only the
    // stream we opened knows whether the file ran out.
    auto* source = dynamic_cast<CancellableInputStream*> (reader.input);
    return source != nullptr && source->reachedEnd() && ! source->wasCancelled()
           && reader.lengthInSamples - framesRead > (juce::int64) readBlockFrames;
}

std::unique_ptr<juce::AudioFormatReader> OfflineAnalyser::openAudioFile (const juce::File& file, juce::String& failure)
{
    return openReader (file, {}, {}, failure);
}

std::unique_ptr<juce::AudioFormatReader> OfflineAnalyser::openReader (const juce::File& f, const StreamOpener& opener,
                                                                       const std::function<bool()>& keepGoing,
                                                                       juce::String& failure)
{
    // Checked before anything is read: a FIFO would block the read for
    // good, a directory or a device is no audio file.
    auto why = RegularFileReader::Status::ok;
    auto source = opener ? opener (f) : RegularFileReader::openStream (f, why);

    if (source == nullptr)
    {
        failure = opener ? juce::String ("cannot read it") : RegularFileReader::describe (why);
        return nullptr;
    }

    auto stream = std::make_unique<CancellableInputStream> (std::move (source), keepGoing);

    if (auto damage = AudioContainerCheck::findDamage (*stream); damage.isNotEmpty())
    {
        failure = damage;
        return nullptr;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));

    if (reader == nullptr)
    {
        failure = "cannot decode it";
        return nullptr;
    }

    if (const auto unsupported = checkSupported (*reader); unsupported.isNotEmpty())
    {
        failure = "unsupported: " + unsupported;
        return nullptr;
    }

    // A file cut short is reported, never padded with silence.
    const auto declared = reader->lengthInSamples;
    limitToFramesPresent (f, *reader);

    if (reader->lengthInSamples < declared)
    {
        failure = describeTruncation (reader->lengthInSamples, declared, reader->sampleRate);
        return nullptr;
    }

    return reader;
}

juce::String OfflineAnalyser::checkSupported (const juce::AudioFormatReader& reader)
{
    if (reader.numChannels > (unsigned) maxChannels)
        return juce::String (reader.numChannels) + " channels (at most " + juce::String (maxChannels) + ")";

    // Loudness weighs each channel by its place; a layout BS.1770 does not
    // describe has no loudness to report.
    if (! Ebur128Meter::isMeasurableLayout ((int) reader.numChannels))
        return juce::String (reader.numChannels) + " channels (mono, stereo, 5.0, 5.1 or 7.1)";

    if (! (reader.sampleRate >= minSampleRate && reader.sampleRate <= maxSampleRate))
        return "sample rate " + juce::String (reader.sampleRate, 0) + " Hz (" + juce::String ((int) minSampleRate) + " to "
               + juce::String ((int) maxSampleRate) + ")";

    // JUCE's WAV and AIFF readers open other sample sizes but leave the
    // buffer unwritten, so whatever memory held before would be measured.
    const auto bits = reader.bitsPerSample;
    const bool pcmContainer = reader.getFormatName() == "WAV file" || reader.getFormatName() == "AIFF file";

    if (pcmContainer && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return juce::String (bits) + "-bit samples (8, 16, 24 or 32)";

    return {};
}

juce::String OfflineAnalyser::describeFailure (const juce::File& f)
{
    auto status = RegularFileReader::Status::ok;
    auto stream = RegularFileReader::openStream (f, status);

    if (stream == nullptr)
        return RegularFileReader::describe (status);

    juce::AudioFormatManager probeFormats;
    probeFormats.registerBasicFormats();

    if (std::unique_ptr<juce::AudioFormatReader> probe { probeFormats.createReaderFor (std::move (stream)) }; probe != nullptr)
        if (const auto why = checkSupported (*probe); why.isNotEmpty())
            return "unsupported: " + why;

    return "cannot decode it";
}

void OfflineAnalyser::limitToFramesPresent (const juce::File& f, juce::AudioFormatReader& reader)
{
    // A WAV or AIFF cut short (an interrupted render, recording or copy) still
    // declares its full length, and the reader pads the missing part with
    // silence: a header claiming hours would be measured as hours of it,
    // diluting every average. Mapping the file shows how many frames it holds.
    // Only the format that opened the file maps it: another one reading the
    // same bytes as its own can find a header JUCE's mapped readers handle
    // badly (a frame of no bytes, an unset byte order).
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    const auto name = reader.getFormatName();

    for (juce::AudioFormat* format : { static_cast<juce::AudioFormat*> (&wav), static_cast<juce::AudioFormat*> (&aiff) })
    {
        if (format->getFormatName() != name)
            continue;

        std::unique_ptr<juce::MemoryMappedAudioFormatReader> probe (format->createMemoryMappedReader (f));

        if (probe == nullptr || probe->lengthInSamples != reader.lengthInSamples || probe->numChannels != reader.numChannels)
            continue;

        // JUCE's mapping divides by the frame's size: a header of another
        // format read as this one may give it none (a crash the fuzzer found).
        const auto bytesPerFrame = (juce::int64) probe->numChannels * (juce::int64) (probe->bitsPerSample / 8);

        if (bytesPerFrame <= 0 || probe->bitsPerSample % 8 != 0)
            continue;

        juce::int64 present = reader.lengthInSamples;

        if (probe->mapEntireFile())
            present = probe->getMappedSection().getEnd();
        else if (reader.lengthInSamples * bytesPerFrame > f.getSize())
            present = 0; // nothing of the data is there to map

        reader.lengthInSamples = juce::jlimit<juce::int64> (0, reader.lengthInSamples, present);
        return;
    }
}

AnalysisResult OfflineAnalyser::performAnalysis (juce::AudioFormatReader& reader, const AnalysisIdentity& identity,
                                                 const Config& config, const ProgressCallback& onProgress,
                                                 const std::function<bool()>& keepGoing)
{
    AnalysisResult r;
    r.identity = identity;
    r.sampleRate = reader.sampleRate;
    r.channels = (int) reader.numChannels;
    const auto length = reader.lengthInSamples;
    r.durationSeconds = reader.sampleRate > 0.0 ? (double) length / reader.sampleRate : 0.0;
    r.analysedAtMs = juce::Time::currentTimeMillis();

    if (length < 1 || r.channels < 1)
    {
        r.completed = length < 1;
        return r;
    }

    const int channels = r.channels;
    Ebur128Meter meter;
    meter.prepare (reader.sampleRate, channels, readBlockFrames, Ebur128Meter::Readout::wholeFile);
    ProgrammeStatistics programme;
    programme.prepare (reader.sampleRate, channels);

    const int order = juce::jlimit (4, 16, config.fftOrder);
    const int n = 1 << order;
    juce::dsp::FFT fft (order);
    juce::dsp::WindowingFunction<float> window ((size_t) n, juce::dsp::WindowingFunction<float>::hann, true);
    const double binWidth = reader.sampleRate / n;
    const int lastBin = std::max (2, n / 2) - 1;

    // Band edges as bin ranges, decided once with the same per-bin test.
    std::array<int, 4> bandStart { 1, 1, 1, 1 };

    for (int bin = 1; bin <= lastBin; ++bin)
    {
        const double f = bin * binWidth;
        const int band = f < config.bassUpperHz ? 0 : (f < config.midUpperHz ? 1 : (f <= config.highUpperHz ? 2 : 3));

        for (int b = band + 1; b < 4; ++b)
            bandStart[(size_t) b] = bin + 1;
    }

    juce::AudioBuffer<float> block (channels, readBlockFrames);
    std::vector<float> interleaved ((size_t) readBlockFrames * (size_t) channels);
    std::vector<float> mono ((size_t) readBlockFrames), fftData ((size_t) (2 * n));
    std::array<double, 3> bandEnergy {};

    double correlationSum = 0.0;
    juce::int64 sampleCount = 0, framesRead = 0, clipped = 0, nonFinite = 0;
    int correlationBlocks = 0, spectralFrames = 0;
    watchForEarlyEnd (reader);

    while (framesRead < length)
    {
        if (keepGoing && ! keepGoing())
            return r;

        const auto frames = (int) std::min<juce::int64> (readBlockFrames, length - framesRead);
        block.setSize (channels, frames, false, false, true);
        reader.read (&block, 0, frames, framesRead, true, true);

        if (endedEarly (reader, framesRead + frames))
        {
            r.failure = describeTruncation (framesRead, length, reader.sampleRate);
            return r;
        }

        // Non-finite samples are counted and measured as zeros everywhere:
        // one NaN would otherwise poison every sum it reaches.
        for (int c = 0; c < channels; ++c)
        {
            float* x = block.getWritePointer (c);

            for (int i = 0; i < frames; ++i)
            {
                if (! std::isfinite (x[i]))
                {
                    x[i] = 0.0f;
                    ++nonFinite;
                }
            }
        }

        for (int c = 0; c < channels; ++c)
        {
            const float* src = block.getReadPointer (c);
            float* dst = interleaved.data() + c;
            // Four running counts, so that the loop vectorises. The peak and
            // the sum of squares are the programme statistics' (below).
            juce::int64 overs[4] {};
            int i = 0;

            auto take = [&] (int lane)
            {
                const float v = src[i];
                dst[(size_t) i * (size_t) channels] = v;
                overs[lane] += std::abs (v) >= 1.0f ? 1 : 0;
            };

            for (; i + 4 <= frames;)
                for (int lane = 0; lane < 4; ++lane, ++i)
                    take (lane);

            for (; i < frames; ++i)
                take (0);

            clipped += (overs[0] + overs[1]) + (overs[2] + overs[3]);
        }

        sampleCount += (juce::int64) frames * channels;
        // In parts that end on the 100 ms steps the live meter reads its
        // windows at, so that its maxima and PSR are the file's too.
        for (int done = 0; done < frames;)
        {
            const int part = std::min (frames - done, programme.framesToStepEnd());
            const float* partFrames = interleaved.data() + (size_t) done * (size_t) channels;
            meter.processInterleaved (partFrames, (unsigned long) part, done + part == frames);

            if (programme.addFrames (partFrames, channels, part, meter.getBlockTruePeakDbTP()))
                programme.endStepFromItsLoudness (meter.getLast100msLufs());

            done += part;
        }

        if (channels >= 2)
        {
            const float* left = block.getReadPointer (0);
            const float* right = block.getReadPointer (1);
            // Four lanes of each sum: one chain of additions would wait on
            // itself at every frame.
            double lrs[4] {}, lls[4] {}, rrs[4] {};
            int i = 0;

            for (; i + 4 <= frames; i += 4)
                for (int k = 0; k < 4; ++k)
                {
                    lrs[k] += (double) left[i + k] * right[i + k];
                    lls[k] += (double) left[i + k] * left[i + k];
                    rrs[k] += (double) right[i + k] * right[i + k];
                }

            for (; i < frames; ++i)
            {
                lrs[0] += (double) left[i] * right[i];
                lls[0] += (double) left[i] * left[i];
                rrs[0] += (double) right[i] * right[i];
            }

            const double lr = (lrs[0] + lrs[1]) + (lrs[2] + lrs[3]);
            const double ll = (lls[0] + lls[1]) + (lls[2] + lls[3]);
            const double rr = (rrs[0] + rrs[1]) + (rrs[2] + rrs[3]);

            const double d = std::sqrt (ll * rr);

            if (d > 1.0e-12)
            {
                correlationSum += lr / d;
                ++correlationBlocks;
            }
        }

        mixToMono (block.getArrayOfReadPointers(), channels, 0, frames, mono.data());

        for (int start = 0; start + n <= frames; start += n)
        {
            std::copy (mono.begin() + start, mono.begin() + start + n, fftData.begin());
            std::fill (fftData.begin() + n, fftData.end(), 0.0f);
            window.multiplyWithWindowingTable (fftData.data(), (size_t) n);

            // Squared magnitudes straight from the complex bins: the same
            // energies as squaring the magnitude spectrum, without a square
            // root per bin only to square it again.
            fft.performRealOnlyForwardTransform (fftData.data(), true);

            for (int b = 0; b < 3; ++b)
                for (int bin = bandStart[(size_t) b]; bin < bandStart[(size_t) b + 1]; ++bin)
                {
                    const double re = fftData[(size_t) (2 * bin)];
                    const double im = fftData[(size_t) (2 * bin + 1)];
                    bandEnergy[(size_t) b] += re * re + im * im;
                }

            ++spectralFrames;
        }

        framesRead += frames;

        if (onProgress)
            onProgress (0.1f + 0.85f * (float) ((double) framesRead / (double) length));
    }

    // The meter's floors (-120 LUFS, -240 dBTP) mean "no reading".
    auto reading = [] (double v) { return std::isfinite (v) && v > (double) Ebur128Meter::floorDb + 0.1 ? v : AnalysisResult::notComputed; };

    meter.updateShortTerm();
    r.integratedLufs = reading (meter.integrated);
    r.shortTermLufs = reading (meter.shortTerm);
    r.loudnessRangeLu = std::isnan (r.integratedLufs) ? AnalysisResult::notComputed : meter.loudnessRange;

    const float peak = programme.getLargestSample();

    if (sampleCount > 0 && peak > 0.0 && programme.getRmsDbfs() > ProgrammeStatistics::missing)
        r.crestDb = toDb (peak) - (double) programme.getRmsDbfs();

    if (spectralFrames > 0)
    {
        auto level = [spectralFrames] (double energy)
        {
            const double root = std::sqrt (energy / spectralFrames);
            return root > 0.0 ? toDb (root) : AnalysisResult::notComputed;
        };

        r.bassDb = level (bandEnergy[0]);
        r.midDb = level (bandEnergy[1]);
        r.highDb = level (bandEnergy[2]);
    }

    if (channels >= 2 && correlationBlocks > 0)
        r.correlation = correlationSum / correlationBlocks;
    else if (channels == 1)
        r.correlation = 1.0;

    r.samplePeakDbfs = peak > 0.0f ? toDb (peak) : AnalysisResult::notComputed;
    r.truePeakDbtp = peak > 0.0f ? reading (meter.getMaxTruePeakDbTP()) : AnalysisResult::notComputed;

    // Interpolation can only add to the samples' peak; a figure below it is
    // the interpolator's rounding, and the samples' peak is the truer one.
    if (std::isfinite (r.truePeakDbtp) && r.truePeakDbtp < r.samplePeakDbfs)
        r.truePeakDbtp = r.samplePeakDbfs;

    // Readings the programme has none of (no loudness above the gate, only
    // digital silence) stay NaN.
    auto statistic = [] (float v) { return v > ProgrammeStatistics::missing ? (double) v : AnalysisResult::notComputed; };
    r.maxMomentaryLufs = statistic (programme.getMaxMomentaryLufs());
    r.maxShortTermLufs = statistic (programme.getMaxShortTermLufs());
    r.psrDb = statistic (programme.getPsrDb());
    r.rmsDbfs = statistic (programme.getRmsDbfs());
    r.noiseFloorDbfs = statistic (programme.getNoiseFloorDbfs());

    if (std::isfinite (r.truePeakDbtp) && std::isfinite (r.integratedLufs))
        r.plrDb = r.truePeakDbtp - r.integratedLufs;

    r.clippedSamples = clipped;
    r.nonFiniteSamples = nonFinite;
    r.completed = true;

    if (onProgress)
        onProgress (1.0f);

    return r;
}

void OfflineAnalyser::analyseFile (const juce::File& f, CompletionCallback onComplete)
{
    analyseFile (f, std::move (onComplete), {}, Config {});
}

void OfflineAnalyser::analyseFile (const juce::File& f, CompletionCallback onComplete, ProgressCallback onProgress,
                                   const Config& newConfig, FailureCallback onFailure)
{
    if (shutDown)
        return;

    cancelCurrent();

    if (analytics != nullptr && onComplete != nullptr)
    {
        // Read when the result arrives: the editor may have taken the facade
        // away by then. Delivered only while the request's token holds, which
        // this analyser clears before it goes.
        onComplete = [this, inner = std::move (onComplete)] (const AnalysisResult& result, bool fromCache)
        {
            if (auto* a = analytics)
            {
                if (result.completed)
                    a->trackAnalysisCompleted (fromCache);
                else
                    a->trackAnalysisFailed ("analysis_interrupted");
            }

            inner (result, fromCache);
        };
    }

    auto request = std::make_shared<Request>();
    request->file = f;
    request->config = newConfig;
    request->openStream = openStream;
    request->cache = cacheGate;
    request->completion = std::move (onComplete);
    request->progress = std::move (onProgress);
    request->failure = std::move (onFailure);
    request->token = std::make_shared<std::atomic<bool>> (true);
    request->recordFailure = [this, token = request->token] (const juce::String& errorType) { postFailure (errorType, token); };

    if (analytics != nullptr)
        analytics->trackAnalysisStarted (newConfig.analyzerVersion);

    current = request;
    runningRequests.fetch_add (1);

    try
    {
        // Detached from the start: nothing ever waits for it longer than a
        // stop's short while, and nothing may kill it.
        std::thread ([request] { runRequest (request); }).detach();
        actor.activate (lifetime.getTag(), "WorkerThread", "Thread");
    }
    catch (const std::system_error&)
    {
        runningRequests.fetch_sub (1);
        request->finish();
        postFailure ("unreadable_file", request->token);
    }
}

void OfflineAnalyser::runRequest (std::shared_ptr<Request> request)
{
    juce::Thread::setCurrentThreadName ("OfflineAnalyser");
    const auto token = request->token;
    auto keepGoing = [&request] { return request->keepGoing(); };

    const auto outcome = hashAndAnalyse (request->file, request->config, *request->cache, request->openStream,
                                         [&] (float p) { postProgress (request->progress, p, token); }, keepGoing);

    if (outcome.result.completed && keepGoing())
    {
        postCompletion (request->completion, outcome.result, outcome.fromCache, token);
        request->handedOver = true;
    }
    else if (keepGoing())
    {
        request->recordFailure ("unreadable_file");

        if (request->failure)
        {
            const auto reason = outcome.result.failure.isNotEmpty() ? outcome.result.failure : describeFailure (request->file);

            juce::MessageManager::callAsync ([onFailure = request->failure, reason, token]
            {
                if (token->load())
                    onFailure (reason);
            });
        }

        request->handedOver = true;
    }

    request->finish();
    runningRequests.fetch_sub (1);
}

void OfflineAnalyser::postProgress (const ProgressCallback& cb, float value, const Token& token)
{
    if (! cb || token == nullptr || ! token->load())
        return;

    juce::MessageManager::callAsync ([cb, value, token]
    {
        if (token->load())
            cb (value);
    });
}

void OfflineAnalyser::postFailure (const juce::String& errorType, const Token& token)
{
    if (token == nullptr || ! token->load())
        return;

    // The token is cleared before this analyser goes away, so a message
    // delivered later never reaches it.
    juce::MessageManager::callAsync ([this, errorType, token]
    {
        if (token->load() && analytics != nullptr)
            analytics->trackAnalysisFailed (errorType);
    });
}

void OfflineAnalyser::postCompletion (const CompletionCallback& cb, const AnalysisResult& result, bool fromCache, const Token& token)
{
    if (! cb || token == nullptr || ! token->load())
        return;

    juce::MessageManager::callAsync ([cb, result, fromCache, token]
    {
        if (token->load())
            cb (result, fromCache);
    });
}

AnalysisResult OfflineAnalyser::analyseFileSync (const juce::File& f)
{
    return analyseFileSync (f, Config {});
}

AnalysisResult OfflineAnalyser::analyseFileSync (const juce::File& f, const Config& request)
{
    bool fromCache = false;
    return analyseFileSync (f, request, {}, fromCache);
}

AnalysisResult OfflineAnalyser::analyseFileSync (const juce::File& f, const Config& request,
                                                 const ProgressCallback& onProgress, bool& fromCache)
{
    const auto outcome = hashAndAnalyse (f, request, *cacheGate, openStream, onProgress, [] { return true; });
    fromCache = outcome.fromCache;
    return outcome.result;
}

OfflineAnalyser::Outcome OfflineAnalyser::hashAndAnalyse (const juce::File& f, const Config& request, CacheGate& cache,
                                                          const StreamOpener& opener, const ProgressCallback& onProgress,
                                                          const std::function<bool()>& keepGoing)
{
    Outcome outcome;
    auto hashReader = openReader (f, opener, keepGoing, outcome.result.failure);

    if (hashReader == nullptr)
        return outcome;

    // The same samples at another rate, in another channel count or of
    // another length are other audio: the key says so (entries made by the
    // samples alone never match it).
    const auto formatKey = "rate=" + juce::String (hashReader->sampleRate, 3) + ";channels=" + juce::String (hashReader->numChannels)
                           + ";frames=" + juce::String (hashReader->lengthInSamples) + ";";

    auto report = [&onProgress] (float p)
    {
        if (onProgress)
            onProgress (p);
    };

    report (0.05f);

    // The hash and the analysis each decode the file. They run side by side
    // (the hash on a helper thread, the analysis here), so a miss costs about
    // the analysis alone; a hit stops the analysis as soon as the hash is
    // known and returns the cached result, as if it had never started.
    enum class Lookup
    {
        pending,
        miss,
        hit,
        stopped,
        unhashed // the file ran out early: the analysis says where
    };

    std::atomic<Lookup> lookup { Lookup::pending };
    AnalysisIdentity identity;
    std::optional<AnalysisResult> cached;

    auto hashJob = [&]
    {
        auto contentHash = computePcmHash (*hashReader, keepGoing);
        hashReader.reset();

        if (keepGoing && ! keepGoing())
        {
            lookup = Lookup::stopped;
            return;
        }

        if (contentHash.isEmpty())
        {
            lookup = Lookup::unhashed;
            return;
        }

        const auto keyed = formatKey + contentHash;
        identity = { juce::SHA256 (keyed.toRawUTF8(), keyed.getNumBytesAsUTF8()).toHexString(), request.analyzerVersion,
                     computeConfigHash (request) };
        cached = cache.lookup (identity);
        lookup = cached.has_value() ? Lookup::hit : Lookup::miss;
    };

    juce::String openFailure;
    auto analysisReader = (! keepGoing || keepGoing()) ? openReader (f, opener, keepGoing, openFailure) : nullptr;
    std::thread helper;

    if (analysisReader != nullptr)
    {
        try
        {
            helper = std::thread (hashJob);
        }
        catch (const std::system_error&)
        {
            hashJob();
        }
    }
    else
    {
        hashJob();
    }

    // Progress belongs to the analysis of a miss only; a hit reports nothing
    // of the analysis it abandoned.
    bool missAnnounced = false;
    float lastReported = 0.0f;
    auto gatedProgress = [&] (float p)
    {
        if (lookup.load() != Lookup::miss)
            return;

        if (! missAnnounced)
        {
            report (0.1f);
            missAnnounced = true;
        }

        report (p);
        lastReported = p;
    };

    AnalysisResult analysed;

    if (analysisReader != nullptr)
        analysed = performAnalysis (*analysisReader, {}, request, gatedProgress, [&]
        {
            const auto state = lookup.load();
            return state != Lookup::hit && state != Lookup::stopped && (! keepGoing || keepGoing());
        });

    if (helper.joinable())
        helper.join();

    const auto state = lookup.load();

    if (state == Lookup::stopped || (keepGoing && ! keepGoing()))
        return outcome;

    if (state == Lookup::hit)
    {
        outcome.result = *cached;
        outcome.fromCache = true;
        return outcome;
    }

    if (analysisReader == nullptr)
    {
        outcome.result.failure = openFailure;
        return outcome;
    }

    // Audio that could not be hashed ran out before its end, whatever the
    // analysis made of it: never a result, never in the cache.
    if (state == Lookup::unhashed && analysed.completed)
    {
        analysed.completed = false;
        analysed.failure = "truncated: the audio ends before " + formatTime (analysed.durationSeconds);
    }

    analysed.identity = identity;
    outcome.result = analysed;

    if (analysed.completed)
    {
        cache.store (identity, analysed);

        // The analysis may have ended before the hash did, unreported.
        if (! missAnnounced)
            report (0.1f);

        if (lastReported < 1.0f)
            report (1.0f);
    }

    return outcome;
}

bool OfflineAnalyser::stopCurrent()
{
    if (current == nullptr)
        return false;

    auto request = std::exchange (current, nullptr);
    *request->token = false;
    request->stop = true;

    // A request that checks its stop between reads ends within a block; one
    // blocked in a read is left behind and ends on its own.
    const bool ended = request->waitUntilFinished (stopWaitMs);
    actor.deactivate();
    juce::ignoreUnused (ended);
    return ! request->handedOver.load();
}

void OfflineAnalyser::cancelCurrent()
{
    const bool hadRequest = current != nullptr && ! current->isFinished();
    const bool interrupted = stopCurrent();

    if (hadRequest && interrupted && analytics != nullptr)
        analytics->trackAnalysisFailed ("analysis_interrupted");
}

void OfflineAnalyser::shutdown()
{
    shutDown = true;
    cancelCurrent();
    cacheGate->close();
}

} // namespace orvale
