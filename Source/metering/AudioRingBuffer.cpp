/*
 * Keeps a mono history in a power-of-two float ring addressed by two ever-growing 64-bit
 * positions. A sample's slot is its position masked by capacity - 1, and the number held is write
 * minus read. The writer appends through push (channel average) or pushMono. Both first call
 * makeRoom, which moves the read position past samples about to be overwritten, and then publish
 * the new write position. pop consumes from the oldest end, while readMostRecent copies the newest
 * samples without consuming them.
 */
#include "AudioRingBuffer.h"
#include "core/ChannelMix.h"

#include <algorithm>

namespace orvale::audio
{

unsigned long AudioRingBuffer::nextPowerOfTwo (unsigned long n) noexcept
{
    // Example: 1000 gives 1024, 1024 stays 1024, and 0 and 1 give 1.
    if (n <= 1)
        return 1;

    unsigned long p = 1;

    while (p < n)
        p <<= 1;

    return p;
}

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
}

void AudioRingBuffer::initialise (unsigned long requested)
{
    capacity = nextPowerOfTwo (requested);
    // Because capacity is a power of two, position & mask equals position % capacity.
    mask = capacity - 1;
    storage.assign ((size_t) capacity, 0.0f);
    storedZeros.restart (capacity);
    writePosition.store (0, relaxed);
    readPosition.store (0, relaxed);
}

void AudioRingBuffer::reset (bool clearData) noexcept
{
    writePosition.store (0, relaxed);
    readPosition.store (0, relaxed);

    if (clearData)
        std::fill (storage.begin(), storage.end(), 0.0f);

    storedZeros.restart (clearData);
}

std::uint64_t AudioRingBuffer::getAvailable() const noexcept
{
    return writePosition.load (relaxed) - readPosition.load (relaxed);
}

void AudioRingBuffer::push (const float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numSamples <= 0 || numChannels <= 0 || channels == nullptr || storage.empty())
        return;

    const float inverseCount = 1.0f / (float) numChannels;
    append (numSamples, [=] (int i) { return channelAverage (channels, numChannels, i, inverseCount); });
}

void AudioRingBuffer::pushMono (const float* samples, int numSamples) noexcept
{
    if (numSamples <= 0 || samples == nullptr || storage.empty())
        return;

    const auto n = (std::uint64_t) numSamples;
    // makeRoom has already moved the read position, so the ring never reports more than capacity
    // samples held.
    const auto write = makeRoom (n);

    if (! storedZeros.needsWrite (ZeroTracker::allZero (samples, numSamples), n))
    {
        writePosition.store (write + n, std::memory_order_release);
        return;
    }

    // Two plain copies around the wrap (a block longer than the ring keeps
    // its newest samples): the ring is large, and copying sample by sample
    // through the mask cost more than the rest of the audio callback.
    const auto kept = std::min<std::uint64_t> (n, capacity);
    const float* source = samples + (n - kept);
    // Example: capacity 8, write 6 and 5 samples give start 6, so two samples go to slots 6 and 7
    // and three to slots 0 to 2. With 20 samples only the last 8 are kept, starting at slot (write
    // + 12) & mask.
    const auto start = (write + (n - kept)) & mask;
    const auto first = std::min<std::uint64_t> (kept, capacity - start);
    std::copy (source, source + first, storage.data() + start);
    std::copy (source + first, source + kept, storage.data());

    writePosition.store (write + n, std::memory_order_release);
}

std::uint64_t AudioRingBuffer::makeRoom (std::uint64_t n) noexcept
{
    const auto write = writePosition.load (relaxed);
    const auto read = readPosition.load (relaxed);
    // The free slots left before the ring overflows. Example: with capacity 1024, read 100 and
    // write 1000, 124 slots are free, and pushing 200 moves read up by 76.
    const auto free = read + capacity - write;

    if (free < n)
        readPosition.store (read + (n - free), std::memory_order_release);

    return write;
}

template <typename SampleAt>
void AudioRingBuffer::append (int numSamples, SampleAt sampleAt) noexcept
{
    const auto n = (std::uint64_t) numSamples;
    const auto write = makeRoom (n);
    // Passes false as the silence flag, so the tracker counts the block as written; its answer is
    // ignored because these samples are always written.
    storedZeros.needsWrite (false, n);

    float* const data = storage.data();

    for (int i = 0; i < numSamples; ++i)
        data[(write + (std::uint64_t) i) & mask] = sampleAt (i);

    writePosition.store (write + n, std::memory_order_release);
}

unsigned long AudioRingBuffer::pop (float* destination, unsigned long count) noexcept
{
    const auto available = getAvailable();

    if (count == 0 || destination == nullptr || available == 0)
        return 0;

    const auto n = std::min<std::uint64_t> (count, available);
    const auto read = readPosition.load (relaxed);

    for (std::uint64_t i = 0; i < n; ++i)
        destination[i] = storage[(size_t) ((read + i) & mask)];

    readPosition.store (read + n, relaxed);
    return (unsigned long) n;
}

void AudioRingBuffer::readMostRecent (std::vector<float>& out, unsigned long maxCount) const
{
    out.clear();

    const auto write = writePosition.load (std::memory_order_acquire);
    const auto available = write - readPosition.load (std::memory_order_acquire);

    if (maxCount == 0 || storage.empty() || available == 0)
        return;

    // Never more than the ring can hold, because older positions have been overwritten.
    const auto n = std::min<std::uint64_t> (maxCount, std::min (available, capacity));

    if (out.capacity() < n)
        out.reserve ((size_t) n);

    // Walks the n positions just before write, so the newest sample ends up last.
    for (auto p = write - n; p < write; ++p)
        out.push_back (storage[(size_t) (p & mask)]);
}

} // namespace orvale::audio
