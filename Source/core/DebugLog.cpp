/*
 * Runs a process-wide text log: producers format lines into fixed-size ring entries under a spin
 * lock, and a background Writer thread pops them, writes each as "[category] message" through
 * SecureFileStream and flushes after each batch. initialise opens the file once; retain and
 * release count users, the first starting the writer and the last stopping it and closing the
 * file. streamLock guards the stream shared by the writer and the shutdown paths.
 */
#include "DebugLog.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvale
{

namespace
{
// Copies at most size - 1 bytes and always terminates, so size must be at least 1; a null source
// copies as empty.
void copyCut (char* destination, size_t size, const char* source) noexcept
{
    if (source == nullptr)
        source = "";

    const auto n = ::strnlen (source, size - 1);
    std::memcpy (destination, source, n);
    destination[n] = 0;
}
} // namespace

//==============================================================================
/** A buffered append-only file opened without following links, inside a folder
    that belongs to the current user alone. */
class DebugLog::SecureFileStream
{
public:
    explicit SecureFileStream (const juce::File& file)
    {
        const auto folder = file.getParentDirectory().getFullPathName();
        ::mkdir (folder.toRawUTF8(), 0700);

        // The result of mkdir is not checked: an existing folder is fine, since the opened
        // folder's type and owner are checked next, and O_NOFOLLOW refuses a link as the last path
        // step.
        const int dirFd = ::open (folder.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

        if (dirFd < 0)
            return;

        struct stat dirInfo {};

        // Someone else's folder (or a link to one) in the shared temporary
        // directory could be read or swapped under us: write nothing there.
        if (::fstat (dirFd, &dirInfo) == 0 && S_ISDIR (dirInfo.st_mode) && dirInfo.st_uid == ::geteuid())
        {
            if ((dirInfo.st_mode & 077) != 0)
                ::fchmod (dirFd, 0700);

            // Opening relative to the checked folder's descriptor keeps a later swap of the path
            // from redirecting the file, and a link count of 1 rejects a hard link to another
            // file. On any failure fd stays -1 and every write does nothing.
            const int fileFd = ::openat (dirFd, file.getFileName().toRawUTF8(),
                                         O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
            struct stat fileInfo {};

            if (fileFd >= 0 && ::fstat (fileFd, &fileInfo) == 0 && S_ISREG (fileInfo.st_mode)
                && fileInfo.st_uid == ::geteuid() && fileInfo.st_nlink == 1)
                fd = fileFd;
            else if (fileFd >= 0)
                ::close (fileFd);
        }

        ::close (dirFd);
    }

    ~SecureFileStream()
    {
        flush();

        if (fd >= 0)
            ::close (fd);
    }

    bool isOk() const noexcept { return fd >= 0; }

    void write (const char* data, size_t size)
    {
        if (fd < 0)
            return;

        // A chunk that does not fit flushes first, and one as large as the buffer is written
        // straight through, so used never exceeds the buffer's size.
        if (used + size > sizeof (buffer))
            flush();

        if (size >= sizeof (buffer))
        {
            writeAll (data, size);
            return;
        }

        std::memcpy (buffer + used, data, size);
        used += size;
    }

    void flush()
    {
        writeAll (buffer, used);
        used = 0;
    }

private:
    void writeAll (const char* data, size_t size)
    {
        while (fd >= 0 && size > 0)
        {
            const auto n = ::write (fd, data, size);

            // An error or a zero-byte write drops the rest of the data rather than retrying.
            if (n <= 0)
                return;

            data += n;
            size -= (size_t) n;
        }
    }

    int fd = -1;
    char buffer[writeBufferSize];
    size_t used = 0;
};

//==============================================================================
class DebugLog::Writer : public juce::Thread
{
public:
    explicit Writer (DebugLog& l) : juce::Thread ("DebugLogWriter"), log (l) {}

    void run() override
    {
        // 5 ms between looks while lines arrive, backing off to 100 ms while
        // none do: a log that is quiet for hours (the usual case) would
        // otherwise wake this thread 200 times a second for nothing.
        int idleMs = busyMs;

        while (! threadShouldExit())
        {
            // Starting from 5 ms, idle looks wait 10, 20, 40, 80 and then 100 ms; any drained line
            // resets the wait to 5.
            idleMs = log.drainToFile() ? busyMs : std::min (quietMs, idleMs * 2);
            wait (idleMs);
        }
    }

private:
    static constexpr int busyMs = 5, quietMs = 100;
    DebugLog& log;
};

//==============================================================================
DebugLog& DebugLog::get()
{
    static DebugLog log;
    return log;
}

DebugLog::DebugLog() = default;

DebugLog::~DebugLog()
{
    // The writer stops before the stream is dropped, so no line is written through a freed stream.
    stopThread();
    const juce::ScopedLock sl (streamLock);
    stream.reset();
}

juce::File DebugLog::resolveLogFile()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile ("VantorLogs")
        .getChildFile ("Vantor_DebugLog_" + juce::Time::getCurrentTime().formatted ("%Y%m%d_%H%M%S") + ".txt");
}

void DebugLog::initialise()
{
    // Only the first caller opens the file; later calls return at once.
    if (initialised.exchange (true))
        return;

    openAndStart (resolveLogFile());
}

void DebugLog::openAndStart (const juce::File& file)
{
    {
        // Opened outside the lock; if opening fails the writer still starts and drains lines,
        // which writeLine then drops.
        auto opened = std::make_unique<SecureFileStream> (file);
        const juce::ScopedLock sl (streamLock);

        if (opened->isOk())
        {
            stream = std::move (opened);
            openedFile = file;
        }
    }

    running = true;
    writer = std::make_unique<Writer> (*this);
    writer->startThread();
}

void DebugLog::retain()
{
    const std::lock_guard<std::mutex> guard (usersLock);

    // Only the step from zero users starts anything; a restart reopens the file already used, so
    // new lines append to it.
    if (users++ > 0)
        return;

    if (! initialised.load())
        initialise();
    else if (! running)
        openAndStart (getOpenedFile() != juce::File() ? getOpenedFile() : resolveLogFile());
}

void DebugLog::release()
{
    const std::lock_guard<std::mutex> guard (usersLock);

    // A release with no users is ignored; the last release stops the writer and closes the file.
    if (users == 0 || --users > 0)
        return;

    shutdownSafe();
}

juce::File DebugLog::getOpenedFile() const
{
    const juce::ScopedLock sl (streamLock);
    return openedFile;
}

void DebugLog::pushEntry (const char* category, const char* message) noexcept
{
    if (! initialised.load (std::memory_order_acquire))
        return;

    // Several non-audio threads produce; the ring itself has one writer slot.
    const juce::SpinLock::ScopedLockType sl (producerLock);

    const auto w = writeIndex.load (std::memory_order_relaxed);
    const auto next = (w + 1) % ringSize;

    // One slot always stays empty so that a full ring and an empty one differ; a line arriving at
    // a full ring is dropped.
    if (next == readIndex.load (std::memory_order_acquire))
        return;

    auto& slot = ring[w];
    copyCut (slot.category, sizeof (slot.category), category);
    copyCut (slot.message, sizeof (slot.message), message);
    // The writer looks on its own (every 5 ms while lines come, at most
    // 100 ms apart), so producers never touch it.
    writeIndex.store (next, std::memory_order_release);
}

void DebugLog::logf (const char* category, const char* format, ...) noexcept
{
    char text[messageSize];
    va_list args;
    va_start (args, format);
    std::vsnprintf (text, sizeof (text), format != nullptr ? format : "", args);
    va_end (args);
    pushEntry (category, text);
}

bool DebugLog::popEntry (Entry& out) noexcept
{
    const auto r = readIndex.load (std::memory_order_relaxed);

    if (r == writeIndex.load (std::memory_order_acquire))
        return false;

    // The entry is copied before readIndex advances, and the release store keeps a producer from
    // reusing the slot before the copy is done.
    out = ring[r];
    readIndex.store ((r + 1) % ringSize, std::memory_order_release);
    return true;
}

void DebugLog::writeLine (const Entry& e)
{
    const juce::ScopedLock sl (streamLock);

    if (stream == nullptr || ! stream->isOk())
        return;

    stream->write ("[", 1);
    stream->write (e.category, std::strlen (e.category));
    stream->write ("] ", 2);
    stream->write (e.message, std::strlen (e.message));
    stream->write ("\n", 1);
}

bool DebugLog::drainToFile()
{
    Entry e;
    bool wrote = false;

    while (popEntry (e))
    {
        writeLine (e);
        wrote = true;
    }

    // Written out at once: a log that waits for its buffer to fill loses the
    // lines that matter most when the host crashes.
    if (wrote)
    {
        const juce::ScopedLock sl (streamLock);

        if (stream != nullptr)
            stream->flush();
    }

    return wrote;
}

void DebugLog::stopThread()
{
    // notify wakes the writer from its wait at once rather than up to 100 ms later.
    running = false;

    if (writer != nullptr)
    {
        writer->signalThreadShouldExit();
        writer->notify();
        writer->stopThread (writerStopTimeoutMs);
        writer.reset();
    }
}

void DebugLog::shutdownSafe()
{
    stopThread();
    const juce::ScopedLock sl (streamLock);
    stream.reset();
}

} // namespace orvale
