/*
 * Debounces session writes: queue marks a change and sets a deadline, and a flush calls write once
 * that deadline has passed.
 */
#include "rack/SessionPersister.h"

namespace orvale
{

void SessionPersister::queue (juce::int64 nowMs) noexcept
{
    pending = true;
    // Each call moves the deadline out again, so a run of changes closer together than debounceMs
    // gives one write, debounceMs after the last of them.
    dueMs = nowMs + debounceMs;
}

bool SessionPersister::flushIfDue (juce::int64 nowMs)
{
    if (! pending || nowMs < dueMs)
        return false;

    flushNow();
    return true;
}

void SessionPersister::flushNow()
{
    if (! pending)
        return;

    // Cleared before write runs, so a queue made from inside write stays pending for the next
    // flush.
    pending = false;

    if (write)
        write();
}

} // namespace orvale
