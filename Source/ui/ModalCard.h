#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvale
{

/** A card over the whole window: the window behind dims under the theme's
    scrim, Escape or a press outside the card dismisses it, and it takes the
    keyboard while shown. Message thread only. */
class ModalCard : public juce::Component
{
public:
    /** The card's area in this component. */
    juce::Rectangle<int> getCardBounds() const { return cardArea (getWidth(), getHeight()); }

    bool keyPressed (const juce::KeyPress& key) override;
    void mouseDown (const juce::MouseEvent& e) override;

protected:
    ModalCard();

    virtual juce::Rectangle<int> cardArea (int width, int height) const = 0;
    /** Escape, or a press outside the card, while dismissing is allowed. */
    virtual void dismiss() = 0;
    /** False while the card must stay (a send in progress). */
    virtual bool canDismiss() const { return true; }

    /** Shows the card over its siblings and gives the keyboard to it, or to
        one of its controls. */
    void present (juce::Component* focus = nullptr);
    void paintScrim (juce::Graphics& g) const;
};

} // namespace orvale
