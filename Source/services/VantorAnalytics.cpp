/*
 * Records usage events through a bounded queue that one worker thread drains in order. Each track
 * operation builds a property set and passes it to dispatch, which adds the base properties, drops
 * the event when consent is off or the worker never started, and evicts the oldest events once
 * maxQueuedEvents are waiting. The worker sends each event through the client outside the lock,
 * checking consent again just before the send. The destructor clears running and sets a deadline
 * shutdownBudgetMs ahead. Until that deadline the worker keeps draining the queue; after it, the
 * worker drops the rest, and the predicate passed with each send reports true.
 */
#include "services/VantorAnalytics.h"

namespace
{
juce::int64 nowMs()
{
    return juce::Time::currentTimeMillis();
}
} // namespace

VantorAnalytics::VantorAnalytics (PosthogClient& c, orvale::Preferences& p) : client (c), preferences (p)
{
    try
    {
        // Started in the body, so every member, including client and preferences declared after
        // worker, is already constructed when the worker first runs.
        worker = std::thread ([this] { workerLoop(); });
    }
    catch (const std::exception&)
    {
        // No thread: the facade still answers every call and sends nothing,
        // rather than throwing into the host.
    }
}

VantorAnalytics::~VantorAnalytics()
{
    {
        const std::lock_guard<std::mutex> guard (mutex);
        // Both are set under the lock, so the worker's wait predicate and its deadline check
        // always see them together.
        running = false;
        stopDeadlineMs = nowMs() + shutdownBudgetMs;
    }

    // Wakes an idle worker so it sees running is false; with an empty queue it then returns at
    // once.
    wake.notify_all();

    if (worker.joinable())
        worker.join();
}

size_t VantorAnalytics::getQueuedCount() const
{
    const std::lock_guard<std::mutex> guard (mutex);
    return queue.size();
}

size_t VantorAnalytics::getDroppedCount() const
{
    const std::lock_guard<std::mutex> guard (mutex);
    return dropped;
}

juce::NamedValueSet VantorAnalytics::baseProperties()
{
    juce::NamedValueSet base;
    // dispatch adds these only where the caller has not set the same name, so a caller's own value
    // wins.
    base.set ("app_version", "2.0.0");
    base.set ("schema_version", "1");
    return base;
}

juce::String VantorAnalytics::sessionLengthBucket (long long lengthMs)
{
    // The bounds belong to the upper bucket: exactly 30000 ms gives "30s-2m", and 90000 ms is also
    // "30s-2m".
    if (lengthMs < 30000)
        return "<30s";

    if (lengthMs < 120000)
        return "30s-2m";

    if (lengthMs < 600000)
        return "2-10m";

    return "10m+";
}

void VantorAnalytics::dispatch (const juce::String& name, juce::NamedValueSet properties)
{
    // These early returns do not count the event in dropped, which only counts queue evictions and
    // what is left at the deadline.
    if (name.isEmpty() || ! preferences.isTelemetryEnabled() || ! worker.joinable())
        return;

    for (const auto& p : baseProperties())
        if (! properties.contains (p.name))
            properties.set (p.name, p.value);

    {
        const std::lock_guard<std::mutex> guard (mutex);

        // Once destruction begins nothing new is queued, so during the budget the queue only
        // shrinks.
        if (! running)
            return;

        // A worker stuck on the network must not let the queue grow without end.
        while (queue.size() >= maxQueuedEvents)
        {
            // Oldest first: with 256 waiting, a new event evicts the front one and dropped grows
            // by one.
            queue.pop_front();
            ++dropped;
        }

        queue.push_back ({ name, std::move (properties) });
    }

    wake.notify_one();
}

