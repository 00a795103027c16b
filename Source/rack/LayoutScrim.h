#pragma once

#include "rack/ModuleRack.h"

namespace orvale
{

/** Dims the rack behind the layout dialog; a press anywhere on it dismisses
    the dialog. */
class ModuleRack::LayoutScrim : public juce::Component
{
public:
    LayoutScrim()
    {
        setAlwaysOnTop (true);
        setWantsKeyboardFocus (false);
    }

    std::function<void()> onDismiss;

    void paint (juce::Graphics& g) override { g.fillAll (tokens().scrim); }

    void mouseDown (const juce::MouseEvent&) override
    {
        if (onDismiss)
            onDismiss();
    }
};

} // namespace orvale
