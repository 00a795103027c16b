/*
 * Keeps every user setting in memory and persists them in one properties file. Tables pair each
 * file key with a PreferencesState member pointer, so loading, saving and clamping follow a single
 * list. load reads and decodes the file into stored, which holds every key including ones this
 * code does not own. A damaged file is moved aside, and one that cannot be read is left alone,
 * with a process-wide notice either way. applyStored turns the text into typed values with
 * defaults and clamps. Setters mark a pending write under the lock, and writeToFile merges all
 * values into stored and replaces the file through a temporary file.
 */
#include "Preferences.h"
#include "PreferencesCodec.h"

#include "core/RegularFileReader.h"

#include <cstdlib>
#include <sys/stat.h>
#include <utility>

namespace orvale
{

namespace
{
using S = PreferencesState;

// Pairs an integer key with its field and its inclusive range, shared by load and the setters.
struct IntKey
{
    const char* key;
    int S::*field;
    int lowest, highest;
};

// Integer keys whose load and setter clamps are the same range.
const IntKey rangedKeys[] {
    { "meters.panel.widthPreset", &S::metersPanelWidthPreset, 0, 2 },
    { "meters.panel.widthPx", &S::metersPanelWidthPx, 40, 520 },
    { "spectrogram.panel.widthPx", &S::spectrogramPanelWidthPx, 320, 2400 },
    { "window.lastUserWidth", &S::lastUserWidth, 320, 4096 },
    { "window.lastUserHeight", &S::lastUserHeight, 240, 2160 },
    { "window.lastPresetSelection", &S::lastPresetSelection, 0, 2 },
    { "ui.scalePercent", &S::uiScalePercent, 50, 200 },
};

struct BoolKey
{
    const char* key;
    bool S::*field;
};

const BoolKey boolKeys[] {
    // Usage data is sent only on the user's own choice, made in the about
    // overlay and stored under a key of its own: "telemetry.enabled" was
    // once written on by default, and a deployed file may carry it.
    { "telemetry.optedIn", &S::telemetryEnabled },
    { "crash.autoSend", &S::crashAutoSend },
    { "meters.panel.open", &S::metersPanelOpen },
    { "meters.panel.collapsed", &S::metersPanelCollapsed },
    { "window.lockSize", &S::windowSizeLocked },
    { "window.autoFitOnOpen", &S::autoFitOnOpen },
    { "ui.renderer.diagnosticsHud", &S::rendererDiagnosticsHud },
    { "loudness.resetOnTransport", &S::loudnessResetOnTransport },
};

struct StringKey
{
    const char* key;
    juce::String S::*field;
};

// String values are taken exactly as stored, without trimming or checks.
const StringKey stringKeys[] {
    { "identity.distinctId", &S::distinctId },
    { "meters.panel.widgetOrder", &S::metersPanelWidgetOrder },
    { "ui.session.v1", &S::uiSessionState },
};

// Example: 4294967301 (2^32 + 5) truncates to 5. For window.lastUserWidth, 9999 becomes 4096, and
// -1 stays -1 before being raised to 320.
int clampRange (long long v, int lowest, int highest)
{
    // Upper bound first, then the lower, on the value truncated to 32 bits.
    const auto truncated = (int) (std::int32_t) (std::uint32_t) (std::uint64_t) v;
    return std::max (lowest, std::min (highest, truncated));
}

// Maps any positive value to 1 and zero or negative values to 0; 7 becomes 1.
int panelMode (long long v)
{
    return v > 0 ? 1 : 0;
}

/** The same range clamps the value a setter is given and the value loaded. */
int clampFor (int S::*field, int v)
{
    // Fields not in rangedKeys pass through unchanged.
    for (const auto& k : rangedKeys)
        if (k.field == field)
            return clampRange (v, k.lowest, k.highest);

    return v;
}

} // namespace

namespace
{
// Process-wide, shared by every Preferences object and guarded by its own lock, separate from any
// instance's lock.
juce::CriticalSection noticeLock;
juce::String pendingNotice;

// Only the first notice is kept until takeNotice empties the slot; later ones are dropped.
void setNotice (const juce::String& text)
{
    const juce::ScopedLock sl (noticeLock);

    if (pendingNotice.isEmpty())
        pendingNotice = text;
}

/** The file a path names, symbolic links followed; the path itself when
    there is nothing (yet) to follow. */
juce::File resolveLinks (const juce::File& path)
{
    // realpath allocates the result when given nullptr, which is why it is released with std::free
    // below. It returns null when the path does not exist.
    char* real = ::realpath (path.getFullPathName().toRawUTF8(), nullptr);

    // A link to a file not made yet: written where it points.
    if (real == nullptr)
        return path.isSymbolicLink() ? path.getLinkedTarget() : path;

    const auto resolved = juce::File (juce::String::fromUTF8 (real));
    std::free (real);
    return resolved;
}
} // namespace

// std::exchange hands over the text and leaves the slot empty, so a second caller gets an empty
// string.
juce::String Preferences::takeNotice()
{
    const juce::ScopedLock sl (noticeLock);
    return std::exchange (pendingNotice, {});
}

// load writes every member, and it runs under the lock like every other operation.
Preferences::Preferences()
{
    const juce::ScopedLock sl (lock);
    load();
}

// Writes only unsaved changes; writeToFile itself does nothing when the file is not writable.
Preferences::~Preferences()
{
    const juce::ScopedLock sl (lock);

    if (pendingWrite)
        writeToFile();
}

// A failed createDirectory is ignored here; the later write then fails, and values stay in memory.
juce::File Preferences::resolvePreferencesFile() const
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                            .getChildFile ("Corvana Labs")
                            .getChildFile ("Vantor");