void VantorAnalytics::workerLoop()
{
    for (;;)
    {
        PendingEvent event;
        {
            std::unique_lock<std::mutex> lock (mutex);
            // Sleeps until there is work or the destructor has cleared running.
            wake.wait (lock, [this] { return ! queue.empty() || ! running; });

            // The wait ended with an empty queue, so running is false and nothing is left to send.
            if (queue.empty())
                return;

            // Closing: what cannot go out within the budget is dropped.
            if (! running && nowMs() >= stopDeadlineMs)
            {
                dropped += queue.size();
                queue.clear();
                return;
            }

            // Taken out under the lock and sent without it, so dispatch never waits on the
            // network.
            event = std::move (queue.front());
            queue.pop_front();
        }

        // Consent withdrawn after the event was queued: it stays here.
        if (! preferences.isTelemetryEnabled())
            continue;

        // The lock from the pop above is released by now, so this predicate can take the mutex
        // itself.
        client.sendEvent (event.name, event.properties, [this]
        {
            const std::lock_guard<std::mutex> guard (mutex);
            return ! running && nowMs() >= stopDeadlineMs;
        });
    }
}

void VantorAnalytics::trackWith (const char* event, const char* key, const juce::var& value)
{
    juce::NamedValueSet properties;

    // A null key gives an event that carries only the base properties.
    if (key != nullptr)
        properties.set (key, value);

    dispatch (event, std::move (properties));
}

void VantorAnalytics::trackPluginOpened (const juce::String& pluginFormat, const juce::String& hostName, const juce::String& osName)
{
    juce::NamedValueSet properties;
    properties.set ("plugin_format", pluginFormat);
    properties.set ("host_name", hostName);
    properties.set ("os_name", osName);
    dispatch ("plugin_opened", std::move (properties));
}

void VantorAnalytics::trackFirstRunDetected() { trackWith ("first_run_detected", nullptr, {}); }
// Only the coarse bucket leaves the machine, never the exact length.
void VantorAnalytics::trackSessionEnded (long long lengthMs) { trackWith ("session_ended", "session_length_bucket", sessionLengthBucket (lengthMs)); }
void VantorAnalytics::trackModuleEnabled (const juce::String& m) { trackWith ("module_enabled", "module_name", m); }
void VantorAnalytics::trackModuleDisabled (const juce::String& m) { trackWith ("module_disabled", "module_name", m); }
void VantorAnalytics::trackModuleExpanded (const juce::String& m) { trackWith ("module_expanded", "module_name", m); }
void VantorAnalytics::trackModuleCollapsed (const juce::String& m) { trackWith ("module_collapsed", "module_name", m); }
void VantorAnalytics::trackViewModeChanged (const juce::String& mode) { trackWith ("view_mode_changed", "view_mode", mode); }
void VantorAnalytics::trackSettingsOpened() { trackWith ("settings_opened", nullptr, {}); }
void VantorAnalytics::trackReferenceAdded() { trackWith ("reference_added", nullptr, {}); }
void VantorAnalytics::trackReferenceRemoved() { trackWith ("reference_removed", nullptr, {}); }
void VantorAnalytics::trackReferenceSwitched() { trackWith ("reference_switched", nullptr, {}); }
void VantorAnalytics::trackAnalysisStarted (const juce::String& mode) { trackWith ("analysis_started", "analysis_mode", mode); }

void VantorAnalytics::trackAnalysisCompleted (bool fromCache)
{
    juce::NamedValueSet properties;
    properties.set ("success", true);
    properties.set ("from_cache", fromCache);
    dispatch ("analysis_completed", std::move (properties));
}

void VantorAnalytics::trackAnalysisFailed (const juce::String& errorType)
{
    juce::NamedValueSet properties;
    properties.set ("success", false);
    properties.set ("error_type", errorType);
    dispatch ("analysis_failed", std::move (properties));
}

void VantorAnalytics::trackPluginError (const juce::String& e) { trackWith ("plugin_error", "error_type", e); }
void VantorAnalytics::trackAnalysisError (const juce::String& e) { trackWith ("analysis_error", "error_type", e); }
void VantorAnalytics::trackDecodeError (const juce::String& e) { trackWith ("decode_error", "error_type", e); }
