#include "UiSnapshotRing.h"

namespace orvale
{

UiSnapshotRing::UiSnapshotRing()
    : slots (std::make_unique<SeqlockSlot<UiSnapshot>[]> (size))
{
}

UiSnapshotRing::~UiSnapshotRing() = default;

void UiSnapshotRing::push (const UiSnapshot& s) noexcept
{
    const auto w = writeCounter.load (std::memory_order_relaxed);
    slots[w & mask].store (s, w + 1u);
    writeCounter.store (w + 1u, std::memory_order_release);
}

bool UiSnapshotRing::pop (UiSnapshot& out) noexcept
{
    auto r = readCounter.load (std::memory_order_relaxed);

    // Each failed attempt means the writer overtook the slot being read; it
    // has then moved on by a whole lap, so the next attempt starts far enough
    // ahead to succeed unless the reader is starved of time altogether.
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        const auto w = writeCounter.load (std::memory_order_acquire);

        if (w == r)
            break;

        // Keep one slot of margin: the writer may be rewriting slot w & mask
        // while we read, and the slot after it is the next to go.
        if (w - r > size - 1u)
            r = w - (size - 1u);

        UiSnapshot copy;

        if (slots[r & mask].load (copy) == r + 1u)
        {
            out = copy;
            readCounter.store (r + 1u, std::memory_order_release);
            return true;
        }
    }

    readCounter.store (r, std::memory_order_release);
    return false;
}

std::uint32_t UiSnapshotRing::getNumWaiting() const noexcept
{
    return (std::uint32_t) (writeCounter.load (std::memory_order_acquire) - readCounter.load (std::memory_order_acquire));
}

} // namespace orvale
