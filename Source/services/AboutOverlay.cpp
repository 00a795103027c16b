/*
 * A modal card showing product details, three link and close buttons, and two consent switches.
 * The constructor wires the buttons and switches. resized lays the controls out from the card's
 * bottom up. paint fills the space above the switches with text, reading analyticsToggle's
 * position, so it depends on resized having run first. The updating flag separates switch changes
 * made by the user, which fire the callbacks, from those made by the setters, which do not.
 */
#include "services/AboutOverlay.h"

#include "ui/RowLayout.h"
#include "ui/VantorTypography.h"

namespace orvale
{

AboutOverlay::AboutOverlay()
{
    // All three buttons share one fill colour and white text.
    for (auto* b : { &websiteButton, &supportButton, &closeButton })
    {
        b->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff1b6cff));
        b->setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        addAndMakeVisible (b);
    }

    // Fixed addresses of the maker; nothing from outside goes into them.
    websiteButton.onClick = [] { juce::URL (websiteUrl).launchInDefaultBrowser(); };
    // Neither link handler captures the overlay, so a handler still works if it runs after the
    // card has closed.
    supportButton.onClick = [] { juce::URL (supportUrl).launchInDefaultBrowser(); };
    closeButton.onClick = [this] { close(); };

    for (auto* t : { &autoSendToggle, &analyticsToggle })
    {
        t->setColour (juce::ToggleButton::textColourId, juce::Colours::white);
        t->setColour (juce::ToggleButton::tickColourId, juce::Colours::white);
        t->setColour (juce::ToggleButton::tickDisabledColourId, juce::Colours::grey);
        addAndMakeVisible (t);
    }

    // A user click reports the switch's new state. A change made by a setter is dropped because
    // updating is set.
    autoSendToggle.onClick = [this]
    {
        if (! updating && onAutoSendChanged)
            onAutoSendChanged (autoSendToggle.getToggleState());
    };
    analyticsToggle.onClick = [this]
    {
        if (! updating && onAnalyticsChanged)
            onAnalyticsChanged (analyticsToggle.getToggleState());
    };
}

void AboutOverlay::showOverlay (bool shouldShow)
{
    if (shouldShow)
    {
        present();
        return;
    }

    // Focus is handed off before hiding, so no key events reach a component that can no longer be
    // seen.
    if (hasKeyboardFocus (true))
        giveAwayKeyboardFocus();

    setVisible (false);
}

void AboutOverlay::setAutoSendEnabled (bool enabled)
{
    // Together with dontSendNotification, the guard keeps this change from being reported as a
    // user choice. It resets when the scope ends.
    const juce::ScopedValueSetter<bool> guard (updating, true);
    autoSendToggle.setToggleState (enabled, juce::dontSendNotification);
}

void AboutOverlay::setAnalyticsEnabled (bool enabled)
{
    const juce::ScopedValueSetter<bool> guard (updating, true);
    analyticsToggle.setToggleState (enabled, juce::dontSendNotification);
}

juce::Rectangle<int> AboutOverlay::cardBoundsFor (int w, int h)
{
    // Below 720 px wide the card has a fixed 240 px width. Above that it is a third of the width,
    // capped at 360, so 1080 gives 360.
    const int cw = w < 720 ? 240 : std::min (w / 3, 360);
    const int ch = h < 660 ? 220 : std::min (h / 3, 400);
    // Centred in the overlay. With h = 900 the height is min(300, 400) = 300, placed at y = 300.
    return { (w - cw) / 2, (h - ch) / 2, cw, ch };
}

void AboutOverlay::close()
{
    // Hides first, then calls onClose, so the owner sees the card already hidden.
    showOverlay (false);

    if (onClose)
        onClose();
}

void AboutOverlay::paint (juce::Graphics& g)
{
    // The scrim is painted under the card before the card itself.
    paintScrim (g);
    const auto card = getCardBounds();
    g.setColour (juce::Colours::black.withAlpha (0.95f));
    g.fillRoundedRectangle (card.toFloat(), 8.0f);
    g.setColour (juce::Colour (0xff1b1b1b));
    g.drawRoundedRectangle (card.toFloat().reduced (1.0f), 8.0f, 1.0f);

    // The text column has 18 px of padding. Each row taken by the lambda shrinks text from its
    // top.
    auto text = card.reduced (18);
    const auto row = [&text] (int h) { return RowLayout::takeTop (text, h); };
    g.setColour (juce::Colours::white);
    g.setFont (VantorTypography::uiTitle (14.0f));
    // The version the build was made as, not a number written here.
    g.drawText (juce::String::fromUTF8 ("Vantor \xe2\x80\x94 version ") + JucePlugin_VersionString, row (26), juce::Justification::centredLeft, true);
    g.setFont (VantorTypography::uiLabel (13.0f));
    g.drawText ("Developed by Corvana Labs", row (22), juce::Justification::centredLeft, true);
    g.setColour (juce::Colours::grey);
    g.setFont (VantorTypography::uiLabel (11.0f));

    // The note wraps over the room left above the first switch. On the
    // smallest card (240 x 220) that room is one line, too short for it, so
    // the rights line gives its row to the note there.
    const auto note = "Basic preferences are shown here. Use the host to change advanced settings.";
    // On the 240 x 220 card the switches sit at y 100, and after the two title rows text starts at
    // 66. That makes the room 100 - 86 = 14, below 26, so the rights line is skipped.
    const int roomBelowRights = analyticsToggle.getY() - (text.getY() + 20);

    if (roomBelowRights >= 26)
        g.drawText (juce::String::fromUTF8 ("\xc2\xa9 2026 Corvana Labs. All rights reserved."), row (20), juce::Justification::centredLeft, true);

    // On that smallest card this gives 34 px for the note, enough for 34 / 13 = 2 lines.
    const int noteRoom = std::max (0, analyticsToggle.getY() - text.getY());
    // With the rights line shown, the note gets at most 36 px. Without it, the note gets up to 48
    // px.
    const auto noteArea = text.withHeight (std::min (roomBelowRights >= 26 ? 36 : 48, noteRoom));
    g.drawFittedText (note, noteArea, juce::Justification::centredLeft, std::max (1, noteArea.getHeight() / 13), 0.9f);
}

void AboutOverlay::resized()
{
    // The buttons and switches keep the card's padding on every side, so
    // none reaches its rounded edge at any size.
    auto inner = getCardBounds().reduced (12);
    // The bottom row holds three 64 px buttons, right-aligned, with 8 px gaps: close on the right,
    // then support, then website.
    auto buttons = inner.removeFromBottom (28);
    closeButton.setBounds (buttons.removeFromRight (64));
    buttons.removeFromRight (8);
    supportButton.setBounds (buttons.removeFromRight (64));
    buttons.removeFromRight (8);
    websiteButton.setBounds (buttons.removeFromRight (64));
    inner.removeFromBottom (12);
    // The auto-send switch sits 12 px above the buttons.
    autoSendToggle.setBounds (inner.removeFromBottom (28));
    inner.removeFromBottom (12);
    // The analytics switch sits above the auto-send switch. paint uses its top as the lower limit
    // for the text.
    analyticsToggle.setBounds (inner.removeFromBottom (28));
}

} // namespace orvale
