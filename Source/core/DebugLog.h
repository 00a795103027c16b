#pragma once

#include <mutex>

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace orvale
{

/** A process-wide text log: producers copy entries into a fixed ring, and the
    "DebugLogWriter" thread writes them as "[category] message" lines to one
    file per process in the temporary folder's "VantorLogs".

    Producers may be any threads except the audio thread (copying and
    formatting are not bounded in time). The file lives in a folder only the
    current user can enter and is opened without following links; when that
    cannot be had, nothing is written. Never log secrets. */
class DebugLog
{
public:
    static constexpr int ringSize = 1024;
    static constexpr int categorySize = 32;
    static constexpr int messageSize = 256;
    static constexpr int writeBufferSize = 32768;
    static constexpr int writerStopTimeoutMs = 200;

    struct Entry
    {
        char category[categorySize] {};
        char message[messageSize] {};
    };

    /** The process-wide log. */
    static DebugLog& get();

    /** A log of its own; the plug-in uses get(). */
    DebugLog();
    ~DebugLog();

    /** Opens the log file and starts the writer. Only the first call has an
        effect, even after a shutdown. */
    void initialise();

    /** A user of the log (each plug-in instance) arrives: the first opens it
        (initialise), and the first after every user had left opens it again,
        appending to the same file. A host that creates an instance to scan
        the plug-in and destroys it before creating the real ones would
        otherwise leave those with no log at all. */
    void retain();

    /** A user leaves; the last one stops the writer and closes the file
        (shutdownSafe). */
    void release();

    /** Adds one entry (cut to 31 / 255 characters); dropped before
        initialise() and while the ring is full. */
    void pushEntry (const char* category, const char* message) noexcept;

    /** printf-style; the formatted text is cut at 255 characters. */
    void logf (const char* category, const char* format, ...) noexcept
#if defined(__GNUC__)
        __attribute__ ((format (printf, 3, 4)))
#endif
        ;

    /** Copies the oldest entry out; false when the ring is empty. Consumer
        side: the writer thread, or a test while the writer is stopped. */
    bool popEntry (Entry& out) noexcept;

    /** Stops the writer (200 ms at most); the file stays open. */
    void stopThread();

    /** Stops the writer and closes the file, writing out what is buffered. */
    void shutdownSafe();

    /** The file this process logs to ("Vantor_DebugLog_" + time + ".txt"). */
    static juce::File resolveLogFile();

    /** The file opened by initialise(), or none when it could not be opened. */
    juce::File getOpenedFile() const;

    bool isRunning() const noexcept { return running.load(); }
    bool isInitialised() const noexcept { return initialised.load(); }

    /** The writer's loop body: writes every waiting entry; whether there
        was any. */
    bool drainToFile();

private:
    class Writer;
    class SecureFileStream;

    void writeLine (const Entry& e);
    /** Opens the file (appending) and starts the writer. */
    void openAndStart (const juce::File& file);

    Entry ring[ringSize];
    std::atomic<std::uint64_t> writeIndex { 0 }, readIndex { 0 };
    std::atomic<bool> running { false };
    std::atomic<bool> initialised { false };
    juce::SpinLock producerLock;

    juce::CriticalSection streamLock;
    std::unique_ptr<SecureFileStream> stream;
    juce::File openedFile;
    std::unique_ptr<Writer> writer;
    std::mutex usersLock;
    int users = 0;

    JUCE_DECLARE_NON_COPYABLE (DebugLog)
};

} // namespace orvale
