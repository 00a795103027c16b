#pragma once

#include <atomic>

namespace orvale
{

/** Latest-value exchange for one writer: the writer fills the idle slot
    completely, then names it current. A reader slower than two publications can
    see a slot being rewritten; that is accepted for display values, so the
    slots are trivially copyable records and never hold pointers. */
template <typename Record>
class TwoSlotExchange
{
public:
    TwoSlotExchange() = default;
    explicit TwoSlotExchange (const Record& initial) { slots[0] = slots[1] = initial; }

    /** Writer thread only. */
    void publish (const Record& r) noexcept
    {
        const int next = 1 - current.load (std::memory_order_relaxed);
        slots[next] = r;
        current.store (next, std::memory_order_release);
    }

    /** Any thread. */
    Record getLatest() const noexcept { return slots[current.load (std::memory_order_acquire)]; }

    /** The current slot's index (0 or 1). */
    int getCurrentIndex() const noexcept { return current.load (std::memory_order_acquire); }

private:
    Record slots[2] {};
    std::atomic<int> current { 0 };
};

} // namespace orvale
