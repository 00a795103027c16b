#include "OfflineAnalyser.h"
#include "core/ChannelMix.h"
#include "metering/Ebur128Meter.h"

#include <juce_cryptography/juce_cryptography.h>
#include <openssl/evp.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_events/juce_events.h>

#include <bit>
#include <cmath>

namespace orvale
{

namespace
{
/** The decoded audio as one continuous stream of interleaved little-endian
    floats, so SHA-256 can run over it block by block. */
class PcmStream : public juce::InputStream
{
public:
    explicit PcmStream (juce::AudioFormatReader& r)
        : reader (r),
          channels ((int) r.numChannels),
          total (channels > 0 ? r.lengthInSamples * channels * (juce::int64) sizeof (float) : 0),
          block (juce::jmax (1, channels), OfflineAnalyser::readBlockFrames)
    {
    }

    juce::int64 getTotalLength() override { return total; }
    bool isExhausted() override { return position >= total; }
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64) override { return false; }

    int read (void* destination, int maxBytes) override
    {
        auto* out = static_cast<char*> (destination);
        int written = 0;

        while (written < maxBytes && position < total)
        {
            if (pending.getSize() == pendingRead && ! fill())
                break;

            const auto n = (int) std::min ((size_t) (maxBytes - written), pending.getSize() - pendingRead);
            std::memcpy (out + written, static_cast<const char*> (pending.getData()) + pendingRead, (size_t) n);
            pendingRead += (size_t) n;
            written += n;
            position += n;
        }

        return written;
    }

private:
    bool fill()
    {
        const auto frames = (int) std::min<juce::int64> (OfflineAnalyser::readBlockFrames, reader.lengthInSamples - framesRead);

        if (frames <= 0)
            return false;

        block.setSize (channels, frames, false, false, true);
        reader.read (&block, 0, frames, framesRead, true, true);
        framesRead += frames;

        pending.setSize ((size_t) frames * (size_t) channels * sizeof (float));
        pendingRead = 0;
        auto* data = static_cast<char*> (pending.getData());

        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
            {
                const auto bits = juce::ByteOrder::swapIfBigEndian (std::bit_cast<juce::uint32> (block.getSample (c, i)));
                std::memcpy (data + ((size_t) i * (size_t) channels + (size_t) c) * sizeof (float), &bits, sizeof bits);
            }

        return true;
    }

    juce::AudioFormatReader& reader;
    const int channels;
    const juce::int64 total;
    juce::int64 position = 0, framesRead = 0;
    juce::AudioBuffer<float> block;
    juce::MemoryBlock pending;
    size_t pendingRead = 0;
};

double toDb (double linear)
{
    return 20.0 * std::log10 (linear);
}
} // namespace

OfflineAnalyser::OfflineAnalyser (AnalysisCache& c)
    : juce::Thread ("OfflineAnalyser"), cache (c)
{
    formats.registerBasicFormats();
}

