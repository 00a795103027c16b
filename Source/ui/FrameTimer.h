#pragma once

#include <juce_events/juce_events.h>

#include <cstdint>

namespace orvale
{

class FrameClock;

/** A timer for the editor's views, with juce::Timer's interface, whose
    callbacks all come from one shared clock of 60 ticks a second. A
    timer's interval is rounded to whole ticks and it fires on the ticks
    that are multiples of that count, so every view polling at 30 Hz polls
    in the same message callback and their repaints reach the window in one
    paint: a dozen timers at their own phases woke the message thread and
    painted the window up to 60 times a second each. The clock runs at the
    shortest period of the timers running, so resting views cost one
    wake-up per rest interval. Message thread only. */
class FrameTimer
{
public:
    virtual ~FrameTimer();

    virtual void timerCallback() = 0;

    void startTimer (int intervalMs) noexcept;
    void startTimerHz (int timesPerSecond) noexcept;
    void stopTimer() noexcept;

    bool isTimerRunning() const noexcept { return running; }
    /** The interval asked for, in milliseconds (not rounded to ticks). */
    int getTimerInterval() const noexcept { return running ? intervalMs : 0; }

    static constexpr double ticksPerSecond = 60.0;
    /** Whole ticks between callbacks for an interval; at least one. */
    static int ticksFor (int intervalMs) noexcept;

protected:
    FrameTimer();

private:
    friend class FrameClock;

    juce::SharedResourcePointer<FrameClock> clock;
    bool running = false;
    int intervalMs = 0, periodTicks = 1;
    std::int64_t nextTick = 0;

    JUCE_DECLARE_NON_COPYABLE (FrameTimer)
};

} // namespace orvale
