/*
 * Runs the editor-side services end to end with a real processor and stored preferences. Two
 * loopback HTTP servers receive the crash summaries and the usage events. RecordingView logs each
 * view call instead of drawing. Rig stores the preferences and endpoints; open() then builds the
 * services, captures process launches and calls start. The tests cover auto-send, the delayed
 * prompt, send outcomes, skip and always-send, opening the report folder, the About switches,
 * usage events, templates, advice and tempo.
 */
#include "PluginProcessor.h"
#include "services/EditorServices.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestHost.h"

#include <gtest/gtest.h>

#include <unistd.h>

using orvale::EditorServices;
using vantor::test::LoopbackHttpServer;

namespace
{
/** Records what the services show instead of showing it. */
struct RecordingView : EditorServices::View
{
    // Each toast's text and duration in milliseconds, in the order shown.
    std::vector<std::pair<juce::String, int>> toasts;
    // promptVisible follows the last show or hide call; the counters record how many times each
    // was called.
    int promptsShown = 0, promptsHidden = 0;
    bool promptVisible = false, busy = false, aboutVisible = false;
    bool autoSendSwitch = false, usageSwitch = false;

    void showToast (const juce::String& text, int ms) override { toasts.push_back ({ text, ms }); }
    void showCrashPrompt (const orvale::CrashInfo&) override { ++promptsShown; promptVisible = true; }
    void hideCrashPrompt() override { ++promptsHidden; promptVisible = false; }
    void setCrashPromptBusy (bool b) override { busy = b; }
    void setAboutSwitches (bool a, bool u) override { autoSendSwitch = a; usageSwitch = u; }
    void showAbout (bool show) override { aboutVisible = show; }
};

/** A crash report written by the outside tool, newer than the last launch. */
juce::File writeReport (const juce::String& name = "report-1")
{
    // The folder is written now, well after the stored launch time a default Rig uses (1 ms), so
    // it counts as pending.
    const auto root = orvale::CrashDetector::crashReportsRoot();
    root.createDirectory();
    auto folder = root.getChildFile (name);
    folder.createDirectory();
    folder.getChildFile ("summary.json").replaceWithText ("{\"type\":\"SIGSEGV\",\"message\":\"boom\"}");
    return folder;
}

struct Rig
{
    // telemetry receives crash summaries and capture receives usage events, as the settings below
    // wire them.
    LoopbackHttpServer telemetry, capture;
    OrvaleAudioProcessor processor;
    orvale::Preferences preferences;
    RecordingView view;
    // Built only in open(), after the constructor has set preferences and settings. The destructor
    // resets it first, so it is gone before the preferences it uses are restored.
    std::unique_ptr<EditorServices> services;

    explicit Rig (bool autoSend = false, const juce::String& key = "phc_key", long long lastLaunch = 1)
    {
        // Clears reports left by other tests, so only what this test writes is found.
        orvale::CrashDetector::crashReportsRoot().deleteRecursively();
        preferences.setCrashAutoSend (autoSend, false);
        preferences.setTelemetryEnabled (true, false);
        // Only this last call flushes (true). The two before it change memory only, so all three
        // values are written together.
        preferences.setLastLaunchTimeMs (lastLaunch, true);
        // settings is declared further down but is a member, so it is already constructed when
        // this body runs.
        settings.apiKey = key;
        settings.telemetryEndpoint = telemetry.url();
        settings.analyticsEndpoint = capture.url ("/capture/");
    }

    ~Rig()
    {
        services.reset();
        orvale::CrashDetector::crashReportsRoot().deleteRecursively();
        preferences.setCrashAutoSend (false, false);
        preferences.setTelemetryEnabled (true, false);
        // Restores stored values, so the next Rig, which reads the same file, starts from them.
        preferences.setLastLaunchTimeMs (0, true);
    }

    EditorServices& open()
    {
        services = std::make_unique<EditorServices> (processor, preferences, view, settings, juce::Time::currentTimeMillis());
        // Set before start, so any launch is recorded instead of run. The folder opener can then
        // be checked without starting a process.
        services->launchProcess = [this] (const juce::StringArray& args) { launched.push_back (args); return true; };
        services->start ("TestHost");
        return *services;
    }

    juce::StringArray events()
    {
        juce::StringArray names;

        // Each captured body is a JSON object; its event field gives the event name, in arrival
        // order.
        for (const auto& r : capture.requests())
        {
            juce::var body;
            juce::JSON::parse (juce::String (r.body), body);
            names.add (body["event"].toString());
        }

        return names;
    }

    EditorServices::Settings settings;
    std::vector<juce::StringArray> launched;
};
} // namespace

TEST (EditorServices, WithAutoSendTheSummaryGoesAtOnceWithoutPromptOrToast)
{
    Rig rig (true);
    const auto report = writeReport();
    auto& services = rig.open();
    // Right after open the send is already in flight: with auto-send on, start sends without a
    // prompt.
    EXPECT_TRUE (services.isCrashSendInFlight());
    ASSERT_TRUE (vantor::test::waitUntil ([&] { return ! services.isCrashSendInFlight(); }));

    EXPECT_EQ (rig.telemetry.requestCount(), 1u);
    EXPECT_FALSE (services.isCrashPending());
    EXPECT_TRUE (report.getChildFile (".sent").existsAsFile());
    EXPECT_EQ (rig.view.promptsShown, 0);
    EXPECT_TRUE (rig.view.toasts.empty());
}

