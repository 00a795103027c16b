#pragma once

#include "arrangement/AdviceNote.h"
#include "arrangement/OfflineAnalyser.h"
#include "arrangement/TempoTimeline.h"
#include "core/TransportSnapshot.h"
#include "services/CrashDetector.h"
#include "services/TelemetryClient.h"
#include "services/VantorAnalytics.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <thread>

class OrvaleAudioProcessor;

namespace orvale
{

/** What runs beside the rack while an editor is open: the crash report flow
    (detect at opening, prompt, send, skip, reveal the folder), the about
    overlay's consent switches, usage analytics for the editor's own events,
    the template list, the advisor's notes, the offline analyser and the
    tempo timeline. The overlays and toasts sit behind a small view, so the
    flow runs without a window. Message thread, except where noted. */
class EditorServices : private juce::Timer
{
public:
    static constexpr const char* appVersion = "2.0.0";
    static constexpr int promptDelayMs = 600;

    /** Deployment settings: the PostHog key and where events go. */
    struct Settings
    {
        juce::String apiKey;
        juce::String analyticsEndpoint { PosthogClient::defaultEndpoint };
        juce::String telemetryEndpoint { TelemetryContext::defaultEndpoint };

        /** "VANTOR_POSTHOG_API_KEY", else "POSTHOG_API_KEY", else the
            preference "analytics.apiKey"; the endpoints from
            "VANTOR_ANALYTICS_ENDPOINT" / "analytics.endpoint" and
            "VANTOR_TELEMETRY_ENDPOINT" / "telemetry.endpoint". */
        static Settings fromEnvironment (const Preferences& preferences);
    };

    class View
    {
    public:
        virtual ~View() = default;
        virtual void showToast (const juce::String& text, int durationMs) = 0;
        /** Shows the prompt over the window (the toast stays above it). */
        virtual void showCrashPrompt (const CrashInfo& info) = 0;
        virtual void hideCrashPrompt() = 0;
        virtual void setCrashPromptBusy (bool busy) = 0;
        virtual void setAboutSwitches (bool autoSend, bool usageData) = 0;
        virtual void showAbout (bool show) = 0;
    };

    EditorServices (OrvaleAudioProcessor& processor, Preferences& preferences, View& view, const Settings& settings, juce::int64 sessionStartMs);
    ~EditorServices() override;

    /** The editor's opening steps: identifiers, "plugin_opened", the crash
        check, the template list, the advice. */
    void start (const juce::String& hostName);
    void beginShutdown();
    bool isShuttingDown() const noexcept { return ! alive->load(); }

    void initializeCrashReporting();
    void maybePresentCrashPrompt();
    void startCrashSend (bool alwaysSend);
    void handleCrashSendResult (const CrashSendResult& result, bool autoSendEnabled);
    void skipCrashReport();
    void openCrashFolder();
    bool isCrashPending() const noexcept { return crashPending; }
    bool isCrashSendInFlight() const noexcept { return crashSendInFlight; }
    const CrashInfo& getPendingCrash() const noexcept { return pendingCrash; }

    void showAboutOverlay (bool show);
    void aboutAutoSendChanged (bool on);
    void aboutUsageDataChanged (bool on);

    void refreshTemplateList();
    const juce::StringArray& getTemplateNames() const noexcept { return templateNames; }
    const juce::StringArray& getTemplateIds() const noexcept { return templateIds; }
    /** Whether a template list is still being read. */
    bool isLoadingTemplates() const noexcept { return templateThread.joinable() && ! templatesDelivered; }

    void noteTransport (const TransportSnapshot& transport);
    TempoTimeline& getTempoTimeline() noexcept { return tempoTimeline; }
    const juce::Array<AdviceNote>& getAdviceNotes() const noexcept { return adviceNotes; }
    VantorAnalytics* getAnalytics() noexcept { return analytics.get(); }
    OfflineAnalyser* getOfflineAnalyser() noexcept { return offlineAnalyser.get(); }
    const juce::String& getSessionId() const noexcept { return sessionId; }

    /** Opens a report folder in the file manager: only a real folder (not a
        link) directly inside the reports folder, and with an argument list,
        never through a shell (the folder names come from outside). The
        launcher is replaceable for tests. */
    static bool revealReportFolder (const juce::File& folder, const juce::File& reportsRoot,
                                    const std::function<bool (const juce::StringArray&)>& launch);
    std::function<bool (const juce::StringArray&)> launchProcess;

    /** The folders searched for templates, in order. */
    static juce::Array<juce::File> templateFolders();

private:
    /** The delayed crash prompt. */
    void timerCallback() override;
    TelemetryContext makeTelemetryContext() const;

    OrvaleAudioProcessor& processor;
    Preferences& preferences;
    View& view;
    const Settings settings;
    const juce::int64 sessionStartMs;
    const long long lastLaunchAtOpen;

    // Cleared when shutdown begins; everything that arrives later (a delayed
    // prompt, a send result, advice, a template list) checks it first.
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);

    std::unique_ptr<CrashDetector> crashDetector;
    bool crashPending = false;
    CrashInfo pendingCrash;
    juce::String sessionId, distinctId;
    std::unique_ptr<TelemetryClient> telemetryClient;
    std::unique_ptr<PosthogClient> posthogClient;
    std::unique_ptr<VantorAnalytics> analytics;
    bool pluginOpenTracked = false, crashSendInFlight = false;

    juce::StringArray templateNames, templateIds;
    std::thread templateThread;
    bool templatesDelivered = false;

    juce::Array<AdviceNote> adviceNotes;
    std::unique_ptr<OfflineAnalyser> offlineAnalyser;
    TempoTimeline tempoTimeline { 1024 };
};

} // namespace orvale
