/*
 * Implements the lock-free stereo tap ring. writeBlock packs every second left/right pair into one
 * 64-bit atomic slot, then advances the written count. readLatest copies the newest readCount
 * slots and checks the claimed count to find slots the writer may have reused during the copy; it
 * retries the copy, and zeroes those slots if they are still suspect after the last try.
 */
#include "StereoTapBuffer.h"

#include <bit>

std::uint64_t StereoTapBuffer::pack (float left, float right) noexcept
{
    // Left takes the low 32 bits and right the high 32 bits, bit for bit, so one atomic store
    // moves a whole pair and unpack reverses the same layout.
    return (std::uint64_t) std::bit_cast<std::uint32_t> (left) | ((std::uint64_t) std::bit_cast<std::uint32_t> (right) << 32);
}

StereoTapBuffer::Sample StereoTapBuffer::unpack (std::uint64_t word) noexcept
{
    return { std::bit_cast<float> ((std::uint32_t) (word & 0xffffffffu)), std::bit_cast<float> ((std::uint32_t) (word >> 32)) };
}

void StereoTapBuffer::writeBlock (const float* left, const float* right, int numSamples) noexcept
{
    if (left == nullptr || right == nullptr || numSamples <= 0)
        return;

    const auto start = written.load (std::memory_order_relaxed);
    // Even indices only: 5 samples give (5 + 1) / 2 = 3 taps (indices 0, 2, 4), and 4 samples give
    // 2.
    const auto taken = (std::uint64_t) ((numSamples + 1) / 2);
    // When right is the same pointer as left, the second scan is skipped.
    const bool zeros = orvale::ZeroTracker::allZero (left, numSamples) && (right == left || orvale::ZeroTracker::allZero (right, numSamples));

    // When the tracker reports no write is needed, the slots keep their contents and only the
    // positions move on.
    if (storedZeros.needsWrite (zeros, taken))
    {
        // Announced before the slots change: a reader that sees any of the new
        // values also sees how far they may reach.
        claimed.store (start + taken, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);
        auto index = start;

        for (int i = 0; i < numSamples; i += 2)
            slots[(size_t) (index++ & (std::uint64_t) mask)].store (pack (left[i], right[i]), std::memory_order_relaxed);
    }
    else
    {
        claimed.store (start + taken, std::memory_order_relaxed);
    }

    // The release store pairs with the reader's acquire load, so every slot below the new count is
    // visible to a reader that sees it.
    written.store (start + taken, std::memory_order_release);
}

void StereoTapBuffer::readLatest (Sample* destination) const noexcept
{
    if (destination == nullptr)
        return;

    constexpr int attempts = 3;

    for (int attempt = 0;; ++attempt)
    {
        const auto end = written.load (std::memory_order_acquire);
        // Example: with end 100, first is 0 and missing is 8092, so the front 8092 entries are
        // zeroed and the last 100 hold the taps.
        const auto first = end - std::min<std::uint64_t> (end, (std::uint64_t) readCount);
        const auto missing = (int) ((std::uint64_t) readCount - (end - first)); // before the first sample ever written

        for (int k = 0; k < missing; ++k)
            destination[k] = {};

        for (auto i = first; i < end; ++i)
            destination[missing + (int) (i - first)] = unpack (slots[(size_t) (i & (std::uint64_t) mask)].load (std::memory_order_relaxed));

        // Slots below reach - capacity may hold the writer's newer samples.
        std::atomic_thread_fence (std::memory_order_acquire);
        const auto reach = claimed.load (std::memory_order_relaxed);
        // Example: reach 40000 gives firstIntact 7232; if first was 5000, taps 5000 to 7231 may
        // hold newer data and the copy is retried.
        const auto firstIntact = reach > (std::uint64_t) capacity ? reach - (std::uint64_t) capacity : 0;

        if (firstIntact <= first)
            return;

        if (attempt + 1 >= attempts)
        {
            // After the last attempt only the copied taps below firstIntact are zeroed; the rest
            // of the copy is kept.
            for (auto i = first; i < std::min (firstIntact, end); ++i)
                destination[missing + (int) (i - first)] = {};

            return;
        }
    }
}
