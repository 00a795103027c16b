#include "modules/ModuleView.h"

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

void ModuleView::setPollRateHz (int hz)
{
    pollRateHz = hz;
    schedulePolling();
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

    if (! isTimerRunning() || getTimerInterval() != 1000 / pollRateHz)
        startTimerHz (pollRateHz);
}

} // namespace orvale
