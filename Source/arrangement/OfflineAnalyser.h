#pragma once

#include "AnalysisCache.h"
#include "core/VantorDiagnostics.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>
#include <memory>

class VantorAnalytics;

namespace orvale
{

/** Measures whole audio files off line (loudness, peaks, crest, correlation,
    clipping, three band levels) on an "OfflineAnalyser" thread of its own per
    request, reporting progress and completion on the message thread, with
    results cached by identity. One request at a time: a new one cancels the
    running one.

    A stop never kills a thread. The request's thread checks the stop between
    reads and within long ones (its file is read in pieces that can be
    abandoned); one still blocked in a read when the stop has waited its
    while is left to end on its own: it owns everything it touches, reaches
    the cache only while this analyser lives, and reports to nobody. */
class OfflineAnalyser
{
public:
    struct Config
    {
        double bassUpperHz = 250.0;
        double midUpperHz = 4000.0;
        double highUpperHz = 16000.0;
        int fftOrder = 12;
        juce::String analyzerVersion { "1.0.0" };
    };

    using CompletionCallback = std::function<void (const AnalysisResult&, bool fromCache)>;
    using ProgressCallback = std::function<void (float)>;
    /** Why a file could not be analysed, in words for the user. */
    using FailureCallback = std::function<void (const juce::String&)>;

    static constexpr int readBlockFrames = 65536;

    /** Files beyond these are refused as undecodable: a damaged header can
        declare 65535 channels or a rate of megahertz, and every block buffer
        (and the loudness meter's window) grows with them. */
    static constexpr int maxChannels = 64;
    static constexpr double maxSampleRate = 768000.0;
    /** Below this the K-weighting's shelf (1.7 kHz) nears Nyquist, and at a
        few hertz libebur128's 100 ms block holds no sample and its loop
        never ends. */
    static constexpr double minSampleRate = 8000.0;

    /** Why a reader cannot be analysed, or empty when it can. */
    static juce::String checkSupported (const juce::AudioFormatReader& reader);

    /** A reader over an audio file from outside, checked as the analysis
        checks it (a regular file, chunks that fit the file, a supported
        format, no part missing); null with the reason in failure. */
    static std::unique_ptr<juce::AudioFormatReader> openAudioFile (const juce::File& file, juce::String& failure);

    /** For a reader from openAudioFile: starts watching for the end of its
        file (call before the audio is read), then whether the file ran out
        more than a block before its declared length, framesRead frames in.
        A compressed file cut short decodes as silence from there. */
    static void watchForEarlyEnd (juce::AudioFormatReader& reader);
    static bool endedEarly (const juce::AudioFormatReader& reader, juce::int64 framesRead);

    /** "truncated: the audio ends at 0:05.0 of 0:10.0". */
    static juce::String describeTruncation (juce::int64 framesPresent, juce::int64 framesDeclared, double sampleRate);
    /** m:ss.s */
    static juce::String formatTime (double seconds);

    /** Why a file that did not analyse failed: "no such file",
        "unsupported: " and what checkSupported says, or "cannot decode it". */
    static juce::String describeFailure (const juce::File& file);
    /** How long a stop waits for the request's thread before leaving it to
        end on its own. */
    static constexpr int stopWaitMs = 50;

    /** Opens the stream a file is decoded from (the file itself unless a
        test says otherwise); called on the request's thread. */
    using StreamOpener = std::function<std::unique_ptr<juce::InputStream> (const juce::File&)>;
    StreamOpener openStream;

    /** Request threads still running in the process, left behind by a stop
        or not (diagnostics and tests). */
    static int getRunningRequestCount() noexcept;

    explicit OfflineAnalyser (AnalysisCache& cache);
    ~OfflineAnalyser();

    void analyseFile (const juce::File& file, CompletionCallback onComplete);
    void analyseFile (const juce::File& file, CompletionCallback onComplete, ProgressCallback onProgress, const Config& config,
                      FailureCallback onFailure = {});

    /** Analyses on the caller's thread. */
    AnalysisResult analyseFileSync (const juce::File& file);
    AnalysisResult analyseFileSync (const juce::File& file, const Config& config);
    /** The same, reporting progress (0 ... 1) on the caller's thread and
        whether the result came from the cache. */
    AnalysisResult analyseFileSync (const juce::File& file, const Config& config, const ProgressCallback& onProgress,
                                    bool& fromCache);

    /** Message thread: stops the running request (waiting at most
        stopWaitMs for its thread); nothing of it is delivered afterwards. */
    void cancelCurrent();
    /** Message thread: cancels and accepts no more requests. */
    void shutdown();
    bool isBusy() const;

    /** The settings text, and its SHA-256 as 64 lower-case hex digits. */
    static juce::String configHashText (const Config& config);
    static juce::String computeConfigHash (const Config& config);

    /** SHA-256 of the decoded audio as interleaved little-endian floats;
        empty when keepGoing returned false before the end. */
    static juce::String computePcmHash (juce::AudioFormatReader& reader, const std::function<bool()>& keepGoing = {});

    /** The analysis itself over a reader; stops early (not completed) when
        keepGoing returns false before a block. */
    static AnalysisResult performAnalysis (juce::AudioFormatReader& reader, const AnalysisIdentity& identity,
                                           const Config& config, const ProgressCallback& onProgress,
                                           const std::function<bool()>& keepGoing);

    /** Usage analytics; null until the editor sets it, and nothing is recorded while null. */
    VantorAnalytics* analytics = nullptr;

private:
    using Token = std::shared_ptr<std::atomic<bool>>;
    struct CacheGate;
    struct Request;

    struct Outcome
    {
        bool fromCache = false;
        AnalysisResult result;
    };

    /** One request from start to end: the content hash, the cache lookup and
        the analysis. */
    static Outcome hashAndAnalyse (const juce::File& file, const Config& request, CacheGate& cache, const StreamOpener& opener,
                                   const ProgressCallback& onProgress, const std::function<bool()>& keepGoing);
    static std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file, const StreamOpener& opener,
                                                                const std::function<bool()>& keepGoing, juce::String& failure);
    static void limitToFramesPresent (const juce::File& file, juce::AudioFormatReader& reader);

    static void runRequest (std::shared_ptr<Request> request);
    static void postProgress (const ProgressCallback& cb, float value, const Token& token);
    static void postCompletion (const CompletionCallback& cb, const AnalysisResult& result, bool fromCache, const Token& token);
    /** Records a failed analysis (no result is delivered for it). */
    void postFailure (const juce::String& errorType, const Token& token);
    /** Asks the current request to stop and waits a little for it; true when
        it was still running and had handed nothing over. */
    bool stopCurrent();

    std::shared_ptr<CacheGate> cacheGate;
    std::shared_ptr<Request> current;
    std::atomic<bool> shutDown { false };
    diagnostics::LifetimeTracker lifetime { "OfflineAnalyser" };
    diagnostics::ScopedActor actor;

    JUCE_DECLARE_NON_COPYABLE (OfflineAnalyser)
};

} // namespace orvale
