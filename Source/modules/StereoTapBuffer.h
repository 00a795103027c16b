#pragma once

#include "core/ZeroTracker.h"

#include <array>
#include <atomic>
#include <cstdint>

/** A single-writer ring of recent stereo samples at half the sample rate: the
    audio thread writes every second sample of each block, the goniometer's
    timer reads the newest ones. No locks and no torn pairs: each pair is one
    atomic word, and the reader checks after its copy whether the writer
    reached the slots it copied, copying again (or zeroing the ones it lost)
    when it did. */
struct StereoTapBuffer
{
    struct Sample
    {
        float left = 0.0f;
        float right = 0.0f;
    };

    static constexpr int capacity = 32768;
    static constexpr int mask = capacity - 1;
    static constexpr int readCount = 8192;

    /** Audio thread, the only writer: samples 0, 2, 4, ... of the block
        (ceil(n / 2) tap samples); the position is published once at the end.
        Wait-free. */
    void writeBlock (const float* left, const float* right, int numSamples) noexcept;

    /** Reader: the readCount newest samples, oldest first, ending at the slot
        before the write index. Samples the writer overwrote while they were
        being copied, even after retries, read as zeros. */
    void readLatest (Sample* destination) const noexcept;

    /** Empties the ring's position (preparation only, no writer running). */
    void reset() noexcept
    {
        written.store (0, std::memory_order_release);
        claimed.store (0, std::memory_order_relaxed);
        storedZeros.restart (false);
    }

    /** The slot the next sample goes to. */
    int getWriteIndex() const noexcept { return (int) (written.load (std::memory_order_acquire) & (std::uint64_t) mask); }

    /** What a slot holds now. */
    Sample sampleAt (int slot) const noexcept { return unpack (slots[(size_t) (slot & mask)].load (std::memory_order_relaxed)); }

private:
    static std::uint64_t pack (float left, float right) noexcept;
    static Sample unpack (std::uint64_t word) noexcept;

    std::array<std::atomic<std::uint64_t>, capacity> slots {};
    // Tap samples written in all (published at the end of a block), and how
    // far the block being written reaches (published before it starts).
    std::atomic<std::uint64_t> written { 0 }, claimed { 0 };
    orvale::ZeroTracker storedZeros { capacity };

    static_assert (std::atomic<std::uint64_t>::is_always_lock_free);
};
