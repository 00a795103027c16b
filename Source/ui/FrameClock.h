#pragma once

#include <juce_events/juce_events.h>

#include <cstdint>
#include <vector>

namespace orvale
{

class FrameTimer;

/** The one clock behind every FrameTimer: a juce::Timer at the shortest
    period of the running FrameTimers that calls each one due. Ticks count
    1/60 s from the clock's start, so timers of equal or multiple periods
    fire together. Message thread only. */
class FrameClock : private juce::Timer
{
public:
    FrameClock();
    ~FrameClock() override;

    void add (FrameTimer& timer);
    void remove (FrameTimer& timer);

    /** The tick a moment (juce::Time::getMillisecondCounterHiRes) falls in. */
    std::int64_t tickAt (double ms) const noexcept;

private:
    void timerCallback() override;
    void schedule();

    const double startMs;
    std::vector<FrameTimer*> timers;
    bool calling = false;

    JUCE_DECLARE_NON_COPYABLE (FrameClock)
};

} // namespace orvale