TEST (EditorServices, WithoutAutoSendThePromptComesAfterAMoment)
{
    Rig rig;
    writeReport();
    auto& services = rig.open();
    // The report is pending at once, but the prompt only appears after a delay.
    EXPECT_TRUE (services.isCrashPending());
    EXPECT_EQ (rig.view.promptsShown, 0);
    ASSERT_TRUE (vantor::test::waitUntil ([&] { return rig.view.promptsShown == 1; }));

    // Closing within the delay shows nothing.
    Rig closing;
    writeReport ("report-2");
    closing.open();
    // Shutting down before the delay ends leaves the delayed prompt nothing to show, checked after
    // 900 ms of message loop.
    closing.services->beginShutdown();
    vantor::test::runMessagesFor (900);
    EXPECT_EQ (closing.view.promptsShown, 0);
}

TEST (EditorServices, SendOutcomes)
{
    struct Case
    {
        const char* name;
        juce::String key;
        int status;
        bool sent;
        const char* toast;
    };

    // With no key no connection is made at all, and the server error is a 502. Only delivery marks
    // the report sent and hides the prompt. Failure shows its toast for 3000 ms instead of 2500
    // and leaves the prompt up.
    for (const auto& c : { Case { "delivered", "phc_key", 200, true, "Crash summary sent. Thank you!" }, Case { "no key", "", 200, false, "Send failed" },
                           Case { "server error", "phc_key", 502, false, "Send failed" } })
    {
        Rig rig (false, c.key);
        const auto report = writeReport();
        LoopbackHttpServer::Answer answer;
        answer.status = c.status;
        // The same status is queued twice, so a second request during the send would get it too.
        rig.telemetry.script (answer);
        rig.telemetry.script (answer);
        auto& services = rig.open();
        ASSERT_TRUE (vantor::test::waitUntil ([&] { return rig.view.promptVisible; })) << c.name;

        services.startCrashSend (false);
        ASSERT_TRUE (vantor::test::waitUntil ([&] { return ! rig.view.toasts.empty(); })) << c.name;
        EXPECT_EQ (rig.view.toasts.front().first, c.toast) << c.name;
        EXPECT_EQ (rig.view.toasts.front().second, c.sent ? 2500 : 3000) << c.name;
        EXPECT_FALSE (rig.view.busy) << c.name;
        EXPECT_EQ (rig.view.promptVisible, ! c.sent) << c.name;
        EXPECT_EQ (report.getChildFile (".sent").existsAsFile(), c.sent) << c.name;
        EXPECT_EQ (services.isCrashPending(), ! c.sent) << c.name;

        if (c.key.isEmpty())
        {
            EXPECT_EQ (rig.telemetry.connectionCount(), 0u);
        }
    }
}

TEST (EditorServices, SkipAndAlwaysSend)
{
    {
        Rig rig;
        const auto report = writeReport();
        auto& services = rig.open();
        // Skipping writes .skip at once and hides the prompt.
        services.skipCrashReport();
        EXPECT_TRUE (report.getChildFile (".skip").existsAsFile());
        EXPECT_FALSE (services.isCrashPending());
        EXPECT_FALSE (rig.view.promptVisible);
        vantor::test::runMessagesFor (800);
        EXPECT_EQ (rig.view.promptsShown, 0); // the delayed prompt finds nothing pending
    }

    Rig rig;
    writeReport();
    auto& services = rig.open();
    // Passing true stores auto-send, updates the About switch, and sends.
    services.startCrashSend (true);
    EXPECT_TRUE (rig.preferences.isCrashAutoSendEnabled());
    EXPECT_TRUE (rig.view.autoSendSwitch);
    ASSERT_TRUE (vantor::test::waitUntil ([&] { return ! services.isCrashPending(); }));
    EXPECT_TRUE (rig.view.toasts.empty()); // sent automatically from now on: no thanks
}

TEST (EditorServices, TheReportFolderOpensWithoutAShellAndOnlyInsideTheReports)
{
    Rig rig;
    // A folder name full of shell syntax, which must reach the launcher as one literal argument.
    const auto hostile = writeReport ("$(touch pwned) `id`");
    auto& services = rig.open();
    services.openCrashFolder();
    ASSERT_EQ (rig.launched.size(), 1u);
    // Exactly two arguments, the opener and the full path, so no shell command line is built.
    ASSERT_EQ (rig.launched[0].size(), 2);
    EXPECT_EQ (rig.launched[0][0], "xdg-open");
    EXPECT_EQ (rig.launched[0][1], hostile.getFullPathName());

    const auto root = orvale::CrashDetector::crashReportsRoot();
    const auto outside = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("outside-reports");
    outside.createDirectory();
    const auto link = root.getChildFile ("linked");
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    int launches = 0;
    const auto count = [&] (const juce::StringArray&) { ++launches; return true; };
    // A link inside the root, a folder outside it and a missing folder are all refused. Only the
    // real report folder launches, once.
    EXPECT_FALSE (EditorServices::revealReportFolder (link, root, count));
    EXPECT_FALSE (EditorServices::revealReportFolder (outside, root, count));
    EXPECT_FALSE (EditorServices::revealReportFolder (root.getChildFile ("missing"), root, count));
    EXPECT_TRUE (EditorServices::revealReportFolder (hostile, root, count));
    EXPECT_EQ (launches, 1);
    outside.deleteRecursively();
}