    if (! folder.isDirectory())
        folder.createDirectory();

    return folder.getChildFile ("preferences.properties");
}

bool Preferences::isWritable() const
{
    const juce::ScopedLock sl (lock);
    return writable;
}

// getNonexistentSibling adds a suffix when an earlier copy already has the same timestamped name.
// If the move fails, writable is cleared so the damaged file is never overwritten.
void Preferences::keepAside (const juce::File& damaged, const juce::String& why)
{
    // Renamed, never deleted: the user may want what was in it.
    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    const auto aside = damaged.getSiblingFile (damaged.getFileName() + ".damaged-" + stamp).getNonexistentSibling (false);

    if (damaged.moveFileTo (aside))
        setNotice ("Your preferences file " + why + ". It was kept as " + aside.getFileName() + "; the defaults are in use.");
    else
    {
        writable = false;
        setNotice ("Your preferences file " + why + " and could not be moved aside; the defaults are in use and changes are not saved.");
    }
}

// Resets stored, values and writable before reading, and expects the caller to hold the lock.
void Preferences::load()
{
    const auto path = resolvePreferencesFile();
    // Writes go to the resolved target, so a link's destination is replaced while the link itself
    // stays.
    target = resolveLinks (path);
    stored.clear();
    values = {};
    writable = true;

    using Status = RegularFileReader::Status;
    // The read is capped at PreferencesCodec::maxBytes; a larger file reports tooLarge instead of
    // being decoded.
    const auto read = RegularFileReader::readWhole (target, PreferencesCodec::maxBytes);

    switch (read.status)
    {
        case Status::ok:
            // An empty file holds nothing to keep.
            if (read.data.getSize() > 0 && ! PreferencesCodec::decode (read.data.getData(), read.data.getSize(), stored))
                keepAside (target, "could not be read");
            break;

        case Status::tooLarge:
            keepAside (target, "was too large to be ours");
            break;

        case Status::missing:
            break;

        // These files are not moved; clearing writable keeps this session from touching them.
        case Status::notRegular:
        case Status::permissionDenied:
        case Status::readError:
            writable = false;
            setNotice ("Your preferences file cannot be read (" + RegularFileReader::describe (read.status)
                       + "); it was left alone, the defaults are in use and changes are not saved.");
            break;
    }

    // A file that is there and read-only stays as the user made it.
    if (writable && target.existsAsFile() && ! target.hasWriteAccess())
    {
        writable = false;
        setNotice ("Your preferences file is read-only: it was left alone, and this session's changes are not saved.");
    }

    // Runs in every case, so any key that is missing or was discarded takes its default.
    applyStored();
    // Loading alone never marks a write.
    pendingWrite = false;
}

