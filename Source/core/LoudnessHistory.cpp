#include "core/LoudnessHistory.h"

#include <algorithm>
#include <cmath>

namespace orvale
{
namespace
{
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
    : points (new Stored[(size_t) capacity])
{
    for (int k = firstLevel; k <= lastLevel; ++k)
        levels[(size_t) k].reset (new Stored[(size_t) entriesAt (k)]);
}

std::int16_t LoudnessHistory::pack (float db) noexcept
{
    if (! std::isfinite (db) || db <= -119.95f)
        return noValue;

    return (std::int16_t) std::lround (std::clamp (db, -300.0f, 300.0f) * 100.0f);
}

float LoudnessHistory::unpack (std::int16_t v) noexcept
{
    return v == noValue ? std::numeric_limits<float>::quiet_NaN() : (float) v / 100.0f;
}

LoudnessHistory::Stored LoudnessHistory::store (const Point& p) noexcept
{
    Stored s {};

    for (size_t i = 0; i < (size_t) numSeries; ++i)
        s.values[i] = p.isMeasured() ? pack (p.values[i]) : noValue;

    s.flags = p.flags;
    return s;
}

LoudnessHistory::Point LoudnessHistory::load (const Stored& s) noexcept
{
    Point p;

    for (size_t i = 0; i < (size_t) numSeries; ++i)
        p.values[i] = unpack (s.values[i]);

    p.flags = s.flags;
    return p;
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
    points[(size_t) (i & (capacity - 1))] = stored;

    for (int k = firstLevel; k <= lastLevel; ++k)
    {
        const auto span = std::int64_t { 1 } << k;
        const auto offset = i & (span - 1);
        auto& entry = pending[(size_t) k];

        if (offset == 0)
            entry = kept;
        else
            merge (entry, kept);

        if (offset == span - 1)
            levels[(size_t) k][(size_t) ((i >> k) & (entriesAt (k) - 1))] = store (entry);
    }

    written.store (i + 1, std::memory_order_release);
}

std::int64_t LoudnessHistory::firstHeld() const noexcept
{
    return std::max<std::int64_t> (0, size() - capacity + readMargin);
}

bool LoudnessHistory::read (std::int64_t index, Point& out) const noexcept
{
    if (index < firstHeld() || index >= size())
        return false;

    const auto copy = points[(size_t) (index & (capacity - 1))];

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

    if (first < firstHeld() || end > size())
        return false;

    const auto copy = levels[(size_t) level][(size_t) (entry & (entriesAt (level) - 1))];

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
    first = std::max (first, firstHeld());
    last = std::min (last, size());

    for (auto i = first; i < last;)
    {
        bool merged = false;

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

            ++i;
        }
    }

    return sum;
}

std::size_t LoudnessHistory::bytesFor (std::int64_t n) noexcept
{
    auto bytes = (std::size_t) std::min (n, capacity) * sizeof (Stored);

    for (int k = firstLevel; k <= lastLevel; ++k)
        bytes += (std::size_t) std::min (n >> k, entriesAt (k)) * sizeof (Stored);

    return bytes;
}

} // namespace orvale
