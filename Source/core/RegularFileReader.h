#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace orvale
{

/** Reads files that come from outside (preferences, audio, crash reports,
    templates) without trusting what they are: only regular files (a FIFO,
    device or socket would block or never end), opened without blocking and
    checked with fstat on the open descriptor, with a size cap before a byte
    is read, and a truthful reason when they cannot be read. Any thread. */
class RegularFileReader
{
public:
    enum class Status
    {
        ok,
        missing,
        notRegular,
        permissionDenied,
        tooLarge,
        readError
    };

    struct Result
    {
        Status status = Status::readError;
        juce::MemoryBlock data;

        bool ok() const noexcept { return status == Status::ok; }
    };

    /** "no such file", "not a regular file", "permission denied", "too
        large", "cannot read it", or empty for ok. */
    static juce::String describe (Status status);

    /** What opening the file for reading would find, without reading it. */
    static Status check (const juce::File& file);

    /** The whole file, if it is a regular file of at most maxBytes. */
    static Result readWhole (const juce::File& file, std::size_t maxBytes);

    /** A stream over the file (a regular file of any size), or null with
        the reason in why. The stream reads the descriptor that was checked,
        so the file cannot be swapped for a FIFO in between. */
    static std::unique_ptr<juce::InputStream> openStream (const juce::File& file, Status& why);
};

} // namespace orvale
