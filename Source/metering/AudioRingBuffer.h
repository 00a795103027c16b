#pragma once

#include "core/ZeroTracker.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace orvale::audio
{

/** A long mono history of the signal (the average of all channels) that
    overwrites its oldest samples when full. One writer (the audio thread: push,
    reset); readers only call readMostRecent and getAvailable, and accept that a
    copy racing a wrap-around may mix old and new samples. */
class AudioRingBuffer
{
public:
    /** Sizes the ring to the next power of two of requested and zeroes it.
        Allocates: call from preparation only. */
    void initialise (unsigned long requested);

    static unsigned long nextPowerOfTwo (unsigned long n) noexcept;

    /** Empties the ring (writer thread); clearData also zeroes the samples. */
    void reset (bool clearData) noexcept;

    /** Samples held (write position - read position). */
    std::uint64_t getAvailable() const noexcept;

    /** Appends numSamples mono samples, each the channel average in single
        precision. Audio thread; never allocates. */
    void push (const float* const* channels, int numChannels, int numSamples) noexcept;

    /** Appends samples that are already mono (audio thread; never allocates). */
    void pushMono (const float* samples, int numSamples) noexcept;

    /** Moves up to count of the oldest samples out; must not run concurrently
        with push. Returns the number copied. */
    unsigned long pop (float* destination, unsigned long count) noexcept;

    /** Replaces out with up to maxCount of the newest samples, oldest first.
        Does not allocate when out already has room. */
    void readMostRecent (std::vector<float>& out, unsigned long maxCount) const;

    std::uint64_t getCapacity() const noexcept { return capacity; }

    /** Samples written since the last reset (any thread). Readers that pull
        only what arrived since their previous visit compare it with the value
        they saw then; a smaller value means the ring was reset. */
    std::uint64_t getTotalWritten() const noexcept { return writePosition.load (std::memory_order_acquire); }

    /** The rate of the audio held; stored by the owner, unused by the ring. */
    double sampleRate = 48000.0;

private:
    /** Drops the oldest samples that n more would overwrite; the write
        position. */
    std::uint64_t makeRoom (std::uint64_t n) noexcept;

    template <typename SampleAt>
    void append (int numSamples, SampleAt sampleAt) noexcept;

    std::uint64_t capacity = 0;
    std::uint64_t mask = 0;
    std::vector<float> storage;
    ZeroTracker storedZeros;
    // Relaxed atomics: readers only need a recent, untorn view of each.
    std::atomic<std::uint64_t> writePosition { 0 };
    std::atomic<std::uint64_t> readPosition { 0 };
};

} // namespace orvale::audio
