#include "StereoTapBuffer.h"

void StereoTapBuffer::writeBlock (const float* left, const float* right, int numSamples) noexcept
{
    if (left == nullptr || right == nullptr || numSamples <= 0)
        return;

    auto index = writeIndex.load (std::memory_order_relaxed);
    const auto taken = (std::uint64_t) ((numSamples + 1) / 2);
    const bool zeros = orvale::ZeroTracker::allZero (left, numSamples) && (right == left || orvale::ZeroTracker::allZero (right, numSamples));

    if (! storedZeros.needsWrite (zeros, taken))
    {
        writeIndex.store ((int) ((index + (int) taken) & mask), std::memory_order_release);
        return;
    }

    for (int i = 0; i < numSamples; i += 2)
    {
        samples[(size_t) index] = { left[i], right[i] };
        index = (index + 1) & mask;
    }

    writeIndex.store (index, std::memory_order_release);
}

void StereoTapBuffer::readLatest (Sample* destination) const noexcept
{
    if (destination == nullptr)
        return;

    const auto end = writeIndex.load (std::memory_order_acquire);

    for (int k = 0; k < readCount; ++k)
        destination[k] = samples[(size_t) ((end - readCount + k + capacity) & mask)];
}
