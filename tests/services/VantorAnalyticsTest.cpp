/*
 * Tests the analytics layer against a local HTTP server. Each test points a PosthogClient at the
 * loopback server's URL, wraps it in VantorAnalytics with a Preferences object whose telemetry
 * consent the Consent helper sets, fires track calls and then reads what the server received. Each
 * VantorAnalytics object lives in its own block because its destructor sends what is still queued,
 * so the server's request list is complete only after that block closes. The tests cover request
 * shape and order, session-length buckets, the kept identifier, consent applied to queued events,
 * a blank key and a bounded shutdown against a server that never answers.
 */
#include "PluginProcessor.h"
#include "core/DebugLog.h"
#include "services/VantorAnalytics.h"
#include "support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

using vantor::test::LoopbackHttpServer;

namespace
{
// Recognisable text that the tests expect in each request body and then search for in the debug
// logs.
const juce::String key ("phc_secret_test_key_0123456789");

/** Consent on (the default), restored afterwards for the other tests. */
struct Consent
{
    orvale::Preferences preferences;
    // The destructor always turns consent back on, whatever the constructor set, so a test that
    // switches it off does not carry that into later tests using the same stored preference.
    explicit Consent (bool on = true) { preferences.setTelemetryEnabled (on, true); }
    ~Consent() { preferences.setTelemetryEnabled (true, true); }
};

juce::var bodyOf (const LoopbackHttpServer::Request& r)
{
    juce::var v;
    // The parse result is discarded; a body that fails to parse leaves v void, so the lookups in
    // the tests read empty values and fail their expectations.
    juce::JSON::parse (juce::String (r.body), v).wasOk();
    return v;
}

// Keys come back in the order the dynamic object holds them, so the comparison in the first test
// checks order as well as membership; a body without a properties object gives an empty array.
juce::StringArray propertyNames (const juce::var& body)
{
    juce::StringArray names;

    if (auto* o = body["properties"].getDynamicObject())
        for (const auto& p : o->getProperties())
            names.add (p.name.toString());

    return names;
}
} // namespace

TEST (VantorAnalytics, EventsArriveInOrderWithTheirProperties)
{
    const OrvaleAudioProcessor processor; // opens the process's debug log, as a plug-in does
    LoopbackHttpServer server;
    Consent consent;
    PosthogClient client (key, server.url ("/capture/"));

    {
        // The four events are only sure to have reached the server once this block ends and the
        // destructor has flushed the queue.
        VantorAnalytics analytics (client, consent.preferences);
        analytics.trackPluginOpened ("VST3", "Reaper", "Linux");
        analytics.trackFirstRunDetected();
        analytics.trackAnalysisCompleted (true);
        analytics.trackSessionEnded (45000);
    } // the destructor sends what is still queued

    const auto requests = server.requests();
    // One request per event, in the order they were tracked.
    ASSERT_EQ (requests.size(), 4u);
    EXPECT_EQ (requests[0].path, "/capture/");
    EXPECT_EQ (requests[0].headers.at ("content-type"), "application/json");

    const auto opened = bodyOf (requests[0]);
    EXPECT_EQ (opened["event"].toString(), "plugin_opened");
    EXPECT_EQ (opened["api_key"].toString(), key);
    // The expected list is exact and ordered, so any property added to plugin_opened means
    // updating this list.
    EXPECT_EQ (propertyNames (opened), juce::StringArray ({ "distinct_id", "plugin_format", "host_name", "os_name", "app_version", "schema_version" }));
    EXPECT_EQ (opened["properties"]["distinct_id"].toString(), client.getDistinctId());
    EXPECT_EQ (opened["properties"]["app_version"].toString(), "2.0.0");
    EXPECT_EQ (opened["properties"]["schema_version"].toString(), "1");
    // Only checks for the 'T' that separates date from time in an ISO 8601 timestamp.
    EXPECT_TRUE (opened["timestamp"].toString().containsChar ('T'));

    EXPECT_EQ (bodyOf (requests[1])["event"].toString(), "first_run_detected");
    const auto completed = bodyOf (requests[2]);
    EXPECT_EQ (completed["event"].toString(), "analysis_completed");
    // success must arrive as a JSON boolean rather than a string, and the true passed to
    // trackAnalysisCompleted shows up as from_cache.
    EXPECT_TRUE (completed["properties"]["success"].isBool());
    EXPECT_TRUE ((bool) completed["properties"]["from_cache"]);
    // 45000 ms lies in the 30000 to 119999 range that SessionBuckets checks, hence 30s-2m.
    EXPECT_EQ (bodyOf (requests[3])["properties"]["session_length_bucket"].toString(), "30s-2m");

    // The key goes to the endpoint and nowhere else: not into any debug log
    // this process opened (the processor above opens one, as a plug-in does).
    const auto logs = orvale::DebugLog::resolveLogFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.txt");
    // Without at least one log file the check below would pass without testing anything.
    ASSERT_FALSE (logs.isEmpty());

    for (const auto& log : logs)
        EXPECT_FALSE (log.loadFileAsString().contains (key)) << log.getFullPathName();
}

