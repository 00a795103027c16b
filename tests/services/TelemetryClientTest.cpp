/*
 * Tests TelemetryClient, which turns a CrashInfo and a TelemetryContext into an exception event
 * and posts it as JSON. buildEventBody is checked directly for key order, defaults, frame
 * filtering and the removal of paths and the login name. Sending goes to a LoopbackHttpServer
 * whose scripted answers drive the success, failure and retry cases. sendException reports through
 * a callback, which sendAndWait collects by pumping the message loop. The last tests check that
 * destroying or shutting down the client mid-send suppresses the callback and any further attempt.
 */
#include "services/TelemetryClient.h"
#include "support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <optional>

using orvale::CrashInfo;
using orvale::CrashSendResult;
using orvale::CrashStackFrame;
using orvale::TelemetryClient;
using orvale::TelemetryContext;
using vantor::test::LoopbackHttpServer;

namespace
{
// Frame N is named fN in fileN.cpp at line N, and only frame 0 is marked in-app; FrameRules relies
// on each line equalling its index.
CrashInfo crash (int frames = 3)
{
    CrashInfo info;
    info.type = "SIGSEGV";
    info.message = "boom";
    info.fingerprint = "abc123";
    info.summary = "SIGSEGV: boom";

    for (int i = 0; i < frames; ++i)
        info.frames.add ({ "f" + juce::String (i), "file" + juce::String (i) + ".cpp", i, i == 0 });

    return info;
}

// Points the client at the loopback server's URL so every send reaches the test.
TelemetryContext contextFor (const LoopbackHttpServer& server)
{
    TelemetryContext c;
    c.apiKey = "phc_test_key";
    c.distinctId = "install-1";
    c.sessionId = "session-1";
    c.pluginVersion = "2.0.0";
    c.endpoint = server.url();
    return c;
}

/** Sends and waits (on the message loop) for the callback. */
std::optional<CrashSendResult> sendAndWait (TelemetryClient& client, const CrashInfo& info, const TelemetryContext& context, int timeoutMs = 10000)
{
    std::optional<CrashSendResult> result;
    // The callback writes into the local optional, so it has to run before this function returns;
    // the loop below makes sure of that or gives up.
    client.sendException (info, context, [&result] (const CrashSendResult& r) { result = r; });

    // Pumps the message loop in 20 ms slices until the callback has filled result or about
    // timeoutMs have passed; an empty result means no callback came.
    for (int waited = 0; ! result && waited < timeoutMs; waited += 20)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    return result;
}

juce::var exceptionOf (const juce::var& body)
{
    // The event carries its exception as element 0 of $exception_list under properties.
    return body["properties"]["$exception_list"][0];
}
} // namespace

TEST (TelemetryClient, TheEventCarriesItsKeysInOrder)
{
    TelemetryContext context;
    context.apiKey = "k";
    context.pluginVersion = "2.0.0";
    // An empty distinct id, which the body replaces with "test".
    context.distinctId = "";
    const auto text = juce::JSON::toString (TelemetryClient::buildEventBody (crash(), context), true);

    int last = -1;

    // Each key must appear after the one before it in the serialised text, so the body has to keep
    // its keys in this insertion order, nested exception fields included.
    for (auto* key : { "\"api_key\"", "\"event\"", "\"properties\"", "\"distinct_id\"", "\"plugin\"", "\"plugin_version\"", "\"os\"", "\"daw\"", "\"gpu\"",
                       "\"cpu\"", "\"session_id\"", "\"$exception_fingerprint\"", "\"$exception_list\"", "\"type\"", "\"value\"", "\"mechanism\"",
                       "\"stacktrace\"" })
    {
        const int at = text.indexOf (key);
        EXPECT_GT (at, last) << key;
        last = at;
    }

    const auto body = TelemetryClient::buildEventBody (crash(), context);
    EXPECT_EQ (body["event"].toString(), "$exception");
    EXPECT_EQ (body["properties"]["distinct_id"].toString(), "test");
    EXPECT_EQ (body["properties"]["daw"].toString(), "Unknown");
    EXPECT_EQ (body["properties"]["$exception_fingerprint"].toString(), "abc123");
    // Crashes are reported as unhandled, with a raw stacktrace.
    EXPECT_FALSE ((bool) exceptionOf (body)["mechanism"]["handled"]);
    EXPECT_EQ (exceptionOf (body)["stacktrace"]["type"].toString(), "raw");
}

