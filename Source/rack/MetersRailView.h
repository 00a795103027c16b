#pragma once

#include "core/MeteringSnapshot.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace orvale
{

/** The meters panel folded to its rail: the integrated, short-term and
    momentary loudness and the true-peak maximum as small numbers one above
    the other, so hiding the panel never hides the loudness. A click asks
    for the whole panel back. Repainted only when a shown figure changes.
    Message thread only. */
class MetersRailView : public juce::Component, public juce::TooltipClient
{
public:
    MetersRailView();

    static constexpr int numFigures = 4;

    /** Takes the readouts; the figures change at most ten times a second
        (the caller's rate). */
    void setReadouts (const MeteringSnapshot& snapshot);
    void showReset();

    /** The figures as drawn, top to bottom. */
    const std::array<juce::String, numFigures>& getShownText() const noexcept { return shown; }
    static const char* captionFor (int index) noexcept;

    std::function<void()> onExpandRequested;

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& e) override;
    juce::String getTooltip() override;

private:
    std::array<juce::String, numFigures> shown;
    double shownMs = -1.0e9;
};

} // namespace orvale
