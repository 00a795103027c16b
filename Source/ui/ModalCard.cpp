/*
 * Implements dismissal and presentation. Escape is always consumed while the card has focus, and a
 * press on the scrim outside the card dismisses it when canDismiss allows.
 */
#include "ui/ModalCard.h"

#include "ui/ThemeManager.h"

namespace orvale
{

ModalCard::ModalCard()
{
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
}

bool ModalCard::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey)
        return false;

    // Escape never reaches the window behind a card, even one that stays.
    if (canDismiss())
        dismiss();

    return true;
}

void ModalCard::mouseDown (const juce::MouseEvent& e)
{
    if (canDismiss() && ! getCardBounds().contains (e.getEventRelativeTo (this).getPosition()))
        dismiss();
}

void ModalCard::present (juce::Component* focus)
{
    setVisible (true);
    toFront (false);

    auto* target = focus != nullptr ? focus : this;

    // A card presented while its window is not showing becomes visible without taking focus.
    if (target->isShowing())
        target->grabKeyboardFocus();
}

void ModalCard::paintScrim (juce::Graphics& g) const
{
    g.fillAll (tokens().scrim);
}

} // namespace orvale
