/*
 * Drives the crash prompt overlay through its public hooks. The Prompt fixture sizes it to 800 by
 * 600 and counts each callback. Clicks go through MouseDriver as a press and a release inside a
 * button. The tests pin the card geometry at several overlay sizes, the summary wording, and how
 * setBusy stops every skip path until it is cleared.
 */
#include "services/CrashPromptOverlay.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

using orvale::CrashPromptOverlay;
using vantor::test::MouseDriver;

namespace
{
struct Prompt
{
    CrashPromptOverlay overlay;
    // One counter each for onSend, onSkip, onAlwaysSend and onOpenFolder, read to see which
    // callback fired and how often.
    int sends = 0, skips = 0, always = 0, folders = 0;

    Prompt()
    {
        overlay.setSize (800, 600);
        overlay.onSend = [this] { ++sends; };
        overlay.onSkip = [this] { ++skips; };
        overlay.onAlwaysSend = [this] { ++always; };
        overlay.onOpenFolder = [this] { ++folders; };
    }

    // A press with no release. The tests show that a press alone outside the card counts as a
    // skip.
    void pressAt (juce::Point<float> p) { MouseDriver (overlay).press (overlay, p); }

    void click (juce::Button& b)
    {
        MouseDriver mouse (b);
        // (4, 4) is in the button's own coordinates, inside any button at least 28 pixels high.
        mouse.press (b, { 4.0f, 4.0f });
        mouse.release (b, { 4.0f, 4.0f }, false);
    }
};
} // namespace

TEST (CrashPromptOverlay, CardAndLayout)
{
    // The card is centred. At 800 by 600 it is 340 by 300, so x = (800 - 340) / 2 = 230 and y =
    // (600 - 300) / 2 = 150. At 1600 by 1000 it grows to 520 by 360, so x = 540 and y = 320.
    EXPECT_EQ (CrashPromptOverlay::cardBoundsFor (800, 600), juce::Rectangle<int> (230, 150, 340, 300));
    EXPECT_EQ (CrashPromptOverlay::cardBoundsFor (1600, 1000), juce::Rectangle<int> (540, 320, 520, 360));
    // Short overlays: 292 high (260 left Send and Skip no row), never more
    // than the overlay.
    EXPECT_EQ (CrashPromptOverlay::cardBoundsFor (800, 400), juce::Rectangle<int> (230, 54, 340, 292));
    // At 270 high the card is clamped to the whole overlay height: y is 0, height is 270, and x =
    // (420 - 340) / 2 = 40.
    EXPECT_EQ (CrashPromptOverlay::cardBoundsFor (420, 270), juce::Rectangle<int> (40, 0, 340, 270));

    for (auto [w, h] : { std::pair { 700, 450 }, std::pair { 420, 270 } })
    {
        CrashPromptOverlay small;
        small.setSize (w, h);
        EXPECT_EQ (small.getSendButton().getHeight(), 28) << w << " x " << h;
        EXPECT_EQ (small.getSkipButton().getHeight(), 28) << w << " x " << h;
        EXPECT_GT (small.getSendButton().getY(), small.getCardBounds().getY()) << w << " x " << h;

        // The label height is checked only when the overlay is at least minimumCardHeight tall.
        // Below that, only the button heights and positions are checked.
        if (h >= CrashPromptOverlay::minimumCardHeight)
        {
            EXPECT_EQ (small.getSummaryLabel().getHeight(), 36) << w << " x " << h;
        }
    }

    Prompt p;
    const auto inner = p.overlay.getCardBounds().reduced (18);
    // Rows stack up from the inner bottom: a 24 band ending where the open-folder button ends, 8
    // of gap, the 32-high always-send row, 8 more, then a 32 band whose top holds the 28-high
    // Send. For the 800 by 600 card, inner is 304 by 264 from (248, 168), so Send sits at y = 432
    // - 104 = 328.
    EXPECT_EQ (p.overlay.getSendButton().getBounds(), juce::Rectangle<int> (inner.getX(), inner.getBottom() - 24 - 8 - 32 - 8 - 32, 96, 28));
    // Skip follows Send's 96 width plus a 12 gap.
    EXPECT_EQ (p.overlay.getSkipButton().getX(), inner.getX() + 96 + 12);
    EXPECT_EQ (p.overlay.getAlwaysSendButton().getBounds(), juce::Rectangle<int> (inner.getX(), inner.getBottom() - 24 - 8 - 32, 240, 32));
    EXPECT_GE (p.overlay.getOpenFolderButton().getWidth(), 180);
    EXPECT_EQ (p.overlay.getOpenFolderButton().getBottom(), inner.getBottom());
}

TEST (CrashPromptOverlay, SummaryText)
{
    struct Case { const char* summary; const char* message; const char* shown; };

    // The label prefers the summary, falls back to the message, and shows a fixed sentence when
    // both are empty.
    for (const auto& c : { Case { "SIGSEGV: boom", "boom", "Summary: SIGSEGV: boom" }, Case { "", "boom", "Summary: boom" },
                           Case { "", "", "Summary unavailable for this crash." } })
    {
        Prompt p;
        orvale::CrashInfo info;
        info.summary = c.summary;
        info.message = c.message;
        // showPrompt also makes the overlay visible.
        p.overlay.showPrompt (info);
        EXPECT_EQ (p.overlay.getSummaryLabel().getText(), c.shown);
        EXPECT_TRUE (p.overlay.isVisible());
    }
}

TEST (CrashPromptOverlay, WhileSendingNothingSkips)
{
    Prompt p;
    p.overlay.showPrompt ({});
    p.click (p.overlay.getSendButton());
    EXPECT_EQ (p.sends, 1);

    // While busy, Send reads Sending with an ellipsis and Skip is disabled. Escape is still
    // consumed (it returns true) but does not skip, and neither does a press outside the card.
    p.overlay.setBusy (true);
    EXPECT_EQ (p.overlay.getSendButton().getButtonText(), juce::String::fromUTF8 ("Sending\xe2\x80\xa6"));
    EXPECT_FALSE (p.overlay.getSkipButton().isEnabled());
    EXPECT_TRUE (p.overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    p.pressAt ({ 5.0f, 5.0f });
    EXPECT_EQ (p.skips, 0);

    p.overlay.setBusy (false);
    EXPECT_EQ (p.overlay.getSendButton().getButtonText(), "Send");
    p.pressAt (p.overlay.getCardBounds().getCentre().toFloat()); // inside the card: nothing
    EXPECT_EQ (p.skips, 0);
    p.pressAt ({ 5.0f, 5.0f });
    EXPECT_EQ (p.skips, 1);
    // Once no longer busy, Escape both returns true and skips.
    EXPECT_TRUE (p.overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (p.skips, 2);
    // Other keys return false, so JUCE offers them to other key listeners.
    EXPECT_FALSE (p.overlay.keyPressed (juce::KeyPress ('a')));

    p.click (p.overlay.getAlwaysSendButton());
    p.click (p.overlay.getOpenFolderButton());
    EXPECT_EQ (p.always, 1);
    EXPECT_EQ (p.folders, 1);
}
