/*
 * Starting records the interval and its period in whole ticks, then registers the timer with the
 * shared clock; stopping unregisters it only while running.
 */
#include "ui/FrameTimer.h"

#include "ui/FrameClock.h"

#include <algorithm>
#include <cmath>

namespace orvale
{

FrameTimer::FrameTimer() = default;

FrameTimer::~FrameTimer()
{
    stopTimer();
}

int FrameTimer::ticksFor (int intervalMs) noexcept
{
    // For example, 33 ms gives 33 × 60 / 1000 = 1.98, so 2 ticks; 5 ms rounds to 0 and is raised
    // to 1.
    return std::max (1, (int) std::lround ((double) intervalMs * ticksPerSecond / 1000.0));
}

void FrameTimer::startTimer (int newIntervalMs) noexcept
{
    intervalMs = std::max (1, newIntervalMs);
    periodTicks = ticksFor (intervalMs);
    running = true;
    clock->add (*this);
}

void FrameTimer::startTimerHz (int timesPerSecond) noexcept
{
    if (timesPerSecond > 0)
        startTimer (1000 / timesPerSecond);
    else
        stopTimer();
}

void FrameTimer::stopTimer() noexcept
{
    if (! running)
        return;

    running = false;
    clock->remove (*this);
}

} // namespace orvale