TEST (VantorAnalytics, SessionBuckets)
{
    // Each lower edge belongs to the higher bucket: 29999 ms is still <30s and 30000 ms starts
    // 30s-2m. A negative length falls into the first bucket.
    const std::pair<long long, const char*> cases[] { { -5, "<30s" },     { 29999, "<30s" },   { 30000, "30s-2m" }, { 119999, "30s-2m" },
                                                      { 120000, "2-10m" }, { 599999, "2-10m" }, { 600000, "10m+" } };

    for (const auto& [ms, bucket] : cases)
        EXPECT_EQ (VantorAnalytics::sessionLengthBucket (ms), bucket) << ms;
}

TEST (VantorAnalytics, TheIdentifierIsKeptAndReused)
{
    // With an empty key and endpoint the id is still made, and the empty endpoint falls back to
    // defaultEndpoint.
    const PosthogClient first ("", "");
    EXPECT_EQ (first.getDistinctId().length(), 32);
    EXPECT_TRUE (first.getDistinctId().containsOnly ("0123456789abcdef"));
    // A second client built afterwards reads the same id, so the identifier is stored and reused
    // rather than made per instance.
    EXPECT_EQ (PosthogClient ("", "").getDistinctId(), first.getDistinctId());
    EXPECT_EQ (first.getEndpoint(), PosthogClient::defaultEndpoint);
}

TEST (VantorAnalytics, WithoutConsentNothingIsSentNotEvenWhatWasQueued)
{
    LoopbackHttpServer server;
    // The first answer is held back 400 ms so the worker is still inside that request while later
    // events queue and consent is withdrawn.
    LoopbackHttpServer::Answer slow;
    slow.delayMs = 400;
    server.script (slow);
    Consent consent;
    PosthogClient client (key, server.url());

    {
        VantorAnalytics analytics (client, consent.preferences);
        analytics.trackSettingsOpened();
        ASSERT_TRUE (server.waitForRequests (1, 10000)); // the worker is busy with the first
        analytics.trackModuleEnabled ("stereo");
        analytics.trackModuleEnabled ("spectrum");
        // Withdrawing consent while two events wait in the queue must drop them as well; only the
        // request already in flight reaches the server.
        consent.preferences.setTelemetryEnabled (false, true);
        analytics.trackModuleEnabled ("waveform");
    }

    EXPECT_EQ (server.requestCount(), 1u);

    // Off from the start: no connection at all.
    LoopbackHttpServer quiet;
    PosthogClient quietClient (key, quiet.url());
    {
        VantorAnalytics analytics (quietClient, consent.preferences);
        analytics.trackPluginOpened ("VST3", "h", "o");
        // With consent off, the track call does not even queue the event.
        EXPECT_EQ (analytics.getQueuedCount(), 0u);
    }
    EXPECT_EQ (quiet.connectionCount(), 0u);
}

TEST (VantorAnalytics, NoKeyNoConnection)
{
    LoopbackHttpServer server;
    Consent consent;
    // A key made only of spaces counts as no key.
    PosthogClient client ("  ", server.url());
    EXPECT_FALSE (client.hasApiKey());

    {
        VantorAnalytics analytics (client, consent.preferences);
        analytics.trackPluginOpened ("VST3", "h", "o");
        analytics.trackSettingsOpened();
    }

    EXPECT_EQ (server.connectionCount(), 0u);
}

TEST (VantorAnalytics, ClosingNeverWaitsLongOnTheNetwork)
{
    // A server that takes every request and never answers: the queue is
    // bounded and the destructor gives up after its budget.
    LoopbackHttpServer server;

    // Each of the first four requests is accepted and never answered.
    for (int i = 0; i < 4; ++i)
    {
        LoopbackHttpServer::Answer hang;
        hang.hang = true;
        server.script (hang);
    }

    Consent consent;
    PosthogClient client (key, server.url());
    auto analytics = std::make_unique<VantorAnalytics> (client, consent.preferences);

    // 400 events are well above maxQueuedEvents, so most are dropped instead of growing the queue.
    for (int i = 0; i < 400; ++i)
        analytics->trackModuleEnabled ("stereo");

    EXPECT_LE (analytics->getQueuedCount(), VantorAnalytics::maxQueuedEvents);
    // The minus one allows for an event that has left the queue for the in-flight request. With
    // 256 queued, at least 400 - 256 - 1 = 143 must be counted as dropped.
    EXPECT_GE (analytics->getDroppedCount(), 400u - VantorAnalytics::maxQueuedEvents - 1);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    // reset() runs the destructor, and that is what is timed.
    analytics.reset();
    const auto tookMs = juce::Time::getMillisecondCounterHiRes() - started;

    // Far below one connection time-out per queued event (256 x 5 s).
    EXPECT_LT (tookMs, 15000.0);
    // No more than the four scripted hanging requests reach the server during shutdown.
    EXPECT_LE (server.requestCount(), 4u);
}
