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
    clipping, three band levels) on its "OfflineAnalyser" thread, reporting
    progress and completion on the message thread, with results cached by
    identity. One request at a time: a new one cancels the running one. */
class OfflineAnalyser : private juce::Thread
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

    /** Why a reader cannot be analysed, or empty when it can. */
    static juce::String checkSupported (const juce::AudioFormatReader& reader);

    /** Why a file that did not analyse failed: "no such file",
        "unsupported: " and what checkSupported says, or "cannot decode it". */
    static juce::String describeFailure (const juce::File& file);
    static constexpr int stopTimeoutMs = 2000;

    explicit OfflineAnalyser (AnalysisCache& cache);
    ~OfflineAnalyser() override;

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

    void cancelCurrent();
    void shutdown();
    bool isBusy() const { return isThreadRunning(); }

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

    struct Outcome
    {
        bool fromCache = false;
        AnalysisResult result;
    };

    /** One request from start to end: the content hash, the cache lookup and
        the analysis. */
    Outcome hashAndAnalyse (const juce::File& file, const Config& request, const ProgressCallback& onProgress,
                            const std::function<bool()>& keepGoing);

    void run() override;
    bool shouldStop (const Token& token);
    static void postProgress (const ProgressCallback& cb, float value, const Token& token);
    /** Records a failed analysis (no result is delivered for it). */
    void postFailure (const juce::String& errorType, const Token& token);
    static void postCompletion (const CompletionCallback& cb, const AnalysisResult& result, bool fromCache, const Token& token);
    std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file);
    static void limitToFramesPresent (const juce::File& file, juce::AudioFormatReader& reader);

    AnalysisCache& cache;
    juce::File file;
    Config config;
    CompletionCallback completion;
    ProgressCallback progress;
    FailureCallback failure;
    std::atomic<bool> cancelRequested { false }, shutDown { false };
    std::atomic<bool> requestFinished { false }; // the worker handed its result or failure over
    juce::CriticalSection requestLock;
    Token alive;
    juce::AudioFormatManager formats;
    diagnostics::LifetimeTracker lifetime { "OfflineAnalyser" };
    diagnostics::ScopedActor actor;

    JUCE_DECLARE_NON_COPYABLE (OfflineAnalyser)
};

} // namespace orvale
