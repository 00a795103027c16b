#pragma once

#include <juce_core/juce_core.h>

namespace orvale
{

struct CrashStackFrame
{
    juce::String function;
    juce::String file; // a base file name
    int line = 0;
    bool inApp = false;
};

struct CrashInfo
{
    juce::String type;
    juce::String message;
    juce::Array<CrashStackFrame> frames;
    juce::String fingerprint;
    juce::File reportFolder;
    juce::String summary;

    juce::String topFrameFunction() const { return frames.isEmpty() ? juce::String() : frames.getReference (0).function; }
};

struct CrashDetectionResult
{
    bool crashPending = false;
    CrashInfo info;
};

/** Finds the newest crash report (a folder under the documents folder's
    "Corvana Labs"/"CrashReports", written by a tool outside this program)
    that is newer than the last editor launch and neither sent nor skipped,
    and reads what it can from it. The report files come from outside: they
    are read with size caps, parsed with the safe parser, and links are never
    followed. Message thread; keeps no state between calls. */
class CrashDetector
{
public:
    struct CrashCandidate
    {
        juce::File folder;
        juce::int64 modifiedMs = 0;
    };

    static constexpr int maxFrames = 20;
    static constexpr juce::int64 maxMetadataBytes = 1024 * 1024;
    static constexpr int maxStackBytes = 64 * 1024;
    /** The pending-report scan looks at no more folders, and takes no longer,
        than this. */
    static constexpr int maxScannedFolders = 2000;
    static constexpr double maxScanMs = 100.0;

    CrashDetector (long long lastLaunchTimeMs, const juce::String& appVersion);

    static juce::File crashReportsRoot();

    CrashDetectionResult detectPendingCrash() const;
    CrashDetectionResult parseCrash (const CrashCandidate& candidate) const;
    CrashInfo buildCrashInfoFromJson (const juce::var& parsed, const juce::File& folder) const;
    static void populateFramesFromArray (CrashInfo& info, const juce::Array<juce::var>* array);

    bool markSent (const CrashInfo& info) const;
    bool markSkipped (const CrashInfo& info) const;

    /** Trims, then cuts text longer than maxLength to maxLength - 3
        characters followed by "...". */
    static juce::String truncate (const juce::String& text, int maxLength);
    static CrashStackFrame frameFromString (const juce::String& text);
    /** CityHash64 of the UTF-8 text, in lower-case hexadecimal. */
    static juce::String fingerprintOf (const juce::String& text);

    /** The JSON value as text: strings as they are, numbers and booleans
        written out, arrays and objects as one-line JSON. */
    static juce::String textOf (const juce::var& value);
    /** The JSON value as an int, saturating; anything not a number reads 0. */
    static int intOf (const juce::var& value);
    static bool boolOf (const juce::var& value);

private:
    bool writeMarker (const CrashInfo& info, const char* name) const;

    long long lastLaunchTimeMs;
    juce::String appVersion;
};

} // namespace orvale
