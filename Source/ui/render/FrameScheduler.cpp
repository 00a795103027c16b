/*
 * Produces frame ticks from a display link or, failing that, a timer. Both sources only call
 * triggerAsyncUpdate, so ticks reach tickCallback on the message thread and are merged while one
 * is pending. The running flag gates every stage, so ticks already queued when stop runs are
 * dropped.
 */
#include "ui/render/FrameScheduler.h"

namespace orvale::render
{

FrameScheduler::~FrameScheduler()
{
    stop();
    // This cancel still runs when stop returned early because the scheduler was not running.
    cancelPendingUpdate();
    tickCallback = nullptr;
}

void FrameScheduler::setTargetHz (int hz)
{
    targetHz = juce::jlimit (15, 240, hz);

    // The timer is restarted only while it is the tick source. A display link keeps its own rate.
    if (running.load() && ! usingDisplayLink)
        startTimerHz (targetHz);
}

bool FrameScheduler::startDisplayLink()
{
    if (displayLink != nullptr)
        return true;

    DisplayLink::Handle link = nullptr;

    if (DisplayLink::createWithActiveDisplays (&link) != 0 || link == nullptr)
        return false;

    // Once a link is created, any later failure releases it, so a failed start never leaves a link
    // held.
    if (DisplayLink::setOutputCallback (link, &FrameScheduler::displayLinkCallback, this) != 0 || DisplayLink::start (link) != 0)
    {
        DisplayLink::release (link);
        return false;
    }

    displayLink = link;
    return true;
}

void FrameScheduler::stopDisplayLink()
{
    if (displayLink == nullptr)
        return;

    DisplayLink::stop (displayLink);
    DisplayLink::release (displayLink);
    displayLink = nullptr;
}

void FrameScheduler::start()
{
    // exchange makes a second start a no-op. It also returns early when a link is already held.
    if (running.exchange (true) || displayLink != nullptr)
        return;

    usingDisplayLink = startDisplayLink();

    if (! usingDisplayLink)
        startTimerHz (targetHz);
}

void FrameScheduler::stop()
{
    if (! running.exchange (false))
        return;

    stopTimer();
    stopDisplayLink();
    cancelPendingUpdate();
    usingDisplayLink = false;
}

std::int32_t FrameScheduler::displayLinkCallback (void* context)
{
    // This runs on the platform's thread, so it only queues an update and never calls tickCallback
    // directly.
    auto* self = static_cast<FrameScheduler*> (context);

    if (self != nullptr && self->running.load())
        self->triggerAsyncUpdate();

    return 0;
}

void FrameScheduler::timerCallback()
{
    if (running.load())
        triggerAsyncUpdate();
}

void FrameScheduler::handleAsyncUpdate()
{
    // Running is checked again here because stop may have come between the trigger and this
    // update.
    if (running.load() && tickCallback)
        tickCallback();
}

} // namespace orvale::render
