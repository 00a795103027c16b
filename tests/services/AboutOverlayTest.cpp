/*
 * Tests AboutOverlay's card geometry at several window sizes and checks that its two toggles
 * report only clicks made by the user. It also checks that Escape, a click outside the card or the
 * close button each hide the overlay and call onClose. MouseDriver sends press and release events
 * to a given component.
 */
#include "services/AboutOverlay.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

using orvale::AboutOverlay;
using vantor::test::MouseDriver;

TEST (AboutOverlay, CardAndLayout)
{
    // The 266 x 220 card is centred: (800 - 266) / 2 = 267 and (600 - 220) / 2 = 190. At 1920 x
    // 1500 the card reaches 360 x 400.
    EXPECT_EQ (AboutOverlay::cardBoundsFor (800, 600), juce::Rectangle<int> (267, 190, 266, 220));
    EXPECT_EQ (AboutOverlay::cardBoundsFor (700, 450).getWidth(), 240);
    EXPECT_EQ (AboutOverlay::cardBoundsFor (1920, 1500), juce::Rectangle<int> (780, 550, 360, 400));

    // Every button and switch inside the card with its padding, at the
    // smallest window, the first opening and a large one.
    for (auto [w, h] : { std::pair { 420, 270 }, std::pair { 700, 450 }, std::pair { 800, 600 }, std::pair { 1920, 1500 } })
    {
        AboutOverlay overlay;
        overlay.setSize (w, h);
        // Each visible child must stay within the card less 12 px of padding.
        const auto inner = overlay.getCardBounds().reduced (12);

        for (auto* c : overlay.getChildren())
            if (c->isVisible())
                EXPECT_TRUE (inner.contains (c->getBounds())) << w << " x " << h << ": " << c->getName() << " " << c->getBounds().toString();

        EXPECT_EQ (overlay.getCloseButton().getRight(), inner.getRight());
        EXPECT_EQ (overlay.getCloseButton().getBottom(), inner.getBottom());
        // The analytics toggle always sits 120 px above the card's bottom.
        EXPECT_EQ (overlay.getAnalyticsToggle().getY(), overlay.getCardBounds().getBottom() - 120);
    }
}

TEST (AboutOverlay, SwitchesReportOnlyWhatTheUserDoes)
{
    AboutOverlay overlay;
    overlay.setSize (800, 600);
    std::vector<std::pair<char, bool>> calls;
    overlay.onAutoSendChanged = [&] (bool on) { calls.push_back ({ 'c', on }); };
    overlay.onAnalyticsChanged = [&] (bool on) { calls.push_back ({ 'u', on }); };

    overlay.setAutoSendEnabled (true);
    overlay.setAnalyticsEnabled (true);
    EXPECT_TRUE (overlay.getAutoSendToggle().getToggleState());
    // Setting the toggles from code changes their state without calling either callback.
    EXPECT_TRUE (calls.empty());

    for (auto* toggle : { &overlay.getAutoSendToggle(), &overlay.getAnalyticsToggle() })
    {
        MouseDriver mouse (*toggle);
        mouse.press (*toggle, { 4.0f, 4.0f });
        // Each click turns a toggle from true to false, so each callback fires once with false, in
        // click order.
        mouse.release (*toggle, { 4.0f, 4.0f }, false);
    }

    ASSERT_EQ (calls.size(), 2u);
    EXPECT_EQ (calls[0], std::make_pair ('c', false));
    EXPECT_EQ (calls[1], std::make_pair ('u', false));
}

TEST (AboutOverlay, EscapeCloseAndOutsideClicksClose)
{
    AboutOverlay overlay;
    overlay.setSize (800, 600);
    int closes = 0;
    overlay.onClose = [&] { ++closes; };

    overlay.showOverlay (true);
    EXPECT_TRUE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (overlay.isVisible());

    overlay.showOverlay (true);
    // A press inside the card leaves the overlay open, whereas one outside hides it.
    MouseDriver (overlay).press (overlay, overlay.getCardBounds().getCentre().toFloat());
    EXPECT_TRUE (overlay.isVisible());
    MouseDriver (overlay).press (overlay, { 3.0f, 3.0f });
    EXPECT_FALSE (overlay.isVisible());

    overlay.showOverlay (true);
    MouseDriver mouse (overlay.getCloseButton());
    mouse.press (overlay.getCloseButton(), { 4.0f, 4.0f });
    mouse.release (overlay.getCloseButton(), { 4.0f, 4.0f }, false);
    EXPECT_FALSE (overlay.isVisible());
    // The three ways of closing each called onClose once.
    EXPECT_EQ (closes, 3);
}
