#pragma once

#include "SeqlockSlot.h"
#include "UiSnapshot.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace orvale
{

/** The 2048-slot ring through which every processed block's UiSnapshot reaches
    the editor. One writer (the audio thread) that never waits or drops: it
    overwrites the slot at its counter. One reader (the editor's timer).

    The counters are unsigned 32-bit values that wrap; their difference is the
    number of waiting records. */
class UiSnapshotRing
{
public:
    static constexpr std::uint32_t size = 2048;
    static constexpr std::uint32_t mask = size - 1;

    UiSnapshotRing();
    ~UiSnapshotRing();

    /** Audio thread: stores the record, then advances the write counter. */
    void push (const UiSnapshot& s) noexcept;

    /** Reader thread: copies the oldest waiting record and advances the read
        counter; false when the ring is empty. When the writer has lapped the
        reader, the overwritten records are skipped so that the reader never
        replays stale slots as if they were new. A record comes out whole or
        not at all: a copy that the writer overtook is dropped and the reader
        moves on to records that are still intact. */
    bool pop (UiSnapshot& out) noexcept;

    /** Records waiting (write - read), as the writer's telemetry sees it. */
    std::uint32_t getNumWaiting() const noexcept;

    std::uint32_t getWriteCounter() const noexcept { return (std::uint32_t) writeCounter.load (std::memory_order_acquire); }
    std::uint32_t getReadCounter() const noexcept { return (std::uint32_t) readCounter.load (std::memory_order_acquire); }

private:
    // Each slot is stamped with its record's number + 1, so a reader can tell
    // the record it wants from a newer one written over it. 64-bit counters
    // never wrap, so no stamp is ever reused.
    std::unique_ptr<SeqlockSlot<UiSnapshot>[]> slots;
    std::atomic<std::uint64_t> writeCounter { 0 };
    std::atomic<std::uint64_t> readCounter { 0 };
};

} // namespace orvale
