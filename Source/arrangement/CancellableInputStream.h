#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace orvale
{

/** Wraps a stream so that a reader on it can be abandoned: every read is cut
    into pieces of at most chunkBytes, and once keepGoing returns false the
    stream reads as ended. A decoder asked for a huge frame, or a file on slow
    storage, then stops at its next piece instead of when the read is done.
    Used by one thread at a time. */
class CancellableInputStream : public juce::InputStream
{
public:
    static constexpr int chunkBytes = 64 * 1024;

    CancellableInputStream (std::unique_ptr<juce::InputStream> source, std::function<bool()> keepGoing);

    /** True once a read found keepGoing false. */
    bool wasCancelled() const noexcept { return cancelled; }

    /** True once the file's last byte was read or a read asked for bytes
        the source no longer had: the decoder reached the end of the file (a
        file cut short reaches it before its declared length). A decoder may
        stop reading at the end without asking past it, so the position
        counts too. */
    bool reachedEnd();

    /** Forgets that the end was reached: a reader that parsed its header to
        the end (Ogg finds its length there, WAV may keep chunks after the
        audio) has not run out of audio. Called before the audio is read. */
    void forgetEnd() noexcept { ended = false; }

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

private:
    bool stopped();

    std::unique_ptr<juce::InputStream> source;
    std::function<bool()> keepGoing;
    bool cancelled = false, ended = false;
};

} // namespace orvale
