/*
 * Finds the newest crash report folder written since the last launch and turns its files into a
 * CrashInfo. detectPendingCrash scans the reports root with bounded effort, skipping folders
 * marked as sent or skipped and any reached through links. It then passes the most recently
 * modified folder to parseCrash. parseCrash tries the metadata JSON names, then plain stack text
 * files, then falls back to a generic entry. markSent and markSkipped drop an empty marker file so
 * the folder is not offered again.
 */
#include "services/CrashDetector.h"

#include "core/CityHash.h"
#include "core/RegularFileReader.h"
#include "core/SafeJson.h"
#include "core/Utf8Text.h"

#include <algorithm>
#include <limits>

#if ! JUCE_WINDOWS
 #include <fcntl.h>
 #include <unistd.h>
#endif

namespace orvale
{
namespace
{
// The first of these names that holds parseable JSON within the size limit is the one used, in
// this order.
const char* const metadataNames[] { "summary.json", "exception.json", "exception_summary.json", "metadata.json", "crash.json", "report.json" };
// Stack files are tried only when no metadata file gave a result.
const char* const stackNames[] { "stack.txt", "stacktrace.txt", "stack.log" };

/** Not reached through a link; whether it is a regular file is checked on
    the descriptor it is read from (a FIFO would block the editor's opening). */
bool isPlainFile (const juce::File& f)
{
    return ! f.isSymbolicLink();
}

/** Up to maxBytes of a regular file, or nothing when it is not one or
    cannot be opened. */
juce::MemoryBlock readHead (const juce::File& f, int maxBytes)
{
    juce::MemoryBlock bytes;
    auto why = RegularFileReader::Status::ok;

    // The open status is not inspected. A file that fails to open simply yields an empty block.
    if (auto in = RegularFileReader::openStream (f, why))
        in->readIntoMemoryBlock (bytes, maxBytes);

    return bytes;
}

// Returns the first key present, even if its value is empty, so later keys never override an
// earlier one.
const juce::var* findFirst (juce::DynamicObject& object, std::initializer_list<const char*> keys)
{
    for (auto* key : keys)
        if (auto* v = object.getProperties().getVarPointer (juce::Identifier (key)))
            return v;

    return nullptr;
}

// Gives null unless stacktrace is an object whose "frames" property is an array.
const juce::Array<juce::var>* framesIn (const juce::var& stacktrace)
{
    if (auto* object = stacktrace.getDynamicObject())
        return object->getProperty ("frames").getArray();

    return nullptr;
}
} // namespace

CrashDetector::CrashDetector (long long lastLaunch, const juce::String& version) : lastLaunchTimeMs (lastLaunch), appVersion (version) {}

juce::File CrashDetector::crashReportsRoot()
{
    // The reports root is a fixed folder under the user's documents folder.
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Corvana Labs").getChildFile ("CrashReports");
}

juce::String CrashDetector::truncate (const juce::String& text, int maxLength)
{
    const auto trimmed = text.trim();

    // A negative maxLength means no limit. The text is trimmed in every case.
    if (maxLength < 0 || trimmed.length() <= maxLength)
        return trimmed;

    // The result is exactly maxLength long including the dots. For example, 13 characters cut to
    // 10 become 7 characters followed by "...".
    return trimmed.substring (0, std::max (0, maxLength - 3)) + "...";
}

juce::String CrashDetector::fingerprintOf (const juce::String& text)
{
    const auto utf8 = text.toUTF8();
    // Hashes the UTF-8 bytes, so equal text gives an equal fingerprint wherever it came from.
    return juce::String::toHexString ((juce::int64) cityHash64 (utf8.getAddress(), text.getNumBytesAsUTF8()));
}

juce::String CrashDetector::textOf (const juce::var& value)
{
    if (value.isString())
        return value.toString();

    if (value.isBool())
        return (bool) value ? "true" : "false";

    if (value.isInt() || value.isInt64())
        return juce::String ((juce::int64) value);

    if (value.isDouble())
        return juce::String ((double) value);

    // Nested arrays and objects become compact JSON text rather than being dropped.
    if (value.isArray() || value.isObject())
        return juce::JSON::toString (value, true);

    // Void, undefined and method values give an empty string.
    return {};
}

int CrashDetector::intOf (const juce::var& value)
{
    constexpr auto lo = (double) std::numeric_limits<int>::min(), hi = (double) std::numeric_limits<int>::max();
    double d = 0.0;

    // Any type not listed here stays at 0.0 and gives 0.
    if (value.isInt() || value.isInt64())
        d = (double) (juce::int64) value;
    else if (value.isDouble())
        d = (double) value;
    else if (value.isBool())
        d = (bool) value ? 1.0 : 0.0;
    else if (value.isString())
        d = value.toString().trim().getDoubleValue();

    // NaN and out-of-range values have no int; converting them would be undefined.
    if (! (d == d))
        return 0;

    // Out-of-range values are clamped to the int limits. For example, "1e12" gives INT_MAX.
    return (int) std::clamp (d, lo, hi);
}

bool CrashDetector::boolOf (const juce::var& value)
{
    if (value.isString())
    {
        const auto s = value.toString().trim();
        // Any other string counts as true only when it reads as a non-zero number. For example,
        // "2" is true and "no" is false.
        return s.equalsIgnoreCase ("true") || s.equalsIgnoreCase ("yes") || intOf (value) != 0;
    }

    if (value.isDouble())
        return (double) value != 0.0;

    // Any other type, such as an object or void, counts as false.
    return value.isBool() || value.isInt() || value.isInt64() ? (juce::int64) value != 0 : false;
}

CrashStackFrame CrashDetector::frameFromString (const juce::String& text)
{
    CrashStackFrame frame;
    const auto t = truncate (text, 80);
    // The last colon splits the text, so "a:b:c" gives file "a:b" and function "c". Truncation to
    // 80 happens before the split.
    const int colon = t.lastIndexOfChar (':');

    // With no colon, or a colon only at the start, the whole text becomes the function name.
    if (colon <= 0)
    {
        frame.function = t;
        return frame;
    }

    frame.file = truncate (t.substring (0, colon), 80);
    frame.function = truncate (t.substring (colon + 1), 80);
    return frame;
}

void CrashDetector::populateFramesFromArray (CrashInfo& info, const juce::Array<juce::var>* array)
{
    if (array == nullptr)
        return;

    // At most maxFrames elements are examined. Skipped elements still use up that allowance.
    const int n = std::min (array->size(), maxFrames);

    for (int i = 0; i < n; ++i)
    {
        const auto& element = array->getReference (i);
        CrashStackFrame frame;

        if (auto* object = element.getDynamicObject())
        {
            // "function" is preferred and "symbol" is used only when "function" is empty.
            frame.function = truncate (textOf (object->getProperty ("function")), 80);

            if (frame.function.isEmpty() && object->hasProperty ("symbol"))
                frame.function = truncate (textOf (object->getProperty ("symbol")), 80);

            auto file = textOf (object->getProperty ("filename"));

            if (file.isEmpty() && object->hasProperty ("file"))
                file = textOf (object->getProperty ("file"));

            // Only the base name is kept, with either slash style. "C:\src\a.cpp" becomes "a.cpp".
            if (file.isNotEmpty())
                file = file.replaceCharacter ('\\', '/').fromLastOccurrenceOf ("/", false, false);

            frame.file = truncate (file, 80);

            // "lineno" wins over "line" when both are present.
            if (auto* line = findFirst (*object, { "lineno", "line" }))
                frame.line = intOf (*line);

            // Without an in-app flag, only the first frame is assumed to be the app's own.
            if (auto* inApp = findFirst (*object, { "in_app", "inApp" }))
                frame.inApp = boolOf (*inApp);
            else
                frame.inApp = i == 0;

            // A frame with a file but no function name is labelled by its file.
            if (frame.function.isEmpty())
                frame.function = frame.file;
        }
        else if (element.isString())
        {
            frame = frameFromString (element.toString());
            frame.inApp = i == 0;
        }
        else
        {
            // Numbers, booleans and other non-object, non-string elements produce no frame.
            continue;
        }

        // Frames still without a name are dropped, so the result can hold fewer than n frames.
        if (frame.function.isNotEmpty())
            info.frames.add (frame);
    }
}

CrashInfo CrashDetector::buildCrashInfoFromJson (const juce::var& parsed, const juce::File& folder) const
{
    CrashInfo info;
    info.reportFolder = folder;

    // Fields are filled only while they are empty. The first object to supply a value wins, and
    // later objects in a top-level array fill only what is still missing.
    auto apply = [&info] (juce::DynamicObject& object)
    {
        if (info.type.isEmpty())
            if (auto* v = findFirst (object, { "exception_type", "type", "signal" }))
                info.type = textOf (*v);

        if (info.message.isEmpty())
            if (auto* v = findFirst (object, { "message", "value", "reason" }))
                info.message = textOf (*v);

        // A nested "exception" object is read after the top-level keys, so its type and message
        // count only when the top level gave none.
        if (auto* exception = object.getProperty ("exception").getDynamicObject())
        {
            if (info.type.isEmpty())
                info.type = textOf (exception->getProperty ("type"));

            if (info.message.isEmpty())
                info.message = textOf (exception->getProperty ("value"));

            if (info.message.isEmpty())
                info.message = textOf (exception->getProperty ("message"));

            // The exception's own frames are preferred. Its stacktrace object is the fallback.
            if (auto* frames = exception->getProperty ("frames").getArray())
                populateFramesFromArray (info, frames);
            else
                populateFramesFromArray (info, framesIn (exception->getProperty ("stacktrace")));
        }

        // Top-level frames and then the top-level stacktrace are tried only while no frames have
        // been collected.
        if (info.frames.isEmpty())
            populateFramesFromArray (info, object.getProperty ("frames").getArray());

        if (info.frames.isEmpty())
            populateFramesFromArray (info, framesIn (object.getProperty ("stacktrace")));
    };

    // Any other JSON shape leaves every field to the defaults below.
    if (auto* object = parsed.getDynamicObject())
        apply (*object);
    else if (auto* array = parsed.getArray())
        for (const auto& element : *array)
            if (auto* o = element.getDynamicObject())
                apply (*o);

    // The defaults mean type, message and frames are never empty in the result.
    if (info.type.isEmpty())
        info.type = "UnknownException";

    if (info.message.isEmpty())
        info.message = "Crash without message";

    // A placeholder frame named after the type keeps the top frame, and so the fingerprint,
    // defined.
    if (info.frames.isEmpty())
        info.frames.add ({ info.type, {}, 0, true });

    // The summary is capped at 120 characters, dots included.
    info.summary = truncate (info.type + ": " + info.message, 120);
    // The message is left out, so crashes with the same type and top frame in one version share a
    // fingerprint even when their messages differ.
    info.fingerprint = fingerprintOf (info.type + "|" + info.topFrameFunction() + "|" + appVersion);
    return info;
}

CrashDetectionResult CrashDetector::parseCrash (const CrashCandidate& candidate) const
{
    CrashDetectionResult result;
    // A candidate folder exists at this point, so the result is pending even when none of its
    // files can be read.
    result.crashPending = true;
    const auto& folder = candidate.folder;

    for (auto* name : metadataNames)
    {
        const auto file = folder.getChildFile (name);

        // Bigger than any summary a crash handler writes: not one.
        if (! isPlainFile (file))
            continue;

        // Reading one byte past the limit is how an oversized file is told apart from one exactly
        // at the limit.
        const auto bytes = readHead (file, (int) maxMetadataBytes + 1);

        // An empty, missing or oversized file moves on to the next name.
        if (bytes.isEmpty() || (juce::int64) bytes.getSize() > maxMetadataBytes)
            continue;

        juce::var parsed;

        // A parse that fails or yields nothing moves on to the next name. The first file that
        // parses decides the result.
        if (SafeJson::parseUtf8 (bytes.getData(), bytes.getSize(), parsed).failed() || parsed.isVoid())
            continue;

        // The JSON's content is not judged further: any parseable value, even an empty object, is
        // accepted here and filled with defaults.
        result.info = buildCrashInfoFromJson (parsed, folder);
        return result;
    }

    // The stack files are reached only when every metadata name failed.
    for (auto* name : stackNames)
    {
        const auto file = folder.getChildFile (name);

        if (! isPlainFile (file))
            continue;

        // Only the head of the file is read. A longer stack is cut at maxStackBytes.
        const auto head = readHead (file, maxStackBytes);
        const auto text = Utf8Text::fromBytes (head.getData(), head.getSize());

        if (text.isEmpty())
            continue;

        auto& info = result.info;
        info.type = "NativeCrash";
        // The first line of the stack text serves as the message.
        info.message = truncate (text.upToFirstOccurrenceOf ("\n", false, false), 120);
        info.summary = truncate (info.message.isNotEmpty() ? info.message : info.type, 120);

        juce::StringArray lines;
        lines.addLines (text);

        // Every line up to maxFrames becomes a frame. Blank lines are kept as frames with empty
        // names.
        for (int i = 0; i < std::min (lines.size(), maxFrames); ++i)
            info.frames.add (frameFromString (lines[i]));

        info.fingerprint = fingerprintOf (info.type + "|" + info.topFrameFunction() + "|" + appVersion);
        info.reportFolder = folder;
        return result;
    }

    // With neither kind of file usable, the folder is still reported, with fixed text.
    auto& info = result.info;
    info.type = "UnknownCrash";
    info.message = "Crash detected without metadata";
    info.summary = "Crash detected (no metadata)";
    info.reportFolder = folder;
    // The fingerprint is built from the fixed summary and the version, so every such crash in one
    // version shares it.
    info.fingerprint = fingerprintOf (info.summary + appVersion);
    return result;
}

CrashDetectionResult CrashDetector::detectPendingCrash() const
{
    const auto root = crashReportsRoot();

    // With no reports root, the default result reports no pending crash.
    if (! root.isDirectory())
        return {};

    std::vector<CrashCandidate> candidates;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    int scanned = 0;

    // Bounded in count and time: the scan runs while the editor opens, and a
    // folder of tens of thousands of reports (an old crash loop) would hold
    // every opening up.
    for (const auto& entry : juce::RangedDirectoryIterator (root, false, "*", juce::File::findDirectories | juce::File::ignoreHiddenFiles))
    {
        // The count and time limits are checked before each folder. Folders beyond them are not
        // considered at all, even if they are newer.
        if (++scanned > maxScannedFolders || juce::Time::getMillisecondCounterHiRes() - started > maxScanMs)
            break;

        const auto folder = entry.getFile();

        // A linked folder would lead reads and marker writes elsewhere.
        if (folder.isSymbolicLink())
            continue;

        const auto marked = [&folder] (const char* name)
        {
            const auto marker = folder.getChildFile (name);
            // isSymbolicLink also catches a link whose target is missing, which exists() reports
            // as absent.
            return marker.exists() || marker.isSymbolicLink();
        };

        if (marked (".sent") || marked (".skip"))
            continue;

        const auto modified = folder.getLastModificationTime().toMilliseconds();

        // With no recorded last launch (0 or less), every unmarked folder is a candidate.
        if (lastLaunchTimeMs <= 0 || modified > lastLaunchTimeMs)
            candidates.push_back ({ folder, modified });
    }

    if (candidates.empty())
        return {};

    // Newest first. stable_sort keeps the iterator's order among folders with equal times.
    std::stable_sort (candidates.begin(), candidates.end(), [] (const CrashCandidate& a, const CrashCandidate& b) { return a.modifiedMs > b.modifiedMs; });
    return parseCrash (candidates.front());
}

bool CrashDetector::writeMarker (const CrashInfo& info, const char* name) const
{
    const auto& folder = info.reportFolder;

    // A default File, a linked folder or a missing folder gets no marker.
    if (folder == juce::File() || folder.isSymbolicLink() || ! folder.isDirectory())
        return false;

    const auto marker = folder.getChildFile (name);

    // Replaced, never written through: a link in its place is removed first.
    if (marker.isSymbolicLink() && ! marker.deleteFile())
        return false;

   #if JUCE_WINDOWS
    // An empty file is the whole marker. Its presence alone is what detectPendingCrash checks.
    return marker.replaceWithData ("", 0);
   #else
    // O_NOFOLLOW makes the open fail rather than follow a link that appears between the check
    // above and this call. O_TRUNC empties any existing marker.
    const int fd = ::open (marker.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);

    if (fd < 0)
        return false;

    // The write counts as successful only if the descriptor also closes cleanly.
    return ::close (fd) == 0;
   #endif
}

bool CrashDetector::markSent (const CrashInfo& info) const
{
    return writeMarker (info, ".sent");
}

bool CrashDetector::markSkipped (const CrashInfo& info) const
{
    return writeMarker (info, ".skip");
}

} // namespace orvale
