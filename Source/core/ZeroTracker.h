#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace orvale
{

/** Knows which values of a circular store may be other than zero, so that a
    writer can leave out writing zeros over zeros. A stopped host sends digital
    silence for hours, and every instance on the bus copying it into queues
    and histories of megabytes keeps them streaming through the cache for
    nothing. Positions count the values written since the store was zeroed or
    restarted; the slot a value lands in holds, before it, the value written
    one capacity earlier. Only the writer's thread uses it. */
class ZeroTracker
{
public:
    ZeroTracker() = default;

    /** A store of capacity values that starts out zero-filled. */
    explicit ZeroTracker (std::uint64_t capacity) noexcept { restart (capacity); }

    /** A zero-filled store of capacity values; writes start at its first slot. */
    void restart (std::uint64_t capacity) noexcept
    {
        size = (std::int64_t) capacity;
        written = 0;
        dirtyBegin = dirtyEnd = 0;
    }

    /** The store's writes start again at its first slot. zeroFilled says
        every slot was set to zero; otherwise every slot keeps its value, and
        what was known of them stays known: a host that stops after a short
        take leaves seconds of audio in a history of minutes, and calling the
        whole store unknown would copy minutes of zeros into it. */
    void restart (bool zeroFilled) noexcept
    {
        if (zeroFilled || dirtyBegin >= dirtyEnd || size <= 0)
        {
            written = dirtyBegin = dirtyEnd = 0;
            return;
        }

        // Older positions have been overwritten since.
        const auto begin = std::max (dirtyBegin, written - size);
        const auto length = dirtyEnd - begin;
        const auto firstSlot = ((begin % size) + size) % size;
        written = 0;

        if (firstSlot + length <= size)
        {
            // Slot s is next overwritten at position s, replacing what now
            // counts as position s - size.
            dirtyBegin = firstSlot - size;
            dirtyEnd = firstSlot + length - size;
        }
        else
        {
            // The dirty slots wrap past the last one: one span cannot say
            // that the middle is clean, so all of it counts as dirty.
            dirtyBegin = -size;
            dirtyEnd = 0;
        }
    }

    /** Records a write of count values at the next position, all of them
        zero when zeros is true, and returns whether the caller has to copy
        them: false only for zeros replacing zeros. A store's write that keeps
        only the newest of count values passes the whole count. */
    bool needsWrite (bool zeros, std::uint64_t count) noexcept
    {
        const auto start = written;
        const auto n = (std::int64_t) count;
        written += n;
        const bool clean = dirtyBegin >= dirtyEnd;

        if (! zeros)
        {
            dirtyBegin = clean ? start : dirtyBegin;
            dirtyEnd = start + n;
            return true;
        }

        const bool overDirt = ! clean && start - size + n > dirtyBegin && start - size < dirtyEnd;

        // Once the newest write has replaced every value that might not be
        // zero, the whole store is clean.
        if (! clean && dirtyEnd <= written - size)
            dirtyBegin = dirtyEnd = written;

        return overDirt;
    }

    /** Exact +0.0f in every value (a -0.0f counts as a value, so the store
        stays bit for bit what plain copies would leave). Exits at the first
        chunk that holds anything, so playing audio costs a few compares. */
    static bool allZero (const float* values, int count) noexcept
    {
        constexpr int chunk = 32;
        int i = 0;

        for (; i + chunk <= count; i += chunk)
        {
            std::uint32_t any = 0;

            for (int k = 0; k < chunk; ++k)
            {
                std::uint32_t bits;
                std::memcpy (&bits, values + i + k, sizeof (bits));
                any |= bits;
            }

            if (any != 0)
                return false;
        }

        for (; i < count; ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, values + i, sizeof (bits));

            if (bits != 0)
                return false;
        }

        return true;
    }

private:
    std::int64_t size = 0;
    std::int64_t written = 0;
    // Positions [dirtyBegin, dirtyEnd) may hold values other than zero; every
    // other slot holds zero. Empty when dirtyBegin >= dirtyEnd.
    std::int64_t dirtyBegin = 0;
    std::int64_t dirtyEnd = 0;
};

} // namespace orvale
