/*
 * Exercises the crash-report scanner against real folders on disk. The Reports fixture empties the
 * reports root for one test and adds report folders with chosen files and modification times.
 * parse runs a detector's parseCrash on a single folder and keeps only its info. The tests check
 * which folder is offered as pending, how type, message, summary and frames come from the JSON and
 * text files, the fingerprint and truncate helpers, and that links, FIFOs and very large report
 * roots are passed over without blocking.
 */
#include "core/CityHash.h"
#include "services/CrashDetector.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using orvale::CrashDetector;
using orvale::CrashInfo;

namespace
{
const juce::String version ("2.0.0");

// Builds an epoch time in milliseconds on one fixed day, so tests can order folders by hour and
// minute alone. juce::Time counts months from zero and uses local time, which does not matter here
// because only the relative order is compared.
juce::int64 at (int hour, int minute)
{
    return juce::Time (2026, 11, 13, hour, minute).toMilliseconds();
}

/** A clean reports folder under the test's own HOME. */
struct Reports
{
    // Resolved once at construction. The constructor and the destructor both delete it
    // recursively, so each test starts and ends with no reports left over.
    juce::File root = CrashDetector::crashReportsRoot();

    Reports()
    {
        // Deleting first removes folders left by an earlier test or a failed run, so the scan sees
        // only what this test adds.
        root.deleteRecursively();
        root.createDirectory();
    }

    ~Reports() { root.deleteRecursively(); }

    /** A report folder with the given files, modified at the given time
        (set last: writing a file touches its folder). */
    juce::File add (const juce::String& name, juce::int64 modifiedMs, std::initializer_list<std::pair<const char*, std::string>> files = {})
    {
        auto folder = root.getChildFile (name);
        folder.createDirectory();

        for (const auto& [file, text] : files)
        {
            if (text.empty())
                folder.getChildFile (file).create(); // replaceWithData deletes for no bytes
            else
                folder.getChildFile (file).replaceWithData (text.data(), text.size());
        }

        folder.setLastModificationTime (juce::Time (modifiedMs));
        return folder;
    }
};

// Launch time 0 means no launch is recorded. The braced pair of folder and 0 builds whatever
// candidate parseCrash takes.
CrashInfo parse (const juce::File& folder)
{
    return CrashDetector (0, version).parseCrash ({ folder, 0 }).info;
}

// Makes an empty folder named crash- plus the given name in the system temp directory, outside the
// reports root so no scan sees it. Earlier contents are deleted first.
juce::File scratchFolder (const juce::String& name)
{
    auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("crash-" + name);
    f.deleteRecursively();
    f.createDirectory();
    return f;
}
} // namespace

TEST (CrashDetector, TheNewestPendingReportIsOfferedAndMarkedOnesNever)
{
    Reports reports;
    // The detector below records launch at 9:00. Folders a and b come after it, stale comes before
    // it, and equal falls exactly on it. The later steps show that exactly on the launch time does
    // not count as after it.
    const auto older = reports.add ("a", at (10, 0), { { "stack.txt", "older" } });
    const auto newer = reports.add ("b", at (10, 5), { { "stack.txt", "newer" } });
    reports.add ("stale", at (8, 0), { { "stack.txt", "stale" } });
    reports.add ("equal", at (9, 0), { { "stack.txt", "equal" } });
    // The two newest folders carry markers, so if markers were ignored, sent or skipped would beat
    // b.
    reports.add ("sent", at (11, 0), { { "stack.txt", "sent" }, { ".sent", "" } });
    reports.add ("skipped", at (11, 1), { { "stack.txt", "skipped" }, { ".skip", "" } });

    // A link to a folder elsewhere is never followed, however new.
    const auto outside = scratchFolder ("linked");
    outside.getChildFile ("stack.txt").replaceWithText ("linked");
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), reports.root.getChildFile ("link").getFullPathName().toRawUTF8()), 0);

    // With launch at 9:00 the candidates are a (10:00) and b (10:05). b wins as the newest, and
    // the text of its stack.txt becomes the message.
    const CrashDetector detector (at (9, 0), version);
    auto result = detector.detectPendingCrash();
    ASSERT_TRUE (result.crashPending);
    EXPECT_EQ (result.info.reportFolder, newer);
    EXPECT_EQ (result.info.message, "newer");

    ASSERT_TRUE (detector.markSent (result.info));
    EXPECT_TRUE (newer.getChildFile (".sent").existsAsFile());
    // The marker is an empty file; only its presence counts.
    EXPECT_EQ (newer.getChildFile (".sent").getSize(), 0);

    result = detector.detectPendingCrash();
    ASSERT_TRUE (result.crashPending);
    EXPECT_EQ (result.info.reportFolder, older);
    ASSERT_TRUE (detector.markSkipped (result.info));
    // Nothing is left: stale is older than the launch and equal is not later than it.
    EXPECT_FALSE (detector.detectPendingCrash().crashPending);

    // With no launch recorded every unmarked folder counts.
    const auto first = CrashDetector (0, version).detectPendingCrash();
    // With launch 0, stale (8:00) and equal (9:00) both count, and equal is the newer of the two.
    ASSERT_TRUE (first.crashPending);
    EXPECT_EQ (first.info.message, "equal");
    outside.deleteRecursively();
}