TEST (EditorServices, AboutSwitchesWorkBothWays)
{
    Rig rig;
    auto& services = rig.open();
    // Opening About pushes the stored switch states: usage is on because Rig enabled it, and
    // auto-send is off.
    services.showAboutOverlay (true);
    EXPECT_TRUE (rig.view.aboutVisible);
    EXPECT_TRUE (rig.view.usageSwitch);
    EXPECT_FALSE (rig.view.autoSendSwitch);

    services.aboutUsageDataChanged (false);
    EXPECT_FALSE (orvale::Preferences().isTelemetryEnabled()); // stored, read afresh
    services.aboutUsageDataChanged (true);
    EXPECT_TRUE (orvale::Preferences().isTelemetryEnabled());
    services.aboutAutoSendChanged (true);
    EXPECT_TRUE (orvale::Preferences().isCrashAutoSendEnabled());
    services.aboutAutoSendChanged (false);
    EXPECT_FALSE (orvale::Preferences().isCrashAutoSendEnabled());

    services.showAboutOverlay (false);
    EXPECT_FALSE (rig.view.aboutVisible);
}

TEST (EditorServices, UsageEventsOfTheEditor)
{
    {
        // Launch time 0 means no launch is stored, so first_run_detected follows plugin_opened.
        Rig rig (false, "phc_key", 0);
        rig.open();
        rig.services->showAboutOverlay (true);
        rig.services.reset(); // shutdown: the session ends, the queue is sent
        EXPECT_EQ (rig.events(), juce::StringArray ({ "plugin_opened", "first_run_detected", "settings_opened", "session_ended" }));
    }

    Rig rig (false, "");
    rig.open();
    rig.services.reset();
    EXPECT_EQ (rig.capture.connectionCount(), 0u); // no key, no connection
}

TEST (EditorServices, TemplatesAdviceAndTempo)
{
    // Templates are read from a templates folder under the working directory. The test therefore
    // moves into a temp folder holding one real template and a 2 MiB file, and restores the
    // directory at the end.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto work = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("services-cwd");
    work.deleteRecursively();
    work.getChildFile ("templates").createDirectory();
    juce::File (VANTOR_TEMPLATES_DIR).getChildFile ("pop-song.json").copyFileTo (work.getChildFile ("templates/pop-song.json"));
    // Over 2 MiB and not JSON; it never appears in the list.
    work.getChildFile ("templates/huge.json").replaceWithText (juce::String::repeatedString ("x", 2 * 1024 * 1024));
    work.setAsCurrentWorkingDirectory();

    {
        Rig rig;
        auto& services = rig.open();
        EXPECT_EQ (services.getTemplateNames(), juce::StringArray ({ "Starter Template" })); // until the list has been read
        ASSERT_TRUE (vantor::test::waitUntil ([&] { return ! services.isLoadingTemplates(); }));
        EXPECT_EQ (services.getTemplateNames(), juce::StringArray ({ "Pop Song" }));
        EXPECT_EQ (services.getTemplateIds(), juce::StringArray ({ "pop-song" }));

        // Advice arrives later. A fresh session with no markers gives one note, from the
        // no-markers rule.
        ASSERT_TRUE (vantor::test::waitUntil ([&] { return services.getAdviceNotes().size() == 1; }));
        EXPECT_EQ (services.getAdviceNotes()[0].ruleId, orvale::RuleEngine::noMarkersRule);

        orvale::TransportSnapshot t;
        t.bpm = 120.0;
        // Two snapshots with different tempos give two events in the tempo timeline.
        services.noteTransport (t);
        t.ppqPosition = 8.0;
        t.bpm = 90.0;
        services.noteTransport (t);
        EXPECT_EQ (services.getTempoTimeline().getEvents().size(), 2u);

        services.beginShutdown();
        // After beginShutdown, the processor's advisor callback is empty, so the advisor no longer
        // calls into the services.
        EXPECT_FALSE ((bool) rig.processor.getAdvisor().onAdviceUpdated);
    }

    work.getChildFile ("templates").deleteRecursively();
    {
        Rig rig;
        auto& services = rig.open();
        ASSERT_TRUE (vantor::test::waitUntil ([&] { return ! services.isLoadingTemplates(); }));
        // With no templates folder, the fallback Starter Template remains.
        EXPECT_EQ (services.getTemplateNames(), juce::StringArray ({ "Starter Template" }));
    }

    cwd.setAsCurrentWorkingDirectory();
    work.deleteRecursively();
}
