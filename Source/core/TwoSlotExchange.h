#pragma once

#include "SeqlockSlot.h"

#include <atomic>
#include <cstdint>
#include <thread>

namespace orvale
{

/** Latest-value exchange for one writer: the writer fills the idle slot
    completely, then names it current. A reader always gets a whole record: a
    copy that a rewrite overlapped (a reader slower than two publications) is
    detected by the slot's version and taken again. The writer never waits. */
template <typename Record>
class TwoSlotExchange
{
public:
    TwoSlotExchange() = default;
    explicit TwoSlotExchange (const Record& initial)
    {
        slots[0].store (initial, 1);
        slots[1].store (initial, 1);
    }

    /** Writer thread only. Wait-free. */
    void publish (const Record& r) noexcept
    {
        const int next = 1 - current.load (std::memory_order_relaxed);
        slots[next].store (r, ++publications);
        current.store (next, std::memory_order_release);
    }

    /** Any thread. */
    Record getLatest() const noexcept
    {
        Record out {};

        for (int attempt = 0;; ++attempt)
        {
            if (slots[current.load (std::memory_order_acquire)].load (out) != 0)
                return out;

            // Only a writer publishing twice during one copy gets here; let it
            // finish rather than spin against it.
            if (attempt >= 8)
                std::this_thread::yield();
        }
    }

    /** The current slot's index (0 or 1). */
    int getCurrentIndex() const noexcept { return current.load (std::memory_order_acquire); }

private:
    SeqlockSlot<Record> slots[2];
    std::atomic<int> current { 0 };
    std::uint64_t publications = 1;
};

} // namespace orvale
