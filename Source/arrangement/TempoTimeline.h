#pragma once

#include <juce_core/juce_core.h>

#include <mutex>
#include <vector>

namespace orvale
{

struct TempoEvent
{
    double ppq = 0.0;
    double seconds = 0.0;
    double bpm = 120.0;
    int numerator = 4;
    int denominator = 4;
};

/** Where the host's tempo or time signature changed, and where its
    transport jumped back, ordered by musical position; the editor feeds it
    from its timer. */
class TempoTimeline
{
public:
    explicit TempoTimeline (unsigned maxEvents = 1024) : capacity (maxEvents) {}

    void noteSnapshot (double ppq, double seconds, double bpm, int numerator, int denominator);
    std::vector<TempoEvent> getEvents() const;

private:
    const unsigned capacity;
    mutable std::mutex mutex;
    std::vector<TempoEvent> events;
};

} // namespace orvale