OfflineAnalyser::~OfflineAnalyser()
{
    shutdown();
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

juce::String OfflineAnalyser::computePcmHash (juce::AudioFormatReader& reader)
{
    // OpenSSL's SHA-256 uses the processor's SHA extensions where present;
    // JUCE's portable one took a third of a whole analysis. Same digest.
    PcmStream stream (reader);
    std::unique_ptr<EVP_MD_CTX, decltype (&EVP_MD_CTX_free)> context (EVP_MD_CTX_new(), &EVP_MD_CTX_free);

    if (context == nullptr || EVP_DigestInit_ex (context.get(), EVP_sha256(), nullptr) != 1)
        return {};

    juce::HeapBlock<char> chunk (1 << 20);

    for (;;)
    {
        const int n = stream.read (chunk.get(), 1 << 20);

        if (n <= 0)
            break;

        EVP_DigestUpdate (context.get(), chunk.get(), (size_t) n);
    }

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;

    if (EVP_DigestFinal_ex (context.get(), digest, &length) != 1)
        return {};

    return juce::String::toHexString (digest, (int) length, 0);
}

std::unique_ptr<juce::AudioFormatReader> OfflineAnalyser::openReader (const juce::File& f)
{
    if (! f.existsAsFile())
        return nullptr;

    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (f));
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
    meter.prepare (reader.sampleRate, channels, readBlockFrames);

    const int order = juce::jlimit (4, 16, config.fftOrder);
    const int n = 1 << order;
    juce::dsp::FFT fft (order);
    juce::dsp::WindowingFunction<float> window ((size_t) n, juce::dsp::WindowingFunction<float>::hann, true);
    const double binWidth = reader.sampleRate / n;
    const int lastBin = std::max (2, n / 2) - 1;

    juce::AudioBuffer<float> block (channels, readBlockFrames);
    std::vector<float> interleaved ((size_t) readBlockFrames * (size_t) channels);
    std::vector<float> mono ((size_t) readBlockFrames), fftData ((size_t) (2 * n));

    double peak = 0.0, sumSquares = 0.0, correlationSum = 0.0, bass = 0.0, mid = 0.0, high = 0.0;
    juce::int64 sampleCount = 0, framesRead = 0;
    int clipped = 0, correlationBlocks = 0, spectralFrames = 0;

    while (framesRead < length)
    {
        if (keepGoing && ! keepGoing())
            return r;

        const auto frames = (int) std::min<juce::int64> (readBlockFrames, length - framesRead);
        block.setSize (channels, frames, false, false, true);
        reader.read (&block, 0, frames, framesRead, true, true);

        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
            {
                const float s = block.getSample (c, i);
                interleaved[(size_t) i * (size_t) channels + (size_t) c] = std::isfinite (s) ? s : 0.0f;
                const double mag = std::abs ((double) s);

                if (std::isfinite (mag))
                {
                    peak = std::max (peak, mag);
                    sumSquares += mag * mag;
                    clipped += mag >= 1.0 ? 1 : 0;
                }

                ++sampleCount;
            }

        meter.processInterleaved (interleaved.data(), (unsigned long) frames);

        if (channels >= 2)
        {
            double lr = 0.0, ll = 0.0, rr = 0.0;
            const float* left = block.getReadPointer (0);
            const float* right = block.getReadPointer (1);

            for (int i = 0; i < frames; ++i)
            {
                lr += (double) left[i] * right[i];
                ll += (double) left[i] * left[i];
                rr += (double) right[i] * right[i];
            }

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
            std::fill (fftData.begin(), fftData.end(), 0.0f);
            std::copy (mono.begin() + start, mono.begin() + start + n, fftData.begin());
            window.multiplyWithWindowingTable (fftData.data(), (size_t) n);
            fft.performFrequencyOnlyForwardTransform (fftData.data());

            for (int bin = 1; bin <= lastBin; ++bin)
            {
                const double f = bin * binWidth;
                const double e = (double) fftData[(size_t) bin] * fftData[(size_t) bin];

                if (f < config.bassUpperHz)
                    bass += e;
                else if (f < config.midUpperHz)
                    mid += e;
                else if (f <= config.highUpperHz)
                    high += e;
            }

            ++spectralFrames;
        }

        framesRead += frames;

        if (onProgress)
            onProgress (0.1f + 0.85f * (float) ((double) framesRead / (double) length));
    }

    r.integratedLufs = meter.integrated;
    r.shortTermLufs = meter.shortTerm;
    r.loudnessRangeLu = meter.loudnessRange;

    if (sampleCount > 0 && peak > 0.0)
    {
        const double rms = std::sqrt (sumSquares / (double) sampleCount);

        if (rms > 1.0e-12)
            r.crestDb = toDb (peak / rms);
    }

    if (spectralFrames > 0)
    {
        auto level = [spectralFrames] (double energy)
        {
            const double root = std::sqrt (energy / spectralFrames);
            return root > 0.0 ? toDb (root) : -120.0;
        };

        r.bassDb = level (bass);
        r.midDb = level (mid);
        r.highDb = level (high);
    }

    if (channels >= 2 && correlationBlocks > 0)
        r.correlation = correlationSum / correlationBlocks;
    else if (channels == 1)
        r.correlation = 1.0;

    r.samplePeakDbfs = peak > 0.0 ? toDb (peak) : -120.0;
    r.truePeakDbtp = meter.getMaxTruePeakDbTP();
    r.clippedSamples = clipped;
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
                                   const Config& newConfig)
{
    if (shutDown)
        return;

    if (isThreadRunning())
        cancelCurrent();

    auto token = std::make_shared<std::atomic<bool>> (true);

    {
        const juce::ScopedLock sl (requestLock);

        if (alive != nullptr)
            *alive = false;

        file = f;
        config = newConfig;
        completion = std::move (onComplete);
        progress = std::move (onProgress);
        alive = token;
    }

    cancelRequested = false;
    startThread (juce::Thread::Priority::normal);
    actor.activate (lifetime.getTag(), "WorkerThread", "Thread");
}