TEST (CrashDetector, NoReportsFolderMeansNothingPending)
{
    // Deletes the root outright, unlike Reports, which recreates it. The scan must then report
    // nothing rather than fail.
    CrashDetector::crashReportsRoot().deleteRecursively();
    EXPECT_FALSE (CrashDetector (0, version).detectPendingCrash().crashPending);
}

TEST (CrashDetector, ReportContentsGiveTypeMessageSummaryAndFrames)
{
    // One row per report: the files to write, then the expected type, message and summary (nullptr
    // skips that check), the frame count, and the first frame's function and file.
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, std::string>> files;
        const char* type;
        const char* message;
        const char* summary;
        int frames;
        const char* firstFunction;
        const char* firstFile;
    };

    // A summary with 25 string frames, lib.so:f0 to lib.so:f24, to show that the frame list stops
    // at 20.
    std::string twentyFive = "{\"type\":\"E\",\"message\":\"m\",\"frames\":[";

    for (int i = 0; i < 25; ++i)
        twentyFive += (i > 0 ? ",\"lib.so:f" : "\"lib.so:f") + std::to_string (i) + "\"";

    twentyFive += "]}";
    // 130 characters. Its message and summary checks are skipped here, and FrameDetails checks the
    // exact lengths.
    const std::string longMessage (130, 'x');

    // Worked rows: the empty summary.json is passed over and exception.json supplies type and
    // message, which the summary joins as "type: message". A numeric signal 11 becomes the type
    // "11" with the default message. A backslashed Windows filename keeps only Mixer.cpp. A stack
    // line splits into file and function. With no frames, one frame named after the type is made.
    // An empty folder gives UnknownCrash and no frames.
    const Case cases[] {
        { "empty summary, valid exception.json", { { "summary.json", "" }, { "exception.json", "{\"type\":\"Abort\",\"message\":\"boom\"}" } },
          "Abort", "boom", "Abort: boom", 1, "Abort", "" },
        { "array of objects", { { "summary.json", "[{\"exception_type\":\"SIGSEGV\"},{\"message\":\"boom\"}]" } }, "SIGSEGV", "boom", "SIGSEGV: boom", 1,
          "SIGSEGV", "" },
        { "numeric signal", { { "crash.json", "{\"signal\":11}" } }, "11", "Crash without message", "11: Crash without message", 1, "11", "" },
        { "nested exception, Windows path",
          { { "report.json", "{\"exception\":{\"type\":\"X\",\"value\":\"v\",\"stacktrace\":{\"frames\":[{\"filename\":\"C:\\\\src\\\\engine\\\\Mixer.cpp\"}]}}}" } },
          "X", "v", "X: v", 1, "Mixer.cpp", "Mixer.cpp" },
        { "stack text", { { "stack.txt", "libengine.dylib:render\n:render\n" } }, "NativeCrash", "libengine.dylib:render", "libengine.dylib:render", 3,
          "render", "libengine.dylib" },
        { "twenty-five frames", { { "summary.json", twentyFive } }, "E", "m", "E: m", 20, "f0", "lib.so" },
        { "long message", { { "summary.json", "{\"type\":\"T\",\"message\":\"" + longMessage + "\"}" } }, "T", nullptr, nullptr, 1, "T", "" },
        { "nothing usable", {}, "UnknownCrash", "Crash detected without metadata", "Crash detected (no metadata)", 0, "", "" },
        // Files from outside are bounded and checked: too large, nested too
        // deeply or not UTF-8, they are passed over.
        { "metadata over 1 MiB", { { "summary.json", "{\"type\":\"Big\",\"pad\":\"" + std::string (1024 * 1024, ' ') + "\"}" }, { "stack.txt", "small" } },
          "NativeCrash", "small", "small", 1, "small", "" },
        { "deep nesting", { { "summary.json", std::string (100000, '[') }, { "stack.log", "deep" } }, "NativeCrash", "deep", "deep", 1, "deep", "" },
        { "invalid UTF-8", { { "summary.json", "{\"type\":\"\xff\xfe\"}" }, { "stack.txt", "bad \xc3" } }, "NativeCrash", "bad ?", "bad ?", 1, "bad ?", "" },
        { "over-long NUL", { { "stack.txt", "ab\xc0\x80" "cd" } }, "NativeCrash", "ab??cd", "ab??cd", 1, "ab??cd", "" },
        { "huge line numbers", { { "summary.json", "{\"type\":\"L\",\"frames\":[{\"function\":\"f\",\"lineno\":1e300},{\"function\":\"g\",\"line\":\"99999999999999\"}]}" } },
          "L", "Crash without message", "L: Crash without message", 2, "f", "" },
    };

    for (const auto& c : cases)
    {
        // A fresh folder per row, so files from one case cannot feed the next.
        const auto folder = scratchFolder ("case");

        for (const auto& [file, text] : c.files)
        {
            // As in Reports::add, an empty text becomes a zero-byte file made with create.
            if (text.empty())
                folder.getChildFile (file).create();
            else
                folder.getChildFile (file).replaceWithData (text.data(), text.size());
        }

        const auto info = parse (folder);
        EXPECT_EQ (info.type, c.type) << c.name;

        if (c.message != nullptr)
        {
            EXPECT_EQ (info.message, c.message) << c.name;
        }

        if (c.summary != nullptr)
        {
            EXPECT_EQ (info.summary, c.summary) << c.name;
        }

        // ASSERT rather than EXPECT, so the indexing below never runs past a short frame list.
        ASSERT_EQ (info.frames.size(), c.frames) << c.name;

        if (c.frames > 0)
        {
            EXPECT_EQ (info.frames[0].function, c.firstFunction) << c.name;
            EXPECT_EQ (info.frames[0].file, c.firstFile) << c.name;
        }

        // Each parse records its own folder, and markSent and markSkipped later write their
        // markers into it.
        EXPECT_EQ (info.reportFolder, folder) << c.name;
        folder.deleteRecursively();
    }
}

