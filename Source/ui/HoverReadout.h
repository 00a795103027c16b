#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace orvale
{

/** A view's hover readout and how its owner hears of it: the text, where
    the pointer is, and whether it shows. Message thread only. */
class HoverReadout
{
public:
    struct Info
    {
        juce::String text;
        juce::Point<float> position;
        bool visible = false;
    };

    /** Stores the readout, tells the owner and repaints the view. */
    void show (juce::Component& view, juce::Point<float> position, const juce::String& text)
    {
        current = { text, position, true };

        if (onChange)
            onChange (current);

        view.repaint();
    }

    /** Hides a shown readout (telling the owner) and repaints the view. */
    void clear (juce::Component& view)
    {
        if (! current.visible)
            return;

        current = {};

        if (onChange)
            onChange (current);

        view.repaint();
    }

    bool isActive() const noexcept { return current.visible; }
    const juce::String& getText() const noexcept { return current.text; }
    juce::Point<float> getPosition() const noexcept { return current.position; }

    std::function<void (const Info&)> onChange;

private:
    Info current;
};

} // namespace orvale