void Preferences::applyStored()
{
    const PreferencesState defaults;

    auto has = [this] (const char* key) { return stored.containsKey (key); };
    auto text = [this] (const char* key) { return stored.getValue (key, {}); };

    // Example: "1", "2", "-1" and " TRUE " read as true; "yes", "0" and "" read as false.
    for (const auto& k : boolKeys)
        values.*k.field = has (k.key) ? text (k.key).getIntValue() != 0 || text (k.key).trim().equalsIgnoreCase ("true")
                                      : defaults.*k.field;

    for (const auto& k : stringKeys)
        values.*k.field = has (k.key) ? text (k.key) : defaults.*k.field;

    // A key that is absent or holds an empty string is not present and gets the fallback. Text
    // such as "abc" is present and parses as 0, so meters.panel.widthPx would become 40.
    auto readInteger = [&] (const char* key, long long fallback, bool& present) -> long long
    {
        present = has (key) && text (key).isNotEmpty();
        return present ? text (key).getLargeIntValue() : fallback;
    };

    bool present = false;

    for (const auto& k : rangedKeys)
    {
        const auto v = readInteger (k.key, defaults.*k.field, present);
        values.*k.field = present ? clampRange (v, k.lowest, k.highest) : defaults.*k.field;
    }

    const auto mode = readInteger ("meters.panel.mode", defaults.metersPanelMode, present);
    // The value is truncated to 32 bits before the mode mapping, so 4294967296 (2^32) gives mode
    // 0.
    values.metersPanelMode = present ? panelMode ((long long) (std::int32_t) mode) : defaults.metersPanelMode;

    const auto mask = readInteger ("modules.enabledMask", defaults.moduleMask, present);
    // Clamped to 0..127: 300 gives 127 and -5 gives 0.
    values.moduleMask = present ? (unsigned char) std::max (0LL, std::min (127LL, mask)) : defaults.moduleMask;

    // Not clamped; a missing or empty value gives 0.
    values.lastLaunchTimeMs = readInteger ("lastLaunchTimeMs", 0, present);

    // Each lookup falls back to the default's id string when the key is absent; converting the id
    // back is left to the enum's own function.
    values.spectrogramColourScheme = SpectrogramColourMap::schemeFromId (
        stored.getValue ("spectrogram.colourScheme", SpectrogramColourMap::getSchemeId (defaults.spectrogramColourScheme)));
    values.uiTheme = themeFromId (stored.getValue ("ui.theme", toThemeId (defaults.uiTheme)));
    values.rendererPreference = render::rendererPreferenceFromString (
        stored.getValue ("ui.renderer.mode", render::rendererPreferenceToString (defaults.rendererPreference)).toStdString());
}

