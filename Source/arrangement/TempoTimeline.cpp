/*
 * Keeps the host's tempo and time-signature points sorted by ppq, storing a snapshot only when it
 * differs from the furthest-positioned stored event, and dropping the lowest positions beyond
 * capacity; the mutex lets one thread note snapshots while another copies the list.
 */
#include "arrangement/TempoTimeline.h"

#include <algorithm>
#include <cmath>

namespace orvale
{

void TempoTimeline::noteSnapshot (double ppq, double seconds, double bpm, int numerator, int denominator)
{
    // A host's NaN would leave the order undefined and every later
    // comparison false.
    if (! std::isfinite (ppq) || ! std::isfinite (bpm))
        return;

    const std::lock_guard<std::mutex> guard (mutex);
    const TempoEvent observation { ppq, seconds, bpm, numerator, denominator };

    if (events.empty())
    {
        if (capacity > 0)
            events.push_back (observation);

        return;
    }

    const auto& last = events.back();
    // last is the event furthest along, not the latest noted: at ppq 64, a snapshot at 63.4 counts
    // as a jump back, one at 63.6 does not.
    const bool changed = std::abs (bpm - last.bpm) > 0.001 || numerator != last.numerator || denominator != last.denominator || ppq < last.ppq - 0.5;

    if (! changed)
        return;

    events.push_back (observation);
    std::stable_sort (events.begin(), events.end(), [] (const TempoEvent& a, const TempoEvent& b) { return a.ppq < b.ppq; });

    if (events.size() > capacity)
        events.erase (events.begin(), events.begin() + (std::ptrdiff_t) (events.size() - capacity));
}

std::vector<TempoEvent> TempoTimeline::getEvents() const
{
    const std::lock_guard<std::mutex> guard (mutex);
    return events;
}

} // namespace orvale