bool OfflineAnalyser::shouldStop (const Token& token)
{
    return threadShouldExit() || cancelRequested || shutDown || token == nullptr || ! token->load();
}

void OfflineAnalyser::run()
{
    if (shutDown)
        return;

    juce::File target;
    Config request;
    CompletionCallback onComplete;
    ProgressCallback onProgress;
    Token token;

    {
        const juce::ScopedLock sl (requestLock);
        target = file;
        request = config;
        onComplete = completion;
        onProgress = progress;
        token = alive;
    }

    if (token != nullptr && token->load())
    {
        if (auto reader = openReader (target))
        {
            postProgress (onProgress, 0.05f, token);
            const auto contentHash = computePcmHash (*reader);

            if (! shouldStop (token))
            {
                const AnalysisIdentity identity { contentHash, request.analyzerVersion, computeConfigHash (request) };

                if (auto cached = cache.lookup (identity))
                {
                    postCompletion (onComplete, *cached, true, token);
                }
                else
                {
                    postProgress (onProgress, 0.1f, token);
                    reader.reset();

                    if (auto second = openReader (target))
                    {
                        auto result = performAnalysis (*second, identity, request,
                                                       [&] (float p) { postProgress (onProgress, p, token); },
                                                       [&] { return ! shouldStop (token); });

                        if (! shouldStop (token) && result.completed)
                        {
                            cache.store (identity, result);
                            postCompletion (onComplete, result, false, token);
                        }
                    }
                }
            }
        }
    }

    actor.deactivate();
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
    auto reader = openReader (f);

    if (reader == nullptr)
        return {};

    const AnalysisIdentity identity { computePcmHash (*reader), request.analyzerVersion, computeConfigHash (request) };

    if (auto cached = cache.lookup (identity))
        return *cached;

    reader = openReader (f);

    if (reader == nullptr)
        return {};

    auto result = performAnalysis (*reader, identity, request, {}, [] { return true; });

    if (result.completed)
        cache.store (identity, result);

    return result;
}

void OfflineAnalyser::cancelCurrent()
{
    cancelRequested = true;

    {
        const juce::ScopedLock sl (requestLock);

        if (alive != nullptr)
            *alive = false;
    }

    if (isThreadRunning())
    {
        stopThread (stopTimeoutMs);
        actor.deactivate();
    }
}

void OfflineAnalyser::shutdown()
{
    shutDown = true;
    cancelRequested = true;

    {
        const juce::ScopedLock sl (requestLock);

        if (alive != nullptr)
            *alive = false;
    }

    stopThread (stopTimeoutMs);

    {
        const juce::ScopedLock sl (requestLock);
        completion = {};
        progress = {};
        alive.reset();
    }

    actor.deactivate();
}

} // namespace orvale
