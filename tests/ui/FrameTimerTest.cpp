#include "ui/FrameTimer.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using orvale::FrameTimer;

namespace
{
/** Every callback of every probe, in order, with the moment it came. */
struct Call
{
    int probe;
    double ms;
};

struct Probe : FrameTimer
{
    Probe (int idIn, std::vector<Call>& callsIn) : id (idIn), calls (callsIn) {}

    void timerCallback() override
    {
        calls.push_back ({ id, juce::Time::getMillisecondCounterHiRes() });

        if (onCall)
            onCall();
    }

    int id;
    std::vector<Call>& calls;
    std::function<void()> onCall;
};

void runFor (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** How many calls of one probe came without a call of another within a
    millisecond (the same clock callback). */
int callsAlone (const std::vector<Call>& calls, int probe, int other)
{
    int alone = 0;

    for (const auto& c : calls)
        if (c.probe == probe
            && std::none_of (calls.begin(), calls.end(), [&] (const Call& o) { return o.probe == other && std::abs (o.ms - c.ms) < 1.0; }))
            ++alone;

    return alone;
}

int countOf (const std::vector<Call>& calls, int probe)
{
    return (int) std::count_if (calls.begin(), calls.end(), [probe] (const Call& c) { return c.probe == probe; });
}
} // namespace

TEST (FrameTimer, IntervalsRoundToWholeTicksOfTheSixtyHertzClock)
{
    struct Case
    {
        int ms, ticks;
    };

    for (const auto& c : { Case { 1, 1 }, Case { 16, 1 }, Case { 20, 1 }, Case { 33, 2 }, Case { 66, 4 }, Case { 100, 6 }, Case { 125, 8 },
                           Case { 1000, 60 } })
        EXPECT_EQ (FrameTimer::ticksFor (c.ms), c.ticks) << c.ms << " ms";
}

TEST (FrameTimer, RunningStateAndIntervalReadAsAJuceTimersDo)
{
    std::vector<Call> calls;
    Probe probe (0, calls);
    EXPECT_FALSE (probe.isTimerRunning());
    EXPECT_EQ (probe.getTimerInterval(), 0);

    probe.startTimerHz (30);
    EXPECT_TRUE (probe.isTimerRunning());
    EXPECT_EQ (probe.getTimerInterval(), 1000 / 30);

    probe.startTimer (0);
    EXPECT_EQ (probe.getTimerInterval(), 1);

    probe.startTimerHz (0);
    EXPECT_FALSE (probe.isTimerRunning());
    EXPECT_EQ (probe.getTimerInterval(), 0);
}

TEST (FrameTimer, TimersStartedApartFireInTheSameCallbackAtTheirRates)
{
    std::vector<Call> calls;
    Probe fast (0, calls), alsoFast (1, calls), slow (2, calls);
    fast.startTimerHz (30);
    runFor (45);
    alsoFast.startTimerHz (30);
    runFor (20);
    slow.startTimerHz (10);
    calls.clear();
    runFor (1200);

    const int fastCalls = countOf (calls, 0);
    // At most 30 a second, and the message thread of a loaded test run may
    // miss some ticks, never add any.
    EXPECT_GE (fastCalls, 12);
    EXPECT_LE (fastCalls, 37);
    EXPECT_LE (countOf (calls, 2), 13);
    EXPECT_GE (countOf (calls, 2), 4);

    // Whoever fires, the others due on that tick fire right after it: the
    // same callback, not one of their own.
    EXPECT_EQ (callsAlone (calls, 2, 0), 0) << "a 10 Hz call came without the 30 Hz one due with it";
    EXPECT_EQ (callsAlone (calls, 1, 0), 0) << "a 30 Hz timer started 45 ms later fires on its own";
}

TEST (FrameTimer, ACallbackMayStopOrDeleteAnyTimer)
{
    std::vector<Call> calls;
    Probe killer (0, calls), stopped (2, calls);
    auto victim = std::make_unique<Probe> (1, calls);

    killer.onCall = [&]
    {
        victim.reset();
        stopped.stopTimer();
        killer.stopTimer();
    };

    // Started first, so on the tick all three share it is called first: the
    // two after it are stopped (one deleted) before their turn and must not
    // be called (a call into the deleted one is what the sanitizer sees).
    killer.startTimerHz (30);
    victim->startTimerHz (30);
    stopped.startTimerHz (30);
    runFor (300);

    EXPECT_EQ (countOf (calls, 0), 1);
    EXPECT_EQ (countOf (calls, 1), 0);
    EXPECT_EQ (countOf (calls, 2), 0);
    EXPECT_FALSE (stopped.isTimerRunning());
}

TEST (FrameTimer, ATimerRestartedInItsCallbackKeepsFiringAtItsNewRate)
{
    std::vector<Call> calls;
    Probe probe (0, calls);
    probe.onCall = [&]
    {
        if (countOf (calls, 0) == 1)
            probe.startTimerHz (10);
    };

    probe.startTimerHz (60);
    runFor (1000);

    EXPECT_GE (countOf (calls, 0), 4);
    EXPECT_LE (countOf (calls, 0), 12);
    EXPECT_EQ (probe.getTimerInterval(), 100);
}
