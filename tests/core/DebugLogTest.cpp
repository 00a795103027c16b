/*
 * Exercises DebugLog's bounded entry ring, its writer thread, and the file it opens in a subfolder
 * of the temporary folder. ScopedTempDir points TMPDIR at a fresh directory for each test, so the
 * folder and file land in an isolated place. Entries go in through pushEntry or logf. They come
 * out either through popEntry once stopThread has run, or as lines the writer thread appends.
 * Thread life is governed by initialise, retain, release and shutdownSafe, and further tests check
 * permissions and the refusal of symbolic links at the folder or file path.
 */
#include "core/DebugLog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using orvale::DebugLog;

namespace
{
/** Points the temporary folder at a fresh directory for one test. */
struct ScopedTempDir
{
    // Saves the previous TMPDIR before switching it, and picks a child folder that does not exist
    // yet so each test starts from an empty folder.
    ScopedTempDir()
        : previous (juce::SystemStats::getEnvironmentVariable ("TMPDIR", {})),
          dir (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("logtest", {}))
    {
        dir.createDirectory();
        ::setenv ("TMPDIR", dir.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedTempDir()
    {
        ::setenv ("TMPDIR", previous.toRawUTF8(), 1);
        // Deletes the folder after TMPDIR is restored, taking the log folder and file with it.
        dir.deleteRecursively();
    }

    juce::String previous;
    juce::File dir;
};

int countDebugLogWriterThreads()
{
    int n = 0;

    // Each thread has a directory under /proc/self/task whose comm file holds its name, so
    // counting the name DebugLogWriter counts live writer threads.
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        if (task.getChildFile ("comm").loadFileAsString().trim() == "DebugLogWriter")
            ++n;

    return n;
}
} // namespace

TEST (DebugLog, CutsLongCategoriesAndMessages)
{
    const ScopedTempDir temp;
    DebugLog log;
    log.initialise();
    // With the writer stopped, entries stay in the ring where popEntry can inspect them.
    log.stopThread();

    log.pushEntry (std::string (40, 'c').c_str(), std::string (300, 'm').c_str());
    log.logf ("Fmt", "%s-%d", std::string (300, 'x').c_str(), 7);

    DebugLog::Entry e;
    ASSERT_TRUE (log.popEntry (e));
    // A 40-character category comes back as 31 characters, and a 300-character message comes back
    // as 255.
    EXPECT_EQ (std::string (e.category), std::string (31, 'c'));
    EXPECT_EQ (std::string (e.message), std::string (255, 'm'));

    ASSERT_TRUE (log.popEntry (e));
    // The text is formatted first and then cut, so the "-7" after the 300 x's is lost.
    EXPECT_EQ (std::string (e.message), std::string (255, 'x'));
    EXPECT_FALSE (log.popEntry (e));
}

TEST (DebugLog, FullRingDropsNewEntries)
{
    const ScopedTempDir temp;
    DebugLog log;
    log.initialise();
    log.stopThread();

    // Of 1100 entries only 1023 fit. Entries 0..1022 survive and later ones are dropped instead of
    // overwriting older ones.
    for (int i = 0; i < 1100; ++i)
        log.logf ("Ring", "%d", i);

    DebugLog::Entry e;
    int popped = 0;
    juce::String last;

    while (log.popEntry (e))
    {
        ++popped;
        last = e.message;
    }

    EXPECT_EQ (popped, 1023);
    EXPECT_EQ (last, "1022");
}

TEST (DebugLog, WritesExactLinesAndDropsEntriesBeforeInitialise)
{
    const ScopedTempDir temp;
    DebugLog log;
    // Pushed before initialise, so it never reaches the file, as the expected text shows.
    log.pushEntry ("Audio", "too early");
    log.initialise();
    log.pushEntry ("Audio", "prepare done");
    log.logf ("Worker", "frames=%d", 2048);

    // Give the writer a few looks (at most 100 ms apart), then close the file.
    for (int i = 0; i < 100 && log.getOpenedFile().getSize() == 0; ++i)
        juce::Thread::sleep (10);

    log.shutdownSafe();

    const auto file = log.getOpenedFile();
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getParentDirectory().getFileName(), "VantorLogs");
    EXPECT_TRUE (file.getFileName().matchesWildcard ("Vantor_DebugLog_????????_??????.txt", false)) << file.getFileName();
    // Each entry becomes one "[category] message" line ending in a newline, in push order.
    EXPECT_EQ (file.loadFileAsString(), "[Audio] prepare done\n[Worker] frames=2048\n");
}

TEST (DebugLog, ShutdownStopsTheWriterAndLaterEntriesAreNeverWritten)
{
    const ScopedTempDir temp;
    // The count is taken before and after, so writer threads left by other instances do not spoil
    // the comparison.
    const int before = countDebugLogWriterThreads();
    DebugLog log;
    log.initialise();
    EXPECT_TRUE (log.isRunning());

    // The thread names itself once it runs.
    for (int i = 0; i < 200 && countDebugLogWriterThreads() != before + 1; ++i)
        juce::Thread::sleep (5);

    EXPECT_EQ (countDebugLogWriterThreads(), before + 1);

    log.shutdownSafe();
    EXPECT_FALSE (log.isRunning());
    EXPECT_EQ (countDebugLogWriterThreads(), before);

    log.pushEntry ("Late", "after shutdown");
    // After shutdownSafe, initialise starts nothing again, so the late entry stays out of the
    // file.
    log.initialise(); // only the first call counts
    EXPECT_FALSE (log.isRunning());
    EXPECT_FALSE (log.getOpenedFile().loadFileAsString().contains ("after shutdown"));
}

TEST (DebugLog, TheLastUserClosesItAndTheNextOneOpensItAgain)
{
    // A host's scan creates an instance and destroys it before the real
    // ones: they must still be logged, to the same file.
    const ScopedTempDir temp;
    DebugLog log;
    const auto waitForText = [&log] (const char* text)
    {
        for (int i = 0; i < 200 && ! log.getOpenedFile().loadFileAsString().contains (text); ++i)
            juce::Thread::sleep (5);
        return log.getOpenedFile().loadFileAsString().contains (text);
    };

    // retain starts the writer for the first user, and release stops it once the count falls to
    // zero. A later retain reopens the same file rather than a new one.
    log.retain(); // the scan
    log.pushEntry ("Scan", "one");
    ASSERT_TRUE (waitForText ("one"));
    log.release();
    EXPECT_FALSE (log.isRunning());
    const auto file = log.getOpenedFile();

    log.retain(); // the real instances
    log.retain();
    EXPECT_TRUE (log.isRunning());
    log.pushEntry ("Real", "two");
    ASSERT_TRUE (waitForText ("two"));
    log.release();
    EXPECT_TRUE (log.isRunning()) << "one user is still there";
    log.release();
    EXPECT_FALSE (log.isRunning());
    // A release with no users left leaves the state unchanged.
    log.release(); // one too many changes nothing

    EXPECT_EQ (log.getOpenedFile(), file);
    EXPECT_EQ (file.loadFileAsString(), "[Scan] one\n[Real] two\n");
}

TEST (DebugLog, FolderIsPrivateToTheUser)
{
    const ScopedTempDir temp;
    DebugLog log;
    log.initialise();
    log.shutdownSafe();

    struct stat info {};
    ASSERT_EQ (::stat (temp.dir.getChildFile ("VantorLogs").getFullPathName().toRawUTF8(), &info), 0);
    // Only the permission bits are compared: 0700 for the folder and 0600 for the file.
    EXPECT_EQ (info.st_mode & 0777, 0700u);
    ASSERT_EQ (::stat (log.getOpenedFile().getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);
}

TEST (DebugLog, PlantedFolderLinkIsNotFollowed)
{
    const ScopedTempDir temp;
    const auto elsewhere = temp.dir.getChildFile ("elsewhere");
    elsewhere.createDirectory();
    // The folder path is a symbolic link to another directory before initialise runs.
    ASSERT_TRUE (elsewhere.createSymbolicLink (temp.dir.getChildFile ("VantorLogs"), true));

    DebugLog log;
    log.initialise();
    log.pushEntry ("X", "y");
    log.shutdownSafe();

    // No file is opened, and nothing is created inside the link's target.
    EXPECT_EQ (log.getOpenedFile(), juce::File());
    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST (DebugLog, PlantedFileLinkIsNotFollowed)
{
    const ScopedTempDir temp;
    const auto folder = temp.dir.getChildFile ("VantorLogs");
    folder.createDirectory();
    const auto target = temp.dir.getChildFile ("victim.txt");
    target.replaceWithText ("keep me");

    // Plant links for the next few seconds' file names.
    for (int s = 0; s < 4; ++s)
    {
        // Names are built for the current second through three seconds ahead, covering the name
        // the log picks if initialise runs within that window.
        const auto t = juce::Time::getCurrentTime() + juce::RelativeTime::seconds (s);
        target.createSymbolicLink (folder.getChildFile ("Vantor_DebugLog_" + t.formatted ("%Y%m%d_%H%M%S") + ".txt"), true);
    }

    DebugLog log;
    log.initialise();
    log.pushEntry ("X", "planted");
    juce::Thread::sleep (30);
    log.shutdownSafe();

    // No file is opened through any of the links, and the target keeps its text.
    EXPECT_EQ (log.getOpenedFile(), juce::File());
    EXPECT_EQ (target.loadFileAsString(), "keep me");
}
