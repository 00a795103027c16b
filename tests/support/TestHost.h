#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

namespace vantor::test
{

/** A play head whose answer a test sets block by block. */
struct FakePlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return position; }

    /** A playing or stopped host at a time in seconds, 120 BPM. */
    void set (double seconds, bool isPlaying);

    juce::Optional<PositionInfo> position;
};

/** Delivers every message already waiting on the message queue. */
void dispatchPendingMessages();

/** Delivers messages and waits (up to timeoutMs) until condition holds;
    returns whether it does. */
bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 10000);

/** Runs the message loop (timers and posted calls) for about ms milliseconds. */
inline void runMessagesFor (int ms)
{
    waitUntil ([] { return false; }, ms);
}

} // namespace vantor::test
