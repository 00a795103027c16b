#include "UiSnapshotRing.h"

namespace orvale
{

UiSnapshotRing::UiSnapshotRing()
    : slots (std::make_unique<UiSnapshot[]> (size))
{
}

UiSnapshotRing::~UiSnapshotRing() = default;

void UiSnapshotRing::push (const UiSnapshot& s) noexcept
{
    const auto w = writeCounter.load (std::memory_order_relaxed);
    slots[w & mask] = s;
    writeCounter.store (w + 1u, std::memory_order_release);
}

bool UiSnapshotRing::pop (UiSnapshot& out) noexcept
{
    const auto w = writeCounter.load (std::memory_order_acquire);
    auto r = readCounter.load (std::memory_order_relaxed);

    if (w == r)
        return false;

    // Keep one slot of margin: the writer may be rewriting slot w & mask
    // while we read, and the slot after it is the next to go.
    if (w - r > size - 1u)
        r = w - (size - 1u);

    out = slots[r & mask];
    readCounter.store (r + 1u, std::memory_order_release);
    return true;
}

std::uint32_t UiSnapshotRing::getNumWaiting() const noexcept
{
    return writeCounter.load (std::memory_order_acquire) - readCounter.load (std::memory_order_acquire);
}

} // namespace orvale
