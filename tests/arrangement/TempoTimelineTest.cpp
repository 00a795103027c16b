/*
 * Checks that TempoTimeline records an event only where tempo or metre changes, that a capacity
 * limit keeps the latest positions, and that non-finite observations are ignored. Each case feeds
 * a sequence of observations to noteSnapshot and compares the ppq positions of the resulting
 * events.
 */
#include "arrangement/TempoTimeline.h"

#include <gtest/gtest.h>

#include <limits>

using orvale::TempoTimeline;

namespace
{
// Collects each event's ppq in the order getEvents returns them, so a case compares positions and
// nothing else.
std::vector<double> positions (const TempoTimeline& t)
{
    std::vector<double> p;

    for (const auto& e : t.getEvents())
        p.push_back (e.ppq);

    return p;
}
} // namespace

TEST (TempoTimeline, ChangesAreRecorded)
{
    struct Obs { double ppq, bpm; int num, den; };
    struct Case { const char* name; std::vector<Obs> observations; std::vector<double> expected; };

    // A 0.0005 bpm step records nothing, while a 0.002 bpm step adds an event at 4. In the
    // jump-back case, the same tempo still yields events at 10, 12 and 64, and neither 63.6 nor 70
    // adds one.
    const Case cases[] {
        { "steady", { { 0, 120, 4, 4 }, { 4, 120, 4, 4 }, { 8, 120, 4, 4 } }, { 0 } },
        { "below the threshold", { { 0, 120, 4, 4 }, { 4, 120.0005, 4, 4 } }, { 0 } },
        { "a tempo change", { { 0, 120, 4, 4 }, { 4, 120.002, 4, 4 } }, { 0, 4 } },
        { "a metre change", { { 0, 120, 4, 4 }, { 4, 120, 3, 4 }, { 8, 120, 3, 8 } }, { 0, 4, 8 } },
        { "a jump back", { { 64, 120, 4, 4 }, { 10, 120, 4, 4 }, { 12, 120, 4, 4 }, { 63.6, 120, 4, 4 }, { 70, 120, 4, 4 } }, { 10, 12, 64 } },
    };

    for (const auto& c : cases)
    {
        TempoTimeline t;

        for (const auto& o : c.observations)
            t.noteSnapshot (o.ppq, o.ppq / 2.0, o.bpm, o.num, o.den);

        EXPECT_EQ (positions (t), c.expected) << c.name;
    }
}

TEST (TempoTimeline, CapacityKeepsTheLatestPositions)
{
    // Capacity 2 with three distinct tempos: the event at ppq 1 is dropped even though it arrived
    // first, so the latest positions decide what stays, not the order of arrival.
    TempoTimeline t (2);
    t.noteSnapshot (1, 0, 120, 4, 4);
    t.noteSnapshot (5, 0, 130, 4, 4);
    t.noteSnapshot (3, 0, 140, 4, 4);
    EXPECT_EQ (positions (t), (std::vector<double> { 3, 5 }));
}

TEST (TempoTimeline, NonFiniteObservationsAreIgnored)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    TempoTimeline t;
    t.noteSnapshot (nan, 0, 120, 4, 4);
    t.noteSnapshot (0, 0, nan, 4, 4);
    EXPECT_TRUE (t.getEvents().empty());
    t.noteSnapshot (0, 0, 120, 4, 4);
    // Once an event exists, a NaN bpm at ppq 4 and an infinite ppq both add nothing after it.
    t.noteSnapshot (4, 0, nan, 4, 4);
    t.noteSnapshot (std::numeric_limits<double>::infinity(), 0, 130, 4, 4);
    EXPECT_EQ (positions (t), (std::vector<double> { 0 }));
}
