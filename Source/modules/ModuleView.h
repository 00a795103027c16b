#pragma once

#include "ui/FrameTimer.h"
#include "ui/HoverReadout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace orvale
{

/** What every module view shares with the rack: whether it runs (a view the
    rack does not show polls nothing), whether it fills the expanded view,
    and its hover readout, which the rack shows as its bubble. A view polls
    its source from timerCallback(): at a fixed rate while active, or, with a
    rate of 0, only while it starts the timer itself (an animation).
    Message thread only. */
class ModuleView : public juce::Component, protected FrameTimer
{
public:
    ~ModuleView() override;

    void setActive (bool shouldBeActive);
    bool isActive() const noexcept { return active; }
    void setExpandedMode (bool shouldExpand);
    bool isExpanded() const noexcept { return expanded; }

    /** How often a view whose content rests still polls: as often as the
        editor looks for new readouts while it rests, so that both share the
        clock's wake-ups. */
    static constexpr int idleRateHz = 10;

    /** The readout under the pointer; the rack listens to it. */
    HoverReadout hover;

protected:
    ModuleView (int pollRateHz, bool startsActive);

    /** A new poll rate, taking effect at once on an active view. */
    void setPollRateHz (int hz);
    int getPollRateHz() const noexcept { return pollRateHz; }

    /** Tells the view whether its last poll changed what it shows. After a
        second without a change it polls at `idleRateHz` only (silence, a
        stopped transport cost next to nothing); the first change brings
        the full rate back. */
    void noteContentChanged (bool changed);
    bool isPollingIdle() const noexcept { return idle; }

    /** One of a row of buttons that choose a mode: styled as a toggle, in
        the row's radio group, calling `choose` when clicked unless the view
        is setting the buttons itself (`updating`). Added hidden; the view
        lays it out. */
    void addModeButton (juce::TextButton& button, int radioGroup, const bool& updating, std::function<void()> choose);

    virtual void activeChanged() {}
    /** By default the view lays itself out again. */
    virtual void expandedChanged();

private:
    void schedulePolling();

    int pollRateHz = 0;
    bool active = false, expanded = false;
    bool idle = false;
    int unchangedPolls = 0;
};

} // namespace orvale
