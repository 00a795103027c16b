#pragma once

#include "spectral/SpectrogramColourMap.h"
#include "ui/Theme.h"
#include "ui/render/RendererPreference.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace orvale
{

/** A plain copy of every user setting. */
struct PreferencesState
{
    // Consent is never assumed: off until the user turns it on.
    bool telemetryEnabled = false;
    bool crashAutoSend = false;
    long long lastLaunchTimeMs = 0;
    juce::String distinctId;
    SpectrogramColourMap::Scheme spectrogramColourScheme = SpectrogramColourMap::Scheme::IceFire;
    unsigned char moduleMask = 127;
    bool metersPanelOpen = true;
    bool metersPanelCollapsed = false;
    int metersPanelWidthPreset = 1;
    int metersPanelWidthPx = 170;
    int metersPanelMode = 0;
    juce::String metersPanelWidgetOrder;
    int spectrogramPanelWidthPx = 360;
    juce::String uiSessionState;
    int lastUserWidth = 700;
    int lastUserHeight = 450;
    int lastPresetSelection = 1;
    bool windowSizeLocked = false;
    bool autoFitOnOpen = true;
    Theme uiTheme = Theme::ProDark;
    int uiScalePercent = 100;
    render::RendererPreference rendererPreference = render::RendererPreference::Off;
    bool rendererDiagnosticsHud = false;
    bool loudnessResetOnTransport = true;
};

/** The per-user settings store: one properties file in the user's
    application-data folder ("Corvana Labs"/"Vantor"/"preferences.properties"),
    shared by every instance on the machine. Values live in memory; the file
    is written when a setter is asked to flush, by flush(), and on destruction
    with unwritten changes; each write replaces the file whole (the last writer
    wins for every key), atomically, through a symbolic link to its target,
    keeping the file's permissions. The user's file is never lost: one that
    cannot be read is kept aside under a timestamped name, and one that is
    read-only, or is no regular file, is left alone (this session's changes
    then live in memory). Every operation takes the object's lock. */
class Preferences
{
public:
    Preferences();
    ~Preferences();

    PreferencesState getState() const;

    bool isTelemetryEnabled() const;
    void setTelemetryEnabled (bool, bool flushNow);
    bool isCrashAutoSendEnabled() const;
    void setCrashAutoSend (bool, bool flushNow);
    long long getLastLaunchTimeMs() const;
    void setLastLaunchTimeMs (long long, bool flushNow);
    juce::String getDistinctId() const;
    /** Creates the anonymous installation id (dashed UUID) if there is none. */
    void ensureDistinctId (bool flushNow);
    SpectrogramColourMap::Scheme getSpectrogramColourScheme() const;
    void setSpectrogramColourScheme (SpectrogramColourMap::Scheme, bool flushNow);
    unsigned char getModuleMask() const;
    void setModuleMask (unsigned char, bool flushNow);
    bool isMetersPanelOpen() const;
    void setMetersPanelOpen (bool, bool flushNow);
    bool isMetersPanelCollapsed() const;
    void setMetersPanelCollapsed (bool, bool flushNow);
    int getMetersPanelWidthPreset() const;
    void setMetersPanelWidthPreset (int, bool flushNow);
    int getMetersPanelWidthPx() const;
    void setMetersPanelWidthPx (int, bool flushNow);
    int getMetersPanelMode() const;
    void setMetersPanelMode (int, bool flushNow);
    juce::String getMetersPanelWidgetOrder() const;
    void setMetersPanelWidgetOrder (const juce::String&, bool flushNow);
    int getSpectrogramPanelWidthPx() const;
    void setSpectrogramPanelWidthPx (int, bool flushNow);
    juce::String getUiSessionState() const;
    void setUiSessionState (const juce::String&, bool flushNow);
    int getLastUserWidth() const;
    int getLastUserHeight() const;
    void setLastUserSize (int width, int height, bool flushNow);
    int getLastPresetSelection() const;
    void setLastPresetSelection (int, bool flushNow);
    bool isWindowSizeLocked() const;
    void setWindowSizeLocked (bool, bool flushNow);
    bool isAutoFitOnOpenEnabled() const;
    void setAutoFitOnOpenEnabled (bool, bool flushNow);
    Theme getUiTheme() const;
    void setUiTheme (Theme, bool flushNow);
    int getUiScalePercent() const;
    void setUiScalePercent (int, bool flushNow);
    render::RendererPreference getRendererPreference() const;
    void setRendererPreference (render::RendererPreference, bool flushNow);
    /** Whether a transport stop or jump restarts the loudness integration. */
    bool isLoudnessResetOnTransport() const;
    void setLoudnessResetOnTransport (bool, bool flushNow);
    bool isRendererDiagnosticsHudEnabled() const;
    void setRendererDiagnosticsHudEnabled (bool, bool flushNow);

    /** A deployment setting the program reads but never writes (the usage
        analytics key and the endpoints); empty when absent. */
    juce::String getDeploymentSetting (const juce::String& key) const;

    /** Writes pending changes now. */
    void flush();

    /** What the user should be told about the preferences file (it was kept
        aside, or cannot be written): the first caller after it happened gets
        it, later ones nothing until it happens again. Any thread. */
    static juce::String takeNotice();

    /** Whether changes reach the file (false: read-only, or no regular file). */
    bool isWritable() const;

    /** The file: user application data/"Corvana Labs"/"Vantor"/"preferences.properties";
        the folder is created if missing. */
    juce::File resolvePreferencesFile() const;

private:
    void load();
    void writeToFile();

    template <typename T>
    void set (T PreferencesState::*field, const T& value, bool flushNow);

    template <typename T>
    T get (T PreferencesState::*field) const;

    void applyStored();
    void keepAside (const juce::File& damaged, const juce::String& why);

    juce::CriticalSection lock;
    juce::File target;            // the file itself, a symbolic link resolved
    juce::StringPairArray stored { false }; // every key of the file, ours and the deployment's (case counts, as in JUCE's files)
    PreferencesState values;
    bool pendingWrite = false;
    bool writable = true;

    JUCE_DECLARE_NON_COPYABLE (Preferences)
};

} // namespace orvale
