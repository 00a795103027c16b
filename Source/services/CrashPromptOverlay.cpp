/*
 * Builds the crash prompt card, a ModalCard holding four labels and four buttons, and lays it out
 * for any editor size. showPrompt copies the CrashInfo, rewrites the summary from it, clears the
 * busy state and presents the card, passing the Send button to present. The buttons only forward
 * to the owner's std::function callbacks, which may be empty. setBusy disables every button while
 * a send runs, and canDismiss reads the same flag. resized claims the button rows from the bottom
 * of the card before the text rows from the top.
 */
#include "services/CrashPromptOverlay.h"

#include "ui/RowLayout.h"
#include "ui/VantorTypography.h"

namespace orvale
{
namespace
{
const juce::Colour accentBlue (0xff1b6cff);
const juce::Colour lightGrey (0xffc8c8c8);
}

CrashPromptOverlay::CrashPromptOverlay()
{
    // Shared label setup: text set without notification, clicks passed through to the card, and
    // the label added as a visible child, which is why the lambda captures this.
    const auto styleLabel = [this] (juce::Label& label, const juce::String& text, juce::Font font, juce::Colour colour)
    {
        label.setText (text, juce::dontSendNotification);
        label.setFont (font);
        label.setColour (juce::Label::textColourId, colour);
        label.setJustificationType (juce::Justification::centredLeft);
        label.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (label);
    };

    styleLabel (titleLabel, "The plugin crashed last session", VantorTypography::uiLabel (18.0f), juce::Colours::white);
    styleLabel (taglineLabel, "Anonymous. No audio, no personal data.", VantorTypography::uiLabel (13.0f), lightGrey);
    styleLabel (bodyLabel,
                "We saved a local crash report. Share an anonymous summary to help fix it?\nNo audio or personal data. We send a short error summary only.",
                VantorTypography::uiLabel (13.0f), lightGrey);
    bodyLabel.setMinimumHorizontalScale (0.9f);
    // Starts empty; refreshLabels, run at the end of the constructor and by showPrompt, fills it.
    styleLabel (summaryLabel, {}, VantorTypography::uiLabel (12.0f).italicised(), juce::Colours::lightsteelblue);

    sendButton.setColour (juce::TextButton::buttonColourId, accentBlue);
    sendButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    skipButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff2f2f2f));
    skipButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);

    // The two secondary buttons are drawn as text links: transparent in both toggle states, Always
    // Send in the accent blue and the folder button 40% brighter.
    for (auto* b : { &alwaysSendButton, &openFolderButton })
    {
        const auto text = b == &alwaysSendButton ? accentBlue : accentBlue.brighter (0.4f);
        b->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        b->setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
        b->setColour (juce::TextButton::textColourOffId, text);
        b->setColour (juce::TextButton::textColourOnId, text);
    }

    // Each callback is tested first, so a press before the owner assigns it does nothing.
    sendButton.onClick = [this] { if (onSend) onSend(); };
    skipButton.onClick = [this] { if (onSkip) onSkip(); };
    alwaysSendButton.onClick = [this] { if (onAlwaysSend) onAlwaysSend(); };
    openFolderButton.onClick = [this] { if (onOpenFolder) onOpenFolder(); };

    for (auto* b : { &sendButton, &skipButton, &alwaysSendButton, &openFolderButton })
        addAndMakeVisible (b);

    refreshLabels();
}

void CrashPromptOverlay::showPrompt (const CrashInfo& info)
{
    crash = info;
    refreshLabels();
    // Clears a busy state left from an earlier prompt, so every button starts enabled.
    setBusy (false);
    present (&sendButton);
}

// Escape or a press beside the card counts as Skip, and runs the same callback as the Skip button.
void CrashPromptOverlay::dismiss()
{
    if (onSkip)
        onSkip();
}

void CrashPromptOverlay::refreshLabels()
{
    // Summary first, then message, else a fixed note; e.g. an empty summary with message "bad
    // alloc" shows "Summary: bad alloc".
    const auto text = crash.summary.isNotEmpty() ? "Summary: " + crash.summary
                      : crash.message.isNotEmpty() ? "Summary: " + crash.message
                                                   : juce::String ("Summary unavailable for this crash.");
    summaryLabel.setText (text, juce::dontSendNotification);
}