// Expects the caller to hold the lock. pendingWrite is cleared even when the write then fails, so
// a failed save is not retried until another change marks one.
void Preferences::writeToFile()
{
    pendingWrite = false;

    if (! writable)
        return;

    // Every key, every time: another instance may have written the file since,
    // and the last writer's full set of values is the one that stands. Keys
    // that are not ours (deployment settings) are written back as read.
    auto setValue = [this] (const char* key, const juce::String& v) { stored.set (key, v); };
    setValue ("telemetry.optedIn", values.telemetryEnabled ? "1" : "0");
    // Mirrors telemetry.optedIn; only telemetry.optedIn is read back by applyStored.
    setValue ("telemetry.enabled", values.telemetryEnabled ? "1" : "0");
    setValue ("crash.autoSend", values.crashAutoSend ? "1" : "0");
    setValue ("lastLaunchTimeMs", juce::String (values.lastLaunchTimeMs));
    setValue ("identity.distinctId", values.distinctId);
    setValue ("spectrogram.colourScheme", SpectrogramColourMap::getSchemeId (values.spectrogramColourScheme));
    setValue ("modules.enabledMask", juce::String ((int) values.moduleMask));
    setValue ("meters.panel.open", values.metersPanelOpen ? "1" : "0");
    setValue ("meters.panel.collapsed", values.metersPanelCollapsed ? "1" : "0");
    setValue ("meters.panel.widthPreset", juce::String (values.metersPanelWidthPreset));
    setValue ("meters.panel.widthPx", juce::String (values.metersPanelWidthPx));
    setValue ("meters.panel.mode", juce::String (values.metersPanelMode));
    setValue ("meters.panel.widgetOrder", values.metersPanelWidgetOrder);
    setValue ("spectrogram.panel.widthPx", juce::String (values.spectrogramPanelWidthPx));
    setValue ("ui.session.v1", values.uiSessionState);
    setValue ("window.lastUserWidth", juce::String (values.lastUserWidth));
    setValue ("window.lastUserHeight", juce::String (values.lastUserHeight));
    setValue ("window.lastPresetSelection", juce::String (values.lastPresetSelection));
    setValue ("window.lockSize", values.windowSizeLocked ? "1" : "0");
    setValue ("window.autoFitOnOpen", values.autoFitOnOpen ? "1" : "0");
    setValue ("ui.theme", toThemeId (values.uiTheme));
    setValue ("ui.scalePercent", juce::String (values.uiScalePercent));
    setValue ("ui.renderer.mode", render::rendererPreferenceToString (values.rendererPreference));
    setValue ("ui.renderer.diagnosticsHud", values.rendererDiagnosticsHud ? "1" : "0");
    setValue ("loudness.resetOnTransport", values.loudnessResetOnTransport ? "1" : "0");

    // A temporary file beside the target, renamed over it: a crash mid-save
    // never leaves a half-written file, a symbolic link keeps pointing at
    // the (new) target, and the target keeps its permissions. A failure (no
    // folder, read-only disk) keeps the values in memory only.
    const auto text = PreferencesCodec::encode (stored);
    // A dot-prefixed name in the same folder, made unique, so the rename stays within one
    // filesystem.
    const auto temporary = target.getSiblingFile ("." + target.getFileName() + ".new").getNonexistentSibling (false);
    bool written = false;

    {
        juce::FileOutputStream out (temporary);
        // Counts as written only if the stream opened and accepted every byte.
        written = out.openedOk() && out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.flush();
        // The status is checked after flush, so errors from buffered writes also count.
        written = written && out.getStatus().wasOk();
    }

    if (! written)
    {
        // The partial temporary file is removed; the values stay in memory and the old file is
        // untouched.
        temporary.deleteFile();
        return;
    }

    struct stat info {};

    // Copies the target's permission bits onto the new file; with no target yet, the temporary
    // file keeps its default mode.
    if (::stat (target.getFullPathName().toRawUTF8(), &info) == 0)
        ::chmod (temporary.getFullPathName().toRawUTF8(), info.st_mode & 07777);

    // rename replaces the target in one step; if it fails, the temporary file is deleted.
    if (::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        temporary.deleteFile();
}

void Preferences::flush()
{
    const juce::ScopedLock sl (lock);

    if (pendingWrite)
        writeToFile();
}

// Returns a copy taken under the lock, so all fields come from the same moment.
PreferencesState Preferences::getState() const
{
    const juce::ScopedLock sl (lock);
    return values;
}

template <typename T>
T Preferences::get (T PreferencesState::*field) const
{
    const juce::ScopedLock sl (lock);
    return values.*field;
}

// An unchanged value marks nothing. The lock is released before flush, which takes it again
// itself.
template <typename T>
void Preferences::set (T PreferencesState::*field, const T& value, bool flushNow)
{
    {
        const juce::ScopedLock sl (lock);

        if (values.*field == value)
            return;

        values.*field = value;
        pendingWrite = true;
    }

    if (flushNow)
        flush();
}

bool Preferences::isTelemetryEnabled() const { return get (&S::telemetryEnabled); }
void Preferences::setTelemetryEnabled (bool v, bool f) { set (&S::telemetryEnabled, v, f); }
bool Preferences::isCrashAutoSendEnabled() const { return get (&S::crashAutoSend); }
void Preferences::setCrashAutoSend (bool v, bool f) { set (&S::crashAutoSend, v, f); }
long long Preferences::getLastLaunchTimeMs() const { return get (&S::lastLaunchTimeMs); }
void Preferences::setLastLaunchTimeMs (long long v, bool f) { set (&S::lastLaunchTimeMs, v, f); }
// Reads raw keys from the file, trimmed. Key case matters because stored does not ignore case.
juce::String Preferences::getDeploymentSetting (const juce::String& key) const
{
    const juce::ScopedLock sl (lock);
    return stored.getValue (key, {}).trim();
}

juce::String Preferences::getDistinctId() const { return get (&S::distinctId); }
SpectrogramColourMap::Scheme Preferences::getSpectrogramColourScheme() const { return get (&S::spectrogramColourScheme); }
void Preferences::setSpectrogramColourScheme (SpectrogramColourMap::Scheme v, bool f) { set (&S::spectrogramColourScheme, v, f); }
unsigned char Preferences::getModuleMask() const { return get (&S::moduleMask); }
void Preferences::setModuleMask (unsigned char v, bool f) { set (&S::moduleMask, v, f); }
bool Preferences::isMetersPanelOpen() const { return get (&S::metersPanelOpen); }
void Preferences::setMetersPanelOpen (bool v, bool f) { set (&S::metersPanelOpen, v, f); }
bool Preferences::isMetersPanelCollapsed() const { return get (&S::metersPanelCollapsed); }
void Preferences::setMetersPanelCollapsed (bool v, bool f) { set (&S::metersPanelCollapsed, v, f); }
int Preferences::getMetersPanelWidthPreset() const { return get (&S::metersPanelWidthPreset); }
// Clamped exactly as on load: setUiScalePercent(300), for example, stores 200.
void Preferences::setMetersPanelWidthPreset (int v, bool f) { set (&S::metersPanelWidthPreset, clampFor (&S::metersPanelWidthPreset, v), f); }
int Preferences::getMetersPanelWidthPx() const { return get (&S::metersPanelWidthPx); }
void Preferences::setMetersPanelWidthPx (int v, bool f) { set (&S::metersPanelWidthPx, clampFor (&S::metersPanelWidthPx, v), f); }
int Preferences::getMetersPanelMode() const { return get (&S::metersPanelMode); }
// setMetersPanelMode(5) stores 1 and setMetersPanelMode(-2) stores 0.
void Preferences::setMetersPanelMode (int v, bool f) { set (&S::metersPanelMode, panelMode (v), f); }
juce::String Preferences::getMetersPanelWidgetOrder() const { return get (&S::metersPanelWidgetOrder); }
void Preferences::setMetersPanelWidgetOrder (const juce::String& v, bool f) { set (&S::metersPanelWidgetOrder, v, f); }
int Preferences::getSpectrogramPanelWidthPx() const { return get (&S::spectrogramPanelWidthPx); }
void Preferences::setSpectrogramPanelWidthPx (int v, bool f) { set (&S::spectrogramPanelWidthPx, clampFor (&S::spectrogramPanelWidthPx, v), f); }
juce::String Preferences::getUiSessionState() const { return get (&S::uiSessionState); }
void Preferences::setUiSessionState (const juce::String& v, bool f) { set (&S::uiSessionState, v, f); }
int Preferences::getLastUserWidth() const { return get (&S::lastUserWidth); }
int Preferences::getLastUserHeight() const { return get (&S::lastUserHeight); }
int Preferences::getLastPresetSelection() const { return get (&S::lastPresetSelection); }
void Preferences::setLastPresetSelection (int v, bool f) { set (&S::lastPresetSelection, clampFor (&S::lastPresetSelection, v), f); }
bool Preferences::isWindowSizeLocked() const { return get (&S::windowSizeLocked); }
void Preferences::setWindowSizeLocked (bool v, bool f) { set (&S::windowSizeLocked, v, f); }
bool Preferences::isAutoFitOnOpenEnabled() const { return get (&S::autoFitOnOpen); }
bool Preferences::isLoudnessResetOnTransport() const { return get (&S::loudnessResetOnTransport); }
void Preferences::setLoudnessResetOnTransport (bool v, bool f) { set (&S::loudnessResetOnTransport, v, f); }
void Preferences::setAutoFitOnOpenEnabled (bool v, bool f) { set (&S::autoFitOnOpen, v, f); }
Theme Preferences::getUiTheme() const { return get (&S::uiTheme); }
void Preferences::setUiTheme (Theme v, bool f) { set (&S::uiTheme, v, f); }
int Preferences::getUiScalePercent() const { return get (&S::uiScalePercent); }
void Preferences::setUiScalePercent (int v, bool f) { set (&S::uiScalePercent, clampFor (&S::uiScalePercent, v), f); }
render::RendererPreference Preferences::getRendererPreference() const { return get (&S::rendererPreference); }
void Preferences::setRendererPreference (render::RendererPreference v, bool f) { set (&S::rendererPreference, v, f); }
bool Preferences::isRendererDiagnosticsHudEnabled() const { return get (&S::rendererDiagnosticsHud); }
void Preferences::setRendererDiagnosticsHudEnabled (bool v, bool f) { set (&S::rendererDiagnosticsHud, v, f); }

// Both sides are clamped and stored under one lock with a single pending write; (100, 5000)
// becomes (320, 2160).
void Preferences::setLastUserSize (int width, int height, bool flushNow)
{
    const int w = clampFor (&S::lastUserWidth, width), h = clampFor (&S::lastUserHeight, height);

    {
        const juce::ScopedLock sl (lock);

        if (values.lastUserWidth == w && values.lastUserHeight == h)
            return;

        values.lastUserWidth = w;
        values.lastUserHeight = h;
        pendingWrite = true;
    }

    if (flushNow)
        flush();
}

// Leaves an existing identifier untouched; otherwise stores a new dashed UUID.
void Preferences::ensureDistinctId (bool flushNow)
{
    {
        const juce::ScopedLock sl (lock);

        if (values.distinctId.isNotEmpty())
            return;

        values.distinctId = juce::Uuid().toDashedString();
        pendingWrite = true;
    }

    if (flushNow)
        flush();
}

} // namespace orvale