TEST (TelemetryClient, FrameRules)
{
    TelemetryContext context;
    // 25 frames, of which input frame 2 loses its function, frame 1 its line and frame 3 its file.
    auto info = crash (25);
    info.frames.getReference (2).function = {};
    info.frames.getReference (1).line = 0;
    info.frames.getReference (3).file = {};

    auto frames = *exceptionOf (TelemetryClient::buildEventBody (info, context))["stacktrace"]["frames"].getArray();
    ASSERT_EQ (frames.size(), 19); // the first twenty, less the one without a function
    EXPECT_EQ (frames[0]["function"].toString(), "f0");
    EXPECT_EQ (frames[0]["platform"].toString(), "custom");
    EXPECT_EQ (frames[0]["lang"].toString(), "cpp");
    EXPECT_TRUE ((bool) frames[0]["in_app"]);
    EXPECT_FALSE (frames[0].hasProperty ("lineno")); // line 0
    EXPECT_FALSE (frames[1].hasProperty ("lineno"));
    EXPECT_EQ ((int) frames[2]["lineno"], 3);
    EXPECT_FALSE (frames[2].hasProperty ("filename")); // frame 3 had no file
    // f19 as the last of 19 shows the cut to twenty comes before the nameless frame is dropped;
    // the other order would give 20 frames ending at f20.
    EXPECT_EQ (frames[18]["function"].toString(), "f19");

    for (auto& f : info.frames)
        f.function = {};

    frames = *exceptionOf (TelemetryClient::buildEventBody (info, context))["stacktrace"]["frames"].getArray();
    // With no named frame left, a single frame is made from the exception type and marked in-app.
    ASSERT_EQ (frames.size(), 1);
    EXPECT_EQ (frames[0]["function"].toString(), "SIGSEGV");
    EXPECT_TRUE ((bool) frames[0]["in_app"]);
}

TEST (TelemetryClient, NoPathLoginOrHomeFolderLeavesTheMachine)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
    const auto login = juce::SystemStats::getLogonName();
    // The check below needs a login of at least two characters to search for.
    ASSERT_TRUE (login.length() >= 2);

    CrashInfo info = crash (0);
    // The home folder goes into the type as well as the message, so both fields must be scrubbed.
    info.type = "std::runtime_error in " + home + "/plugins";
    // Paths in Unix, Windows and ~ forms plus the login, all of which must be stripped from the
    // sent text.
    info.message = "cannot open /home/alice/Music/mix.wav (user " + login + ") near C:\\Users\\bob\\AppData\\x.dll, see ~/logs/a.txt";
    // A function that is itself a library path with an offset, in a file under a home folder.
    info.frames.add ({ "/usr/lib/libvantor.so(+0x1234)", "/home/alice/src/Engine.cpp", 42, true });
    info.frames.add ({ "Engine::process", "C:\\Users\\bob\\src\\Mixer.cpp", 7, true });
    info.frames.add ({ "std::vector<float>::push_back", "", 0, false });

    const auto body = TelemetryClient::buildEventBody (info, TelemetryContext());
    const auto text = juce::JSON::toString (body, true);

    // None of these fragments may appear anywhere in the serialised body.
    for (const auto& secret : { home, juce::String ("/home/"), juce::String ("alice"), juce::String ("bob"), juce::String ("Users"), juce::String ("/usr/lib") })
        EXPECT_FALSE (text.contains (secret)) << secret;

    const auto exception = exceptionOf (body);
    const auto message = exception["value"].toString() + " " + exception["type"].toString();
    // Spaces around the text let the login match at either end as a whole word, and whole-word
    // matching keeps the test from failing when the login is only part of a longer word.
    EXPECT_FALSE (juce::String (" " + message + " ").containsWholeWordIgnoreCase (login)) << message;
    // Removed parts are replaced by the redacted marker.
    EXPECT_TRUE (message.contains (TelemetryClient::redacted));

    const auto frames = *exception["stacktrace"]["frames"].getArray();
    // Files keep only their base name, whatever the separator.
    EXPECT_EQ (frames[0]["filename"].toString(), "Engine.cpp");
    EXPECT_EQ (frames[1]["filename"].toString(), "Mixer.cpp");
    EXPECT_EQ (frames[1]["function"].toString(), "Engine::process");
    EXPECT_EQ (frames[2]["function"].toString(), "std::vector<float>::push_back"); // code, not a path
}

TEST (TelemetryClient, DeliversToTheEndpoint)
{
    LoopbackHttpServer server;
    TelemetryClient client;
    // Delivery is one POST of JSON to the event path, carrying the context's key and session id in
    // the body.
    const auto result = sendAndWait (client, crash(), contextFor (server));
    ASSERT_TRUE (result.has_value());
    EXPECT_TRUE (result->success) << result->message;
    EXPECT_TRUE (result->message.isEmpty());

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].path, "/i/v0/e/");
    EXPECT_EQ (requests[0].headers.at ("content-type"), "application/json");

    juce::var body;
    ASSERT_TRUE (juce::JSON::parse (juce::String (requests[0].body), body).wasOk());
    EXPECT_EQ (body["api_key"].toString(), "phc_test_key");
    EXPECT_EQ (body["properties"]["session_id"].toString(), "session-1");
}

