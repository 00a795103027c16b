#pragma once

#include "core/VantorDiagnostics.h"
#include "services/CrashDetector.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace orvale
{

struct TelemetryContext
{
    static constexpr const char* defaultEndpoint = "https://eu.i.posthog.com/i/v0/e/";

    juce::String apiKey;
    juce::String distinctId { "test" };
    juce::String sessionId;
    juce::String plugin { "Vantor" };
    juce::String pluginVersion;
    juce::String endpoint { defaultEndpoint };
};

struct CrashSendResult
{
    bool success = false;
    juce::String message;
};

/** Sends the anonymous summary of one crash as a PostHog "$exception" event
    on its own thread and reports the outcome on the message thread. The body
    carries no paths, login or home folder: file names are base names and
    anything path-like in the texts is replaced. A send is given up at once
    when the client shuts down; no callback arrives after that. */
class TelemetryClient : private juce::ThreadPool
{
public:
    using Callback = std::function<void (const CrashSendResult&)>;

    /** What replaces a path, the login name or the home folder in a text
        that leaves the machine. */
    static constexpr const char* redacted = "<redacted>";

    TelemetryClient();
    ~TelemetryClient();

    void sendException (const CrashInfo& info, const TelemetryContext& context, Callback onComplete);
    void shutdown();
    bool isShutDown() const noexcept { return shared->shutDown.load(); }
    /** Sends queued or running. */
    int getNumPendingSends() const;

    /** The event as it is sent. */
    static juce::var buildEventBody (const CrashInfo& info, const TelemetryContext& context);
    /** The text with path-like words, the user's home folder and login name
        replaced. */
    static juce::String scrubPersonalData (const juce::String& text);

private:
    struct Shared
    {
        std::atomic<bool> shutDown { false };
        juce::WaitableEvent wake { true };
        juce::CriticalSection lock;
        int pending = 0;
    };

    class SendJob;

    static CrashSendResult performSend (const CrashInfo& info, const TelemetryContext& context, Shared& shared,
                                        const std::function<bool()>& jobShouldExit);

    // Jobs keep this alive: a job still running when its client is gone
    // touches nothing else.
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    diagnostics::LifetimeTracker lifetime { "TelemetryClient" };
    diagnostics::ScopedActor actor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TelemetryClient)
};

} // namespace orvale