TEST (CrashDetector, FrameDetails)
{
    const auto folder = scratchFolder ("frames");
    std::string frames = "{\"type\":\"E\",\"frames\":[";

    for (int i = 0; i < 25; ++i)
        frames += (i > 0 ? ",\"s" : "\"s") + std::to_string (i) + "\"";

    frames += "]}";
    folder.getChildFile ("summary.json").replaceWithText (frames);
    auto info = parse (folder);
    ASSERT_EQ (info.frames.size(), 20);
    // Of the 25 bare strings, only the frame at index 0 is flagged in-app. The other 19 kept
    // frames are not.
    EXPECT_TRUE (info.frames[0].inApp);

    for (int i = 1; i < 20; ++i)
        EXPECT_FALSE (info.frames[i].inApp) << i;

    // symbol fills in for function, and the path keeps only its last part. The frame with an empty
    // function and no file is dropped. in_app given as the string "true" counts as true.
    folder.getChildFile ("summary.json")
        .replaceWithText ("{\"frames\":[{\"symbol\":\"sym\",\"file\":\"/a/b/c.cpp\",\"line\":7,\"inApp\":false},{\"function\":\"\",\"lineno\":3},"
                          "{\"function\":\"h\",\"in_app\":\"true\"}]}");
    info = parse (folder);
    ASSERT_EQ (info.frames.size(), 2); // the one with no function and no file gives no frame
    EXPECT_EQ (info.frames[0].function, "sym");
    EXPECT_EQ (info.frames[0].file, "c.cpp");
    EXPECT_EQ (info.frames[0].line, 7);
    EXPECT_FALSE (info.frames[0].inApp);
    EXPECT_EQ (info.frames[1].function, "h");
    EXPECT_TRUE (info.frames[1].inApp);
    // A summary with no type key gives UnknownException, unlike UnknownCrash for a folder with no
    // usable file.
    EXPECT_EQ (info.type, "UnknownException");

    const auto longMessage = juce::String::repeatedString ("x", 130);
    folder.getChildFile ("summary.json").replaceWithText ("{\"type\":\"T\",\"message\":\"" + longMessage + "\"}");
    info = parse (folder);
    EXPECT_EQ (info.message, longMessage); // kept whole
    // 120 characters including the trailing "...", while the message itself is not shortened.
    EXPECT_EQ (info.summary.length(), 120);
    EXPECT_TRUE (info.summary.endsWith ("..."));
    folder.deleteRecursively();
}

