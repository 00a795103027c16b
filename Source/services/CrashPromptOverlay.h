#pragma once

#include "services/CrashDetector.h"
#include "ui/ModalCard.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvale
{

/** Asks what to do with a crash report from an earlier session: send an
    anonymous summary, skip it, send automatically from now on, or open the
    report folder. Dims the whole editor and takes every click; the choices
    go to the callbacks, the overlay itself sends and stores nothing. */
class CrashPromptOverlay : public ModalCard
{
public:
    /** Insets 36, texts 152, buttons 104. */
    static constexpr int minimumCardHeight = 292;

    CrashPromptOverlay();

    std::function<void()> onSend, onSkip, onAlwaysSend, onOpenFolder;

    void showPrompt (const CrashInfo& info);
    void refreshLabels();
    void setBusy (bool shouldBeBusy);
    bool isBusy() const noexcept { return busy; }

    static juce::Rectangle<int> cardBoundsFor (int width, int height);

    juce::Label& getSummaryLabel() noexcept { return summaryLabel; }
    juce::TextButton& getSendButton() noexcept { return sendButton; }
    juce::TextButton& getSkipButton() noexcept { return skipButton; }
    juce::TextButton& getAlwaysSendButton() noexcept { return alwaysSendButton; }
    juce::TextButton& getOpenFolderButton() noexcept { return openFolderButton; }
    const CrashInfo& getShownCrash() const noexcept { return crash; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::Rectangle<int> cardArea (int width, int height) const override { return cardBoundsFor (width, height); }
    /** Escape and a press beside the card skip, unless a send is running. */
    void dismiss() override;
    bool canDismiss() const override { return ! busy; }

    CrashInfo crash;
    juce::Label titleLabel, taglineLabel, bodyLabel, summaryLabel;
    juce::TextButton sendButton { "Send" }, skipButton { "Skip" }, alwaysSendButton { "Always Send Automatically" },
        openFolderButton { "Open crash folder" };
    bool busy = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CrashPromptOverlay)
};

} // namespace orvale
