#pragma once

#include "ui/render/DisplayLink.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace orvale::render
{

/** Frame ticks for the render host: from the display link where the
    platform has one, otherwise from a timer. Ticks arrive on the message
    thread through an asynchronous update, so a slow message thread never
    queues more than one. */
class FrameScheduler : private juce::Timer, private juce::AsyncUpdater
{
public:
    ~FrameScheduler() override;

    void setTickCallback (std::function<void()> callback) { tickCallback = std::move (callback); }
    void setTargetHz (int hz);
    int getTargetHz() const noexcept { return targetHz; }
    void start();
    void stop();
    bool startDisplayLink();
    void stopDisplayLink();
    bool isRunning() const noexcept { return running.load(); }
    bool isUsingDisplayLink() const noexcept { return usingDisplayLink; }

    /** Called by the display link once per refresh. */
    static std::int32_t displayLinkCallback (void* context);

    void timerCallback() override;
    void handleAsyncUpdate() override;

private:
    std::atomic<bool> running { false };
    bool usingDisplayLink = false;
    int targetHz = 60;
    std::function<void()> tickCallback;
    DisplayLink::Handle displayLink = nullptr;
};

} // namespace orvale::render