TEST (CrashDetector, FingerprintsAndTruncation)
{
    EXPECT_EQ (CrashDetector::fingerprintOf (""), "9ae16a3b2f90404f");
    // fingerprintOf is the hex form of the text's 64-bit CityHash, as this check spells out for
    // "abc".
    EXPECT_EQ (CrashDetector::fingerprintOf ("abc"),
               juce::String::toHexString ((juce::int64) orvale::cityHash64 ("abc", 3)));

    const auto folder = scratchFolder ("fingerprint");
    folder.getChildFile ("stack.txt").replaceWithText ("lib.so:render\nsecond");
    // With a stack, the hashed text joins the type, the first frame's function and the version
    // with "|": NativeCrash|render|2.0.0.
    EXPECT_EQ (parse (folder).fingerprint, CrashDetector::fingerprintOf ("NativeCrash|render|2.0.0"));
    folder.getChildFile ("stack.txt").deleteFile();
    // With no metadata, the hashed text is the summary followed directly by the version, with no
    // separator.
    EXPECT_EQ (parse (folder).fingerprint, CrashDetector::fingerprintOf ("Crash detected (no metadata)2.0.0"));
    folder.deleteRecursively();

    // Whitespace is trimmed first. A text longer than the limit keeps limit minus 3 characters
    // plus "...", so abcdef at 5 gives ab..., while a text of exactly 5 stays whole.
    EXPECT_EQ (CrashDetector::truncate ("  abc \n", 80), "abc");
    EXPECT_EQ (CrashDetector::truncate ("abcdef", 5), "ab...");
    EXPECT_EQ (CrashDetector::truncate ("abcde", 5), "abcde");
    // ":render" has an empty file part, so the whole string stays the function. "a:b:c" splits at
    // the last colon, giving the file "a:b".
    EXPECT_EQ (CrashDetector::frameFromString (":render").function, ":render");
    EXPECT_EQ (CrashDetector::frameFromString ("a:b:c").file, "a:b");
}

TEST (CrashDetector, LinksAreNeverFollowed)
{
    const auto folder = scratchFolder ("links");
    const auto outside = scratchFolder ("outside");
    const auto target = outside.getChildFile ("precious.txt");
    target.replaceWithText ("keep me");

    // A metadata file that is a link is not read.
    outside.getChildFile ("meta.json").replaceWithText ("{\"type\":\"Linked\"}");
    // The linked summary.json would give the type Linked if it were read; UnknownCrash shows it
    // was not.
    ASSERT_EQ (::symlink (outside.getChildFile ("meta.json").getFullPathName().toRawUTF8(), folder.getChildFile ("summary.json").getFullPathName().toRawUTF8()), 0);
    auto info = parse (folder);
    EXPECT_EQ (info.type, "UnknownCrash");

    // A marker that is a link is replaced, not written through.
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), folder.getChildFile (".sent").getFullPathName().toRawUTF8()), 0);
    // markSent puts a real file where the link stood, and the link's target keeps its text.
    ASSERT_TRUE (CrashDetector (0, version).markSent (info));
    EXPECT_FALSE (folder.getChildFile (".sent").isSymbolicLink());
    EXPECT_EQ (target.loadFileAsString(), "keep me");

    // A report folder reached through a link takes no marker.
    const auto link = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("crash-link-folder");
    // Removes a link left by an earlier run, because symlink fails when the name already exists.
    link.deleteFile();
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    // With reportFolder pointing at a link, markSkipped refuses and writes nothing into the linked
    // folder. A missing folder makes markSent fail too.
    info.reportFolder = link;
    EXPECT_FALSE (CrashDetector (0, version).markSkipped (info));
    EXPECT_FALSE (outside.getChildFile (".skip").exists());

    info.reportFolder = folder.getChildFile ("missing");
    EXPECT_FALSE (CrashDetector (0, version).markSent (info));

    link.deleteFile();
    folder.deleteRecursively();
    outside.deleteRecursively();
}

TEST (CrashDetector, AFifoInAReportNeitherBlocksNorCounts)
{
    // A FIFO named summary.json or stack.txt blocked the editor's opening on
    // the message thread, waiting for a writer.
    Reports reports;
    // An empty report folder that receives two FIFOs below.
    const auto folder = reports.add ("fifo", at (10, 0));

    for (const char* name : { "summary.json", "stack.txt" })
        ASSERT_EQ (::mkfifo (folder.getChildFile (name).getFullPathName().toRawUTF8(), 0644), 0);

    // Returns rather than waiting for a writer, and the FIFOs give no metadata, so the type is the
    // no-metadata UnknownCrash.
    const auto info = parse (folder);
    EXPECT_EQ (info.type, "UnknownCrash");
}

TEST (CrashDetector, AHugeReportsFolderIsScannedOnlySoFar)
{
    Reports reports;

    // 500 more empty folders than the scan limit. All were just made, so with launch 0 each is
    // unmarked and newer than the launch.
    for (int i = 0; i < CrashDetector::maxScannedFolders + 500; ++i)
        reports.root.getChildFile ("r" + juce::String (i)).createDirectory();

    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto result = CrashDetector (0, version).detectPendingCrash();
    // A pending folder is still found among the ones the scan does reach.
    EXPECT_TRUE (result.crashPending);
    // A hang check, not a speed goal: the scan stops at its folder count.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 5000.0);
}
