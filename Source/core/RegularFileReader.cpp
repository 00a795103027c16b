/*
 * Reads files through POSIX descriptors, refusing anything that is not a regular file. Every entry
 * point goes through openRegular, which opens without blocking and checks the type on the open
 * descriptor. check() only reports the status, readWhole() loads the file under a byte cap, and
 * openStream() hands the descriptor to a juce::InputStream that closes it.
 */
#include "RegularFileReader.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvale
{

namespace
{
using Status = RegularFileReader::Status;

// Maps the errno of a failed open or read to a Status; unlisted codes become readError.
Status statusForErrno (int error) noexcept
{
    switch (error)
    {
        case ENOENT:
        case ENOTDIR:
            return Status::missing;
        case EACCES:
        case EPERM:
            return Status::permissionDenied;
        case EISDIR:
        case ENXIO:
        case ENODEV:
            return Status::notRegular;
        default:
            return Status::readError;
    }
}

/** A descriptor opened without blocking (a FIFO's open would wait for a
    writer) and checked to be a regular file; -1 with the reason otherwise. */
int openRegular (const juce::File& file, Status& why, juce::int64& size)
{
    const auto path = file.getFullPathName();

    // An empty path is reported as missing without calling open.
    if (path.isEmpty())
    {
        why = Status::missing;
        return -1;
    }

    // O_CLOEXEC keeps the descriptor out of child processes, and O_NOCTTY stops a terminal from
    // becoming the controlling one.
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

    if (fd < 0)
    {
        why = statusForErrno (errno);
        return -1;
    }

    struct stat info {};

    // fstat runs on the open descriptor, so the regular-file test applies to exactly the file that
    // will be read.
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        why = Status::notRegular;
        ::close (fd);
        return -1;
    }

    // Reads of a regular file never block on O_NONBLOCK anyway; cleared so
    // that nothing downstream sees EAGAIN.
    if (const int flags = ::fcntl (fd, F_GETFL); flags >= 0)
        ::fcntl (fd, F_SETFL, flags & ~O_NONBLOCK);

    size = (juce::int64) info.st_size;
    why = Status::ok;
    return fd;
}

class DescriptorInputStream : public juce::InputStream
{
public:
    DescriptorInputStream (int descriptor, juce::int64 length) : fd (descriptor), total (length) {}
    ~DescriptorInputStream() override { ::close (fd); }

    // The length is the size taken at open; isExhausted() compares against it, not against the
    // real end of the file.
    juce::int64 getTotalLength() override { return total; }
    bool isExhausted() override { return position >= total; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        // A negative position is clamped to 0.
        newPosition = juce::jmax ((juce::int64) 0, newPosition);

        if (::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
            return false;

        position = newPosition;
        return true;
    }

    int read (void* dest, int bytes) override
    {
        if (bytes <= 0)
            return 0;

        for (;;)
        {
            const auto got = ::read (fd, dest, (size_t) bytes);

            if (got < 0 && errno == EINTR)
                continue;

            // Both errors and end of file return 0, as InputStream readers expect.
            if (got <= 0)
                return 0;

            position += got;
            return (int) got;
        }
    }

private:
    int fd;
    juce::int64 total;
    juce::int64 position = 0;
};
} // namespace

juce::String RegularFileReader::describe (Status status)
{
    switch (status)
    {
        case Status::ok:               return {};
        case Status::missing:          return "no such file";
        case Status::notRegular:       return "not a regular file";
        case Status::permissionDenied: return "permission denied";
        case Status::tooLarge:         return "too large";
        case Status::readError:        break;
    }

    // readError and any value outside the enum end up here.
    return "cannot read it";
}

RegularFileReader::Status RegularFileReader::check (const juce::File& file)
{
    // openRegular sets why on every path, so this initial value is never returned.
    Status why = Status::readError;
    juce::int64 size = 0;

    if (const int fd = openRegular (file, why, size); fd >= 0)
        ::close (fd);

    return why;
}

RegularFileReader::Result RegularFileReader::readWhole (const juce::File& file, std::size_t maxBytes)
{
    Result result;
    juce::int64 size = 0;
    const int fd = openRegular (file, result.status, size);

    if (fd < 0)
        return result;

    // A file above the cap is refused without reading; for example, a cap of 1000 still accepts a
    // 1000-byte file.
    if (size < 0 || (std::uint64_t) size > (std::uint64_t) maxBytes)
    {
        ::close (fd);
        result.status = Status::tooLarge;
        return result;
    }

    // Read up to one byte past the cap: a file that grew since fstat is
    // refused rather than cut.
    result.data.setSize ((size_t) size + 1);
    size_t done = 0;

    while (done < result.data.getSize())
    {
        const auto got = ::read (fd, static_cast<char*> (result.data.getData()) + done, result.data.getSize() - done);

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
        {
            ::close (fd);
            result.data.reset();
            // Permission errors keep their status; every other read failure becomes readError.
            result.status = statusForErrno (errno) == Status::permissionDenied ? Status::permissionDenied : Status::readError;
            return result;
        }

        if (got == 0)
            break;

        done += (size_t) got;
    }

    ::close (fd);

    // For example, with size 1000 and a cap of 1000, a file that grew lets 1001 bytes be read, so
    // it is refused as tooLarge.
    if (done > maxBytes)
    {
        result.data.reset();
        result.status = Status::tooLarge;
        return result;
    }

    // The buffer is trimmed to the bytes actually read, so a file that shrank since fstat yields
    // fewer bytes.
    result.data.setSize (done);
    result.status = Status::ok;
    return result;
}

std::unique_ptr<juce::InputStream> RegularFileReader::openStream (const juce::File& file, Status& why)
{
    juce::int64 size = 0;
    const int fd = openRegular (file, why, size);

    if (fd < 0)
        return nullptr;

    // The stream owns the descriptor from here and closes it in its destructor.
    return std::make_unique<DescriptorInputStream> (fd, size);
}

} // namespace orvale
