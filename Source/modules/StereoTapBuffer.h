#pragma once

#include "core/ZeroTracker.h"

#include <array>
#include <atomic>
#include <cstdint>

/** A single-writer ring of recent stereo samples at half the sample rate: the
    audio thread writes every second sample of each block, the goniometer's
    timer reads the newest ones. No locks; a reader racing a lapping writer may
    see a few torn samples, which only affects the display. */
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
        (ceil(n / 2) tap samples); the index is published once at the end. */
    void writeBlock (const float* left, const float* right, int numSamples) noexcept;

    /** Reader: the readCount newest samples, oldest first, ending at the slot
        before the write index. */
    void readLatest (Sample* destination) const noexcept;

    /** Empties the ring's position (preparation only). */
    void reset() noexcept
    {
        writeIndex.store (0, std::memory_order_release);
        storedZeros.restart (false);
    }

    int getWriteIndex() const noexcept { return writeIndex.load (std::memory_order_acquire); }

    std::array<Sample, capacity> samples {};
    std::atomic<std::int32_t> writeIndex { 0 };
    orvale::ZeroTracker storedZeros { capacity };
};