void CrashPromptOverlay::setBusy (bool shouldBeBusy)
{
    busy = shouldBeBusy;

    for (auto* b : { &sendButton, &skipButton, &alwaysSendButton, &openFolderButton })
        b->setEnabled (! busy);

    // Built with fromUTF8 because the literal holds multi-byte UTF-8 text.
    sendButton.setButtonText (busy ? juce::String::fromUTF8 ("Sending\xe2\x80\xa6") : juce::String ("Send"));
}

juce::Rectangle<int> CrashPromptOverlay::cardBoundsFor (int w, int h)
{
    // Width is 340 below 850, else two fifths capped at 520: w = 1000 gives 400 and w = 1500 gives
    // 520. Height is 260 below 520, else half capped at 360, then raised to 292 and clipped to h:
    // h = 400 gives 292, h = 800 gives 360 and h = 250 gives 250.
    const int cw = w < 850 ? 340 : std::min (2 * w / 5, 520);
    // 260 high, as first laid out, leaves no row for Send and Skip: the
    // rows and insets need 292. Never taller than the overlay.
    const int ch = std::min (h, std::max (minimumCardHeight, h < 520 ? 260 : std::min (h / 2, 360)));
    // Centred, with integer division rounding the margins down; e.g. w = 1000 and cw = 400 put the
    // card at x = 300.
    return { (w - cw) / 2, (h - ch) / 2, cw, ch };
}

void CrashPromptOverlay::paint (juce::Graphics& g)
{
    // The scrim comes first so the card covers the dimmed editor; a 1-pixel lighter outline
    // follows the same 10-pixel corners.
    paintScrim (g);
    const auto card = getCardBounds().toFloat();
    g.setColour (juce::Colour (0xff121212));
    g.fillRoundedRectangle (card, 10.0f);
    g.setColour (juce::Colour (0xff262626));
    g.drawRoundedRectangle (card, 10.0f, 1.0f);
}

void CrashPromptOverlay::resized()
{
    // An 18-pixel inset on each side; on a card under 36 pixels the reduced size could fall below
    // zero, so the next line clamps it.
    auto inner = getCardBounds().reduced (18);
    inner.setSize (std::max (0, inner.getWidth()), std::max (0, inner.getHeight()));
    const int w = inner.getWidth();
    const auto top = [&inner] (int h) { return RowLayout::takeTop (inner, h); };
    const auto bottom = [&inner] (int h) { return RowLayout::takeBottom (inner, h); };

    // The buttons first: on a short card the texts give way, never Send.
    openFolderButton.changeWidthToFitText (24);
    // The folder button keeps its text width, but never less than 180 nor more than w; the lower
    // bound drops to w on narrow cards so it never passes the upper. E.g. w = 304 with a 130-pixel
    // text gives 180.
    const int folderWidth = juce::jlimit (std::min (180, w), w, openFolderButton.getWidth());
    openFolderButton.setBounds (bottom (24).withWidth (folderWidth));
    bottom (8);
    alwaysSendButton.setBounds (bottom (32).withWidth (std::min (w, 240)));
    bottom (8);
    // Send and Skip share one 32-pixel row, each at most 28 high. Skip gets what Send's 96 and a
    // 12 gap leave, down to zero; e.g. w = 304 gives Send 96, gap 12 and Skip 96.
    auto row = bottom (32);
    const int sendWidth = std::min (w, 96);
    sendButton.setBounds (row.getX(), row.getY(), sendWidth, std::min (28, row.getHeight()));
    const int gap = std::min (12, w - sendWidth);
    skipButton.setBounds (row.getX() + sendWidth + gap, row.getY(), std::max (0, std::min (96, w - sendWidth - gap)), std::min (28, row.getHeight()));

    titleLabel.setBounds (top (30));
    taglineLabel.setBounds (top (22));
    top (8);
    bodyLabel.setBounds (top (48));
    top (8);
    summaryLabel.setBounds (top (36));
}

} // namespace orvale
