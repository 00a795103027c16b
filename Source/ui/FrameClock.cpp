#include "ui/FrameClock.h"

#include "ui/FrameTimer.h"

#include <algorithm>
#include <cmath>

namespace orvale
{

namespace
{
constexpr double tickMs = 1000.0 / FrameTimer::ticksPerSecond;
}

FrameClock::FrameClock() : startMs (juce::Time::getMillisecondCounterHiRes()) {}

FrameClock::~FrameClock()
{
    stopTimer();
}

std::int64_t FrameClock::tickAt (double ms) const noexcept
{
    return (std::int64_t) std::floor ((ms - startMs) / tickMs);
}

void FrameClock::add (FrameTimer& timer)
{
    const auto now = tickAt (juce::Time::getMillisecondCounterHiRes());
    timer.nextTick = (now / timer.periodTicks + 1) * timer.periodTicks;

    if (std::find (timers.begin(), timers.end(), &timer) == timers.end())
        timers.push_back (&timer);

    if (! calling)
        schedule();
}

void FrameClock::remove (FrameTimer& timer)
{
    const auto found = std::find (timers.begin(), timers.end(), &timer);

    if (found == timers.end())
        return;

    // While the timers are being called the list keeps its length: a
    // callback may stop (or delete) any timer, itself or one after it.
    if (calling)
        *found = nullptr;
    else
        timers.erase (found);

    if (! calling)
        schedule();
}

void FrameClock::timerCallback()
{
    // The interval beneath is whole milliseconds and the ticks are not: a
    // callback up to half an interval before a tick serves that tick, so a
    // timer on time is never put off to the callback after.
    const auto tick = tickAt (juce::Time::getMillisecondCounterHiRes() + 0.5 * getTimerInterval());
    calling = true;

    // By index: a callback may start timers, which join at the end (due on
    // a later tick, so not called now).
    for (std::size_t i = 0; i < timers.size(); ++i)
    {
        auto* timer = timers[i];

        if (timer == nullptr || timer->nextTick > tick)
            continue;

        // A late wake-up skips the ticks it missed rather than calling twice.
        timer->nextTick = (tick / timer->periodTicks + 1) * timer->periodTicks;
        timer->timerCallback();
    }

    calling = false;
    timers.erase (std::remove (timers.begin(), timers.end(), nullptr), timers.end());
    schedule();
}

void FrameClock::schedule()
{
    if (timers.empty())
    {
        stopTimer();
        return;
    }

    // The juce::Timer beneath keeps one interval, the shortest period of
    // those running, and is restarted only when that changes: each restart
    // wakes JUCE's timer thread once more, on every frame.
    int shortest = timers.front()->periodTicks;

    for (auto* timer : timers)
        shortest = std::min (shortest, timer->periodTicks);

    const int interval = std::max (1, (int) std::lround ((double) shortest * tickMs));

    if (! isTimerRunning() || getTimerInterval() != interval)
        startTimer (interval);
}

} // namespace orvale
