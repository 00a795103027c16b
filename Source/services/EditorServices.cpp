/*
 * Runs the editor's side services behind a View interface, so the flow needs no window. Settings
 * come from environment variables, with deployment preferences as fallback. start issues the
 * identifiers, sends the open event, checks for a pending crash and begins the template read. A
 * shared atomic flag, alive, is captured by every asynchronous callback (advice notes, send
 * results, template delivery), so whatever arrives after beginShutdown is dropped. The crash flow
 * is guarded at each step by crashPending and crashSendInFlight: detection leads to an automatic
 * send or a delayed prompt, then to a send, a skip or a folder reveal, and a successful send or a
 * skip writes a marker through the detector.
 */
#include "services/EditorServices.h"

#include "PluginProcessor.h"
#include "arrangement/TemplateManager.h"

namespace orvale
{
namespace
{
// Trimmed, so a variable holding only spaces counts as empty and the next source is tried.
juce::String environment (const char* name)
{
    return juce::SystemStats::getEnvironmentVariable (name, {}).trim();
}

// The argument list goes to the process one entry per argument, and the 0 flags request no output
// streams.
bool startWithoutShell (const juce::StringArray& arguments)
{
    juce::ChildProcess process;
    return process.start (arguments, 0);
}
} // namespace

EditorServices::Settings EditorServices::Settings::fromEnvironment (const Preferences& preferences)
{
    Settings s;
    s.apiKey = environment ("VANTOR_POSTHOG_API_KEY");

    if (s.apiKey.isEmpty())
        s.apiKey = environment ("POSTHOG_API_KEY");

    if (s.apiKey.isEmpty())
        s.apiKey = preferences.getDeploymentSetting ("analytics.apiKey");

    // The endpoints follow the same order, environment then preference; if both are empty, the
    // default from Settings' initialiser stays.
    for (auto [target, variable, key] : { std::tuple { &s.analyticsEndpoint, "VANTOR_ANALYTICS_ENDPOINT", "analytics.endpoint" },
                                          std::tuple { &s.telemetryEndpoint, "VANTOR_TELEMETRY_ENDPOINT", "telemetry.endpoint" } })
    {
        auto value = environment (variable);

        if (value.isEmpty())
            value = preferences.getDeploymentSetting (key);

        if (value.isNotEmpty())
            *target = value;
    }

    return s;
}

// lastLaunchAtOpen keeps the value read here. The crash detector and the first-run check both use
// this copy, not a later read.
EditorServices::EditorServices (OrvaleAudioProcessor& p, Preferences& prefs, View& v, const Settings& s, juce::int64 startMs)
    : processor (p), preferences (prefs), view (v), settings (s), sessionStartMs (startMs), lastLaunchAtOpen (prefs.getLastLaunchTimeMs())
{
    // Only Linux and BSD builds call this, through openCrashFolder.
    launchProcess = startWithoutShell;
    view.setAboutSwitches (preferences.isCrashAutoSendEnabled(), preferences.isTelemetryEnabled());

    // Analytics is built on a reference to the PostHog client; beginShutdown resets analytics
    // before the client, keeping that order.
    posthogClient = std::make_unique<PosthogClient> (settings.apiKey, settings.analyticsEndpoint);
    analytics = std::make_unique<VantorAnalytics> (*posthogClient, preferences);

    offlineAnalyser = std::make_unique<OfflineAnalyser> (processor.getAnalysisCache());
    offlineAnalyser->analytics = analytics.get();

    // The lambda holds its own copy of the shared flag, so the check stays valid after this object
    // is gone; this is touched only while the flag is true.
    processor.getAdvisor().onAdviceUpdated = [this, flag = alive] (const juce::Array<AdviceNote>& notes)
    {
        // Any thread: the notes are copied and handed to the message thread.
        juce::MessageManager::callAsync ([this, flag, notes]
        {
            if (flag->load())
                adviceNotes = notes;
        });
    };

    telemetryClient = std::make_unique<TelemetryClient>();
}

EditorServices::~EditorServices()
{
    beginShutdown();
}

void EditorServices::start (const juce::String& hostName)
{
    if (isShuttingDown())
        return;

    // A new session ID on each start; a distinct ID is created and stored only when the
    // preferences have none.
    sessionId = juce::Uuid().toDashedString();
    distinctId = preferences.getDistinctId();

    if (distinctId.isEmpty())
    {
        preferences.ensureDistinctId (true);
        distinctId = preferences.getDistinctId();
    }

    // plugin_opened is sent once per object even if start runs again. A last-launch time of zero
    // is taken as a first run.
    if (! pluginOpenTracked)
    {
        analytics->trackPluginOpened ("VST3", hostName, juce::SystemStats::getOperatingSystemName());
        pluginOpenTracked = true;

        if (lastLaunchAtOpen == 0)
            analytics->trackFirstRunDetected();
    }

    initializeCrashReporting();
    refreshTemplateList();
    processor.getAdvisor().recompute (processor.getProjectState());
}

void EditorServices::beginShutdown()
{
    // exchange lets shutdown run once: the destructor's call after an explicit one returns here.
    if (! alive->exchange (false))
        return;

    // Stops a pending prompt delay, so closing early shows nothing.
    stopTimer();

    // Sent only if plugin_opened was sent and a start time was given; e.g. opened at 10000 ms and
    // closed at 70000 ms reports 60000.
    if (pluginOpenTracked && sessionStartMs > 0)
        analytics->trackSessionEnded (juce::Time::currentTimeMillis() - sessionStartMs);

    if (offlineAnalyser != nullptr)
    {
        offlineAnalyser->shutdown();
        offlineAnalyser.reset();
    }

    // An advice callback already queued still checks the flag, so clearing this after the flag is
    // lowered is enough.
    processor.getAdvisor().onAdviceUpdated = nullptr;
    crashSendInFlight = false;
    view.hideCrashPrompt();

    if (telemetryClient != nullptr)
    {
        telemetryClient->shutdown();
        telemetryClient.reset();
    }

    // The loader stops at its next file or piece of a read once the flag is
    // down, so this wait is short whatever the folder holds.
    if (templateThread.joinable())
        templateThread.join();

    // Sends what is queued, within its own time budget.
    analytics.reset();
    posthogClient.reset();
}

//==============================================================================
void EditorServices::initializeCrashReporting()
{
    if (isShuttingDown())
        return;

    // Detection runs on the calling thread; the detector caps its own scan by folder count and
    // time.
    crashDetector = std::make_unique<CrashDetector> (lastLaunchAtOpen, appVersion);
    const auto result = crashDetector->detectPendingCrash();
    crashPending = result.crashPending;
    pendingCrash = result.info;

    if (! crashPending)
        return;

    // With auto-send on, no prompt appears. The send starts at once, and only a failure brings the
    // prompt up, in handleCrashSendResult.
    if (preferences.isCrashAutoSendEnabled())
    {
        startCrashSend (false);
        return;
    }

    // A timer of our own rather than callAfterDelay: it is stopped at
    // shutdown, so closing within the delay shows nothing and leaves nothing.
    startTimer (promptDelayMs);
}

void EditorServices::timerCallback()
{
    // One-shot: the timer is stopped before anything else.
    stopTimer();

    if (! isShuttingDown() && crashPending)
        maybePresentCrashPrompt();
}

void EditorServices::maybePresentCrashPrompt()
{
    if (isShuttingDown() || ! crashPending)
        return;

    view.showCrashPrompt (pendingCrash);
}

TelemetryContext EditorServices::makeTelemetryContext() const
{
    TelemetryContext c;
    c.apiKey = settings.apiKey;
    // Falls back to "test" and a throwaway UUID when start has not set the identifiers.
    c.distinctId = distinctId.isNotEmpty() ? distinctId : juce::String ("test");
    c.sessionId = sessionId.isNotEmpty() ? sessionId : juce::Uuid().toDashedString();
    c.pluginVersion = appVersion;
    c.plugin = "Vantor";
    c.endpoint = settings.telemetryEndpoint;
    return c;
}

void EditorServices::startCrashSend (bool alwaysSend)
{
    // Refused when nothing is pending, a send is running, or the client is gone, so repeated
    // presses of Send start one request.
    if (isShuttingDown() || ! crashPending || crashSendInFlight || telemetryClient == nullptr)
        return;

    // Always Send turns the preference on, stores it, and updates the about switches before
    // sending.
    if (alwaysSend && ! preferences.isCrashAutoSendEnabled())
    {
        preferences.setCrashAutoSend (true, true);
        preferences.flush();
        view.setAboutSwitches (true, preferences.isTelemetryEnabled());
    }

    // Read after that change; the result handler uses it to choose between a silent success and a
    // thank-you toast.
    const bool autoSend = preferences.isCrashAutoSendEnabled();
    crashSendInFlight = true;
    view.setCrashPromptBusy (true);

    // With no API key nothing is sent: busy is cleared, the failure toast shows, and the crash
    // stays pending.
    if (settings.apiKey.isEmpty())
    {
        crashSendInFlight = false;
        view.setCrashPromptBusy (false);
        view.showToast ("Send failed", 3000);
        return;
    }

    // The result is ignored once the flag is down, so no late callback reaches a closing editor.
    telemetryClient->sendException (pendingCrash, makeTelemetryContext(), [this, flag = alive, autoSend] (const CrashSendResult& result)
    {
        if (flag->load())
            handleCrashSendResult (result, autoSend);
    });
}

void EditorServices::handleCrashSendResult (const CrashSendResult& result, bool autoSendEnabled)
{
    if (isShuttingDown())
        return;

    crashSendInFlight = false;
    view.setCrashPromptBusy (false);

    if (result.success)
    {
        // The sent marker is written only on success; a failure leaves crashPending true.
        if (crashDetector != nullptr)
            crashDetector->markSent (pendingCrash);

        crashPending = false;
        view.hideCrashPrompt();

        if (! autoSendEnabled)
            view.showToast ("Crash summary sent. Thank you!", 2500);

        return;
    }

    view.showToast ("Send failed", 3000);

    // A failed automatic send falls back to the prompt; after a manual send the prompt is already
    // shown, now with its buttons enabled again.
    if (autoSendEnabled && crashPending)
        maybePresentCrashPrompt();
}

void EditorServices::skipCrashReport()
{
    if (isShuttingDown() || ! crashPending)
        return;

    // The skipped marker is written before the state is cleared.
    if (crashDetector != nullptr)
        crashDetector->markSkipped (pendingCrash);

    crashPending = false;
    view.setCrashPromptBusy (false);
    view.hideCrashPrompt();
}

bool EditorServices::revealReportFolder (const juce::File& folder, const juce::File& reportsRoot,
                                         const std::function<bool (const juce::StringArray&)>& launch)
{
    // Refuses a link, anything that is not a folder, anything not directly inside the reports
    // root, and a root that is itself a link; e.g. root/abc passes, but root/abc/def fails.
    if (folder.isSymbolicLink() || ! folder.isDirectory() || folder.getParentDirectory() != reportsRoot || reportsRoot.isSymbolicLink())
        return false;

   #if JUCE_LINUX || JUCE_BSD
    // An argument list: no shell ever sees the folder's name.
    return launch != nullptr && launch ({ "xdg-open", folder.getFullPathName() });
   #else
    juce::ignoreUnused (launch);
    // Elsewhere the folder is revealed through JUCE and reported as success without a check.
    folder.revealToUser();
    return true;
   #endif
}

void EditorServices::openCrashFolder()
{
    if (isShuttingDown() || ! crashPending)
        return;

    // The result is ignored; a refused folder simply shows nothing.
    revealReportFolder (pendingCrash.reportFolder, CrashDetector::crashReportsRoot(), launchProcess);
}

//==============================================================================
void EditorServices::showAboutOverlay (bool show)
{
    if (show)
    {
        view.setAboutSwitches (preferences.isCrashAutoSendEnabled(), preferences.isTelemetryEnabled());

        if (analytics != nullptr)
            analytics->trackSettingsOpened();
    }

    view.showAbout (show);
}

void EditorServices::aboutAutoSendChanged (bool on)
{
    // Turning auto-send on while a crash is pending sends it at once; turning it off does not
    // cancel a send in flight.
    preferences.setCrashAutoSend (on, true);
    preferences.flush();

    if (on && crashPending && ! crashSendInFlight)
        startCrashSend (false);
}

void EditorServices::aboutUsageDataChanged (bool on)
{
    // The analytics worker reads this before every send: an opt-out also
    // holds back what is already queued.
    preferences.setTelemetryEnabled (on, true);
    preferences.flush();
}

//==============================================================================
juce::Array<juce::File> EditorServices::templateFolders()
{
    // Searched beside the binary, then one level up, then in the working directory.
    const auto binaryFolder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    return { binaryFolder.getChildFile ("Resources/templates"), binaryFolder.getParentDirectory().getChildFile ("Resources/templates"),
             juce::File::getCurrentWorkingDirectory().getChildFile ("templates") };
}

void EditorServices::refreshTemplateList()
{
    // Resets to the built-in starter entry at once, so callers have one template while the read
    // runs or when it finds none.
    templateNames = { "Starter Template" };
    templateIds = { "starter" };

    if (isShuttingDown() || templateThread.joinable())
        return;

    // Read off the message thread: one of the folders is the host's working
    // directory, which may be slow or hold anything.
    templatesDelivered = false;
    templateThread = std::thread ([this, flag = alive]
    {
        juce::StringArray names, ids;

        for (const auto& folder : templateFolders())
        {
            if (! folder.isDirectory())
                continue;

            templatev::TemplateManager manager;
            // The stop test lets the loader quit mid-folder once shutdown lowers the flag.
            manager.loadFromFolder (folder.getFullPathName().toStdString(), [&flag] { return flag->load(); });

            if (! flag->load())
                return;

            for (const auto& entry : manager.listTemplates())
            {
                names.add (juce::String::fromUTF8 (entry.name.c_str()));
                ids.add (juce::String::fromUTF8 (entry.id.c_str()));
            }

            // Only the first folder that exists is read, even if it yields no templates.
            break;
        }

        juce::MessageManager::callAsync ([this, flag, names, ids]
        {
            if (! flag->load())
                return;

            // Marked delivered even when empty, so isLoadingTemplates turns false and the starter
            // entry stays.
            templatesDelivered = true;

            if (! names.isEmpty())
            {
                templateNames = names;
                templateIds = ids;
            }
        });
    });
}

void EditorServices::noteTransport (const TransportSnapshot& t)
{
    // The snapshot's position, time, tempo and meter are passed on field by field.
    tempoTimeline.noteSnapshot (t.ppqPosition, t.timeSeconds, t.bpm, t.timeSignatureNumerator, t.timeSignatureDenominator);
}

} // namespace orvale