TEST (TelemetryClient, AnswersThatAreNotADelivery)
{
    // Name, the answers scripted in order, and the expected success, message and number of
    // requests.
    struct Case
    {
        const char* name;
        std::vector<LoopbackHttpServer::Answer> answers;
        bool success;
        const char* message;
        size_t requests;
    };

    LoopbackHttpServer::Answer forbidden;
    // The padding around the body is trimmed off in the message, and a body saying Forbidden
    // counts as a failure.
    forbidden.body = "  Forbidden: bad key  ";
    LoopbackHttpServer::Answer badGateway;
    badGateway.status = 502;
    // A 502 whose body holds no readable error gives the message HTTP 502.
    badGateway.body = "{\"status\":1}";
    LoopbackHttpServer::Answer ok;
    LoopbackHttpServer::Answer closed;
    closed.close = true;
    LoopbackHttpServer::Answer huge;
    huge.body = std::string (70 * 1024, 'a') + "error"; // the word lies past the first 64 KiB

    const Case cases[] {
        { "Forbidden in the body", { forbidden, forbidden }, false, "Forbidden: bad key", 2 },
        { "502 with a bland body", { badGateway, badGateway }, false, "HTTP 502", 2 },
        { "a failure, then a delivery", { badGateway, ok }, true, "", 2 },
        { "closed without an answer", { closed, closed }, false, "Unable to reach telemetry endpoint", 2 },
        { "only the first 64 KiB are read", { huge }, true, "", 1 },
    };

    // Each failing case expects exactly two requests, so a failure leads to one retry; a delivery
    // on the first answer stops at one request.
    for (const auto& c : cases)
    {
        // A fresh server for each case, so request counts start at zero.
        LoopbackHttpServer server;

        for (const auto& a : c.answers)
            server.script (a);

        TelemetryClient client;
        const auto result = sendAndWait (client, crash(), contextFor (server));
        ASSERT_TRUE (result.has_value()) << c.name;
        EXPECT_EQ (result->success, c.success) << c.name;
        EXPECT_EQ (result->message, c.message) << c.name;
        EXPECT_EQ (server.requestCount(), c.requests) << c.name;
    }
}

TEST (TelemetryClient, NoKeyNoConnectionAndAnUnreachablePort)
{
    LoopbackHttpServer server;
    TelemetryClient client;
    auto context = contextFor (server);
    // A key of only whitespace counts as missing, and the client fails without opening any
    // connection.
    context.apiKey = " ";
    auto result = sendAndWait (client, crash(), context);
    ASSERT_TRUE (result.has_value());
    EXPECT_EQ (result->message, "Missing PostHog API key");
    EXPECT_EQ (server.connectionCount(), 0u);

    juce::String closedPort;
    {
        // The server is destroyed at the end of this block, leaving a URL whose port nothing
        // listens on.
        LoopbackHttpServer gone;
        closedPort = gone.url();
    }

    context.apiKey = "k";
    context.endpoint = closedPort;
    result = sendAndWait (client, crash(), context);
    ASSERT_TRUE (result.has_value());
    EXPECT_FALSE (result->success);
    EXPECT_EQ (result->message, "Unable to reach telemetry endpoint");
}

TEST (TelemetryClient, DestroyedWhileTheServerHangsMidSend)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Answer hang;
    hang.hang = true;
    server.script (hang);
    bool called = false;

    {
        // The client is destroyed at the end of this scope while the server still holds its
        // request unanswered.
        TelemetryClient client;
        client.sendException (crash(), contextFor (server), [&called] (const CrashSendResult&) { called = true; });
        ASSERT_TRUE (server.waitForRequests (1, 10000));
    }

    // Gives any callback posted during teardown time to run; none may run, and no retry may
    // arrive.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_FALSE (called);
    EXPECT_EQ (server.requestCount(), 1u);
}

TEST (TelemetryClient, ShutdownBetweenAttemptsEndsTheSend)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Answer refused;
    refused.body = "unauthorized";
    server.script (refused);
    LoopbackHttpServer::Answer slow;
    slow.delayMs = 3000; // a second attempt would be seen arriving
    server.script (slow);

    TelemetryClient client;
    bool called = false;
    client.sendException (crash(), contextFor (server), [&called] (const CrashSendResult&) { called = true; });
    ASSERT_TRUE (server.waitForRequests (1, 10000));
    juce::Thread::sleep (60); // the refusal has arrived; the client waits 120 ms to try again
    // Shutting down inside the wait before the retry must end the send: no callback and no second
    // request.
    client.shutdown();
    EXPECT_TRUE (client.isShutDown());

    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
    EXPECT_FALSE (called);
    EXPECT_EQ (server.requestCount(), 1u);

    // Nothing is accepted afterwards.
    client.sendException (crash(), contextFor (server), [&called] (const CrashSendResult&) { called = true; });
    // Pumps the loop so that a callback from the rejected send would have had time to run.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_FALSE (called);
}
