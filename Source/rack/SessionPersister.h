#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace orvale
{

/** Writes the rack's session a moment after the last change, so a splitter
    drag or a burst of clicks is one write, and at once when the window
    closes. Message thread only. */
class SessionPersister
{
public:
    static constexpr int debounceMs = 350;

    /** Writes the session where its owner keeps it. */
    std::function<void()> write;

    /** A change: the write is due debounceMs from now. */
    void queue (juce::int64 nowMs = juce::Time::currentTimeMillis()) noexcept;
    bool isPending() const noexcept { return pending; }
    /** Writes when the debounce has passed; true when it wrote. */
    bool flushIfDue (juce::int64 nowMs = juce::Time::currentTimeMillis());
    /** Writes a pending change now. */
    void flushNow();
    /** Forgets a pending change without writing it. */
    void cancel() noexcept { pending = false; }

private:
    bool pending = false;
    juce::int64 dueMs = 0;
};

} // namespace orvale
