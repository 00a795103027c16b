#pragma once

#include "services/PosthogClient.h"
#include "services/Preferences.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

/** The usage events the system records: each track operation builds its
    event and queues it, only with the user's consent, for a worker that
    sends the queue in order. Consent is checked again just before each send,
    so an opt-out also drops what was already queued. The queue is bounded
    and so is the destructor's wait, so closing the editor never waits long
    on the network. */
class VantorAnalytics
{
public:
    struct PendingEvent
    {
        juce::String name;
        juce::NamedValueSet properties;
    };

    static constexpr size_t maxQueuedEvents = 256;
    static constexpr int shutdownBudgetMs = 2000;

    VantorAnalytics (PosthogClient& client, orvale::Preferences& preferences);
    ~VantorAnalytics();

    /** Whether the worker runs (events are dropped when it could not start). */
    bool isSending() const noexcept { return worker.joinable(); }
    size_t getQueuedCount() const;
    /** Events dropped because the queue was full. */
    size_t getDroppedCount() const;

    void dispatch (const juce::String& name, juce::NamedValueSet properties);
    static juce::NamedValueSet baseProperties();
    static juce::String sessionLengthBucket (long long lengthMs);

    void trackPluginOpened (const juce::String& pluginFormat, const juce::String& hostName, const juce::String& osName);
    void trackFirstRunDetected();
    void trackSessionEnded (long long lengthMs);
    void trackModuleEnabled (const juce::String& moduleName);
    void trackModuleDisabled (const juce::String& moduleName);
    void trackModuleExpanded (const juce::String& moduleName);
    void trackModuleCollapsed (const juce::String& moduleName);
    void trackViewModeChanged (const juce::String& viewMode);
    void trackSettingsOpened();
    void trackReferenceAdded();
    void trackReferenceRemoved();
    void trackReferenceSwitched();
    void trackAnalysisStarted (const juce::String& analysisMode);
    void trackAnalysisCompleted (bool fromCache);
    void trackAnalysisFailed (const juce::String& errorType);
    void trackPluginError (const juce::String& errorType);
    void trackAnalysisError (const juce::String& errorType);
    void trackDecodeError (const juce::String& errorType);

private:
    void workerLoop();
    void trackWith (const char* event, const char* key, const juce::var& value);

    std::deque<PendingEvent> queue;
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool running = true;
    juce::int64 stopDeadlineMs = 0;
    size_t dropped = 0;
    std::thread worker;
    PosthogClient& client;
    orvale::Preferences& preferences;
};
