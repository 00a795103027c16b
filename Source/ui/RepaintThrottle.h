#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvale
{

/** The views' repaint rule: repaint a component that is showing and has an
    area at most once per 0.9 of a frame at the given rate, whoever asks.
    Message thread only. */
class RepaintThrottle
{
public:
    explicit RepaintThrottle (double framesPerSecond = 60.0) noexcept { setFrameRate (framesPerSecond); }

    void setFrameRate (double framesPerSecond) noexcept
    {
        frameIntervalMs = 1000.0 / std::max (1.0, framesPerSecond);
        lastRepaintMs = -1.0;
    }

    /** Lets the next request repaint at once. */
    void forceNext() noexcept { lastRepaintMs = -1.0; }

    void request (juce::Component& component)
    {
        if (component.getWidth() <= 0 || component.getHeight() <= 0 || ! component.isShowing())
            return;

        const double now = juce::Time::getMillisecondCounterHiRes();

        if (lastRepaintMs < 0.0 || now - lastRepaintMs >= 0.9 * frameIntervalMs)
        {
            lastRepaintMs = now;
            component.repaint();
        }
    }

private:
    double frameIntervalMs = 1000.0 / 60.0;
    double lastRepaintMs = -1.0;
};

} // namespace orvale
