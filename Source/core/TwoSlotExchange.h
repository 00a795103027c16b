#pragma once

#include "SeqlockSlot.h"

#include <algorithm>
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

    /** Any thread. Never older than a record this thread got before: the
        slot with the higher version is read, so a reader that saw the index
        before a publication and the slot after the next one cannot step
        back on its following read. */
    Record getLatest() const noexcept
    {
        Record out {};

        for (int attempt = 0;; ++attempt)
        {
            const auto v0 = slots[0].getVersion(), v1 = slots[1].getVersion();
            const int newest = v1 > v0 ? 1 : 0;
            const auto seen = slots[newest].load (out);

            if (seen != 0 && seen >= std::max (v0, v1))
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
