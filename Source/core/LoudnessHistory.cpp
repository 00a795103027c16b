/*
 * Each appended point is packed into two 64-bit words in a ring of capacity slots. Each level k
 * builds a running merged entry in pending and stores it once its 2^k-th point arrives. Readers
 * check an index against firstHeld() before and after copying, because the writer may have reused
 * the slot in between. summarise covers a range greedily with the largest aligned level entries
 * and reads single points only at the ragged edges.
 */
#include "core/LoudnessHistory.h"

#include <algorithm>
#include <cmath>

namespace orvale
{
namespace
{
// Level k holds one entry per 2^k points, e.g. level 4 has 131072 / 16 = 8192 entries.
constexpr std::int64_t entriesAt (int level) noexcept
{
    return LoudnessHistory::capacity >> level;
}

// A reader keeps this many points away from the ones the writer may be
// overwriting: it would have to append 100 s of audio during one read.
constexpr std::int64_t readMargin = 1000;
} // namespace

LoudnessHistory::LoudnessHistory()
    // Default-initialised: the pages are not touched, so a short session
    // costs only what it writes.
    : points (new std::uint64_t[(size_t) capacity * 2])
{
    // Only levels firstLevel to lastLevel get storage; the lower array slots stay null.
    for (int k = firstLevel; k <= lastLevel; ++k)
        levels[(size_t) k].reset (new std::uint64_t[(size_t) entriesAt (k) * 2]);
}

std::int16_t LoudnessHistory::pack (float db) noexcept
{
    // Anything that would round to -120.00 or below is stored as noValue. Clamped values reach at
    // most ±30000, so they can never collide with the int16 minimum.
    if (! std::isfinite (db) || db <= -119.95f)
        return noValue;

    // For example, -23.456 dB becomes lround(-2345.6) = -2346 and reads back as -23.46.
    return (std::int16_t) std::lround (std::clamp (db, -300.0f, 300.0f) * 100.0f);
}

float LoudnessHistory::unpack (std::int16_t v) noexcept
{
    return v == noValue ? std::numeric_limits<float>::quiet_NaN() : (float) v / 100.0f;
}

LoudnessHistory::Stored LoudnessHistory::store (const Point& p) noexcept
{
    std::array<std::uint16_t, numSeries> v {};

    for (size_t i = 0; i < (size_t) numSeries; ++i)
        v[i] = (std::uint16_t) (p.isMeasured() ? pack (p.values[i]) : noValue);

    // Word a holds series 0 to 3. Word b holds series 4 and 5 in bits 0 to 31 and the flags in
    // bits 32 to 39.
    return { (std::uint64_t) v[0] | ((std::uint64_t) v[1] << 16) | ((std::uint64_t) v[2] << 32) | ((std::uint64_t) v[3] << 48),
             (std::uint64_t) v[4] | ((std::uint64_t) v[5] << 16) | ((std::uint64_t) p.flags << 32) };
}

LoudnessHistory::Point LoudnessHistory::load (const Stored& s) noexcept
{
    Point p;
    const std::uint64_t words[] { s.a, s.a >> 16, s.a >> 32, s.a >> 48, s.b, s.b >> 16 };

    for (size_t i = 0; i < (size_t) numSeries; ++i)
        p.values[i] = unpack ((std::int16_t) (std::uint16_t) (words[i] & 0xffff));

    p.flags = (std::uint8_t) ((s.b >> 32) & 0xff);
    return p;
}

void LoudnessHistory::put (std::uint64_t* words, std::int64_t slot, const Stored& s) noexcept
{
    // Relaxed stores are enough here: the release store of written in append() orders them for
    // readers.
    std::atomic_ref<std::uint64_t> (words[2 * slot]).store (s.a, std::memory_order_relaxed);
    std::atomic_ref<std::uint64_t> (words[2 * slot + 1]).store (s.b, std::memory_order_relaxed);
}

LoudnessHistory::Stored LoudnessHistory::get (const std::uint64_t* words, std::int64_t slot) noexcept
{
    // atomic_ref needs a non-const object; only loads are made through it.
    auto* w = const_cast<std::uint64_t*> (words);
    return { std::atomic_ref<std::uint64_t> (w[2 * slot]).load (std::memory_order_relaxed),
             std::atomic_ref<std::uint64_t> (w[2 * slot + 1]).load (std::memory_order_relaxed) };
}

void LoudnessHistory::merge (Point& a, const Point& b) noexcept
{
    for (size_t i = 0; i < (size_t) numSeries; ++i)
        if (std::isnan (a.values[i]) || b.values[i] > a.values[i])
            a.values[i] = b.values[i];

    a.flags |= b.flags;
}

void LoudnessHistory::append (const Point& point) noexcept
{
    const auto i = written.load (std::memory_order_relaxed);
    const auto stored = store (point);
    // What readers get back: the values as stored, so a level and its
    // points agree to the last digit.
    const auto kept = load (stored);
    // Because capacity is a power of two, the mask gives the index modulo capacity.
    put (points.get(), i & (capacity - 1), stored);

    for (int k = firstLevel; k <= lastLevel; ++k)
    {
        const auto span = std::int64_t { 1 } << k;
        const auto offset = i & (span - 1);
        auto& entry = pending[(size_t) k];

        // For example, with k = 4 and i = 31: offset 15 completes the merge and stores it as entry
        // 31 >> 4 = 1.
        if (offset == 0)
            entry = kept;
        else
            merge (entry, kept);

        if (offset == span - 1)
            put (levels[(size_t) k].get(), (i >> k) & (entriesAt (k) - 1), store (entry));
    }

    // Release publishes the point and any finished level entries before readers can see the new
    // size.
    written.store (i + 1, std::memory_order_release);
}

std::int64_t LoudnessHistory::firstHeld() const noexcept
{
    // For example, with size() = capacity + 500, firstHeld() is 1500. It stays 0 until size()
    // passes capacity - readMargin.
    return std::max<std::int64_t> (0, size() - capacity + readMargin);
}

bool LoudnessHistory::read (std::int64_t index, Point& out) const noexcept
{
    if (index < firstHeld() || index >= size())
        return false;

    const auto copy = get (points.get(), index & (capacity - 1));

    // The writer may have come round to it meanwhile.
    if (index < firstHeld())
        return false;

    out = load (copy);
    return true;
}

bool LoudnessHistory::readLevel (int level, std::int64_t entry, Point& out) const noexcept
{
    if (level < firstLevel || level > lastLevel || entry < 0)
        return false;

    const auto first = entry << level;
    const auto end = first + (std::int64_t { 1 } << level);

    // An end past size() means append() has not yet stored that entry.
    if (first < firstHeld() || end > size())
        return false;

    const auto copy = get (levels[(size_t) level].get(), entry & (entriesAt (level) - 1));

    if (first < firstHeld())
        return false;

    // Stored values are already the entry's largest; the measured flag is
    // set when any point of it was.
    out = load (copy);
    return true;
}

LoudnessHistory::Point LoudnessHistory::summarise (std::int64_t first, std::int64_t last) const noexcept
{
    Point sum;
    sum.values.fill (std::numeric_limits<float>::quiet_NaN());
    // If the clamped range is empty, the result has all values NaN and no flags.
    first = std::max (first, firstHeld());
    last = std::min (last, size());

    for (auto i = first; i < last;)
    {
        bool merged = false;

        // For example, first = 16 and last = 48 take level 4 entry 1 (points 16 to 31), then level
        // 4 entry 2 (points 32 to 47).
        for (int k = lastLevel; k >= firstLevel && ! merged; --k)
        {
            const auto span = std::int64_t { 1 } << k;
            Point entry;

            if ((i & (span - 1)) == 0 && i + span <= last && readLevel (k, i >> k, entry))
            {
                merge (sum, entry);
                i += span;
                merged = true;
            }
        }

        if (! merged)
        {
            Point p;

            if (read (i, p))
                merge (sum, p);

            // A dropped point is skipped, but i still advances, so the loop always ends.
            ++i;
        }
    }

    return sum;
}

std::size_t LoudnessHistory::bytesFor (std::int64_t n) noexcept
{
    // For example, n = 1000 costs 1000 × 16 bytes for the points plus (62 + 31 + 15 + 7 + 3 + 1) ×
    // 16 bytes for the levels: 17904 bytes in all.
    auto bytes = (std::size_t) std::min (n, capacity) * sizeof (Stored);

    for (int k = firstLevel; k <= lastLevel; ++k)
        bytes += (std::size_t) std::min (n >> k, entriesAt (k)) * sizeof (Stored);

    return bytes;
}

} // namespace orvale
