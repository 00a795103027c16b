#include "TestHost.h"

#include <juce_events/juce_events.h>

namespace juce
{
// Defined by JUCE on Linux; runs one pending message (callAsync, timers).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace vantor::test
{

void FakePlayHead::set (double seconds, bool isPlaying)
{
    PositionInfo info;
    info.setTimeInSeconds (seconds);
    info.setIsPlaying (isPlaying);
    info.setBpm (120.0);
    position = info;
}

void dispatchPendingMessages()
{
    // Bounded, in case something keeps posting.
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

bool waitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        dispatchPendingMessages();
        juce::Thread::sleep (2);
    }

    return true;
}

} // namespace vantor::test
