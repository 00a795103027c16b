/*
 * Keeps a module view's poll timer in step with its state. setActive, setPollRateHz and
 * noteContentChanged each change the active flag, the rate or the idle flag, then call
 * schedulePolling. schedulePolling then stops the timer, leaves it as it is, or starts it at the
 * full or the idle rate. A rate of 0 leaves the timer wholly to the subclass.
 */
#include "modules/ModuleView.h"

#include "ui/IconButton.h"

namespace orvale
{

ModuleView::ModuleView (int rateHz, bool startsActive) : pollRateHz (rateHz), active (startsActive)
{
    schedulePolling();
}

ModuleView::~ModuleView()
{
    stopTimer();
}

void ModuleView::setActive (bool shouldBeActive)
{
    if (shouldBeActive == active)
        return;

    active = shouldBeActive;
    // A view that becomes active or inactive starts over at the full rate, counting unchanged
    // polls from zero.
    idle = false;
    unchangedPolls = 0;
    schedulePolling();
    activeChanged();
}

void ModuleView::setExpandedMode (bool shouldExpand)
{
    if (shouldExpand == expanded)
        return;

    expanded = shouldExpand;
    expandedChanged();
}

void ModuleView::expandedChanged()
{
    resized();
    repaint();
}

void ModuleView::addModeButton (juce::TextButton& button, int radioGroup, const bool& updating, std::function<void()> choose)
{
    AppButtonStyle::apply (button, true);
    button.setClickingTogglesState (true);
    button.setRadioGroupId (radioGroup);
    // The flag is captured by reference, so it must outlive the button. It is read at click time,
    // so the view can set toggle states itself without calling choose.
    button.onClick = [&updating, choose = std::move (choose)]
    {
        if (! updating)
            choose();
    };
    addChildComponent (button);
}

void ModuleView::setPollRateHz (int hz)
{
    pollRateHz = hz;
    schedulePolling();
}

void ModuleView::noteContentChanged (bool changed)
{
    // At or below the idle rate there is nothing slower to drop to, so no count is kept; a rate of
    // 0 also ends here.
    if (pollRateHz <= idleRateHz)
        return;

    if (changed)
    {
        unchangedPolls = 0;

        if (idle)
        {
            idle = false;
            schedulePolling();
        }

        return;
    }

    // Counting up to pollRateHz unchanged polls makes one second: at 30 Hz, the 30th unchanged
    // poll switches to 10 Hz.
    if (! idle && ++unchangedPolls >= pollRateHz)
    {
        idle = true;
        schedulePolling();
    }
}

void ModuleView::schedulePolling()
{
    // A view that runs its own timer decides when it stops: an animation
    // left half done would stay so when the view is shown again.
    if (pollRateHz <= 0)
        return;

    if (! active)
    {
        stopTimer();
        return;
    }

    // The min keeps the idle rate from being faster than a full rate that was lowered after the
    // view went idle.
    const int hz = idle ? std::min (idleRateHz, pollRateHz) : pollRateHz;

    // The interval is compared with the same integer division (30 Hz gives 33 ms), so a repeated
    // call at an unchanged rate leaves a running timer alone.
    if (! isTimerRunning() || getTimerInterval() != 1000 / hz)
        startTimerHz (hz);
}

} // namespace orvale
