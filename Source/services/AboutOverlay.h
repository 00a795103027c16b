#pragma once

#include "ui/ModalCard.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvale
{

/** The product and its maker, and the two consent switches: automatic
    sending of crash summaries and anonymous usage data. Reports changes
    through its callbacks; changes made from code report nothing. */
class AboutOverlay : public ModalCard
{
public:
    static constexpr const char* websiteUrl = "https://corvanalabs.com";
    static constexpr const char* supportUrl = "https://corvanalabs.com/support";

    AboutOverlay();

    std::function<void()> onClose;
    std::function<void (bool)> onAutoSendChanged, onAnalyticsChanged;

    void showOverlay (bool shouldShow);
    void setAutoSendEnabled (bool enabled);
    void setAnalyticsEnabled (bool enabled);

    static juce::Rectangle<int> cardBoundsFor (int width, int height);

    juce::ToggleButton& getAutoSendToggle() noexcept { return autoSendToggle; }
    juce::ToggleButton& getAnalyticsToggle() noexcept { return analyticsToggle; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::Rectangle<int> cardArea (int width, int height) const override { return cardBoundsFor (width, height); }
    void dismiss() override { close(); }
    void close();

    juce::TextButton websiteButton { "Website" }, supportButton { "Support" }, closeButton { "Close" };
    juce::ToggleButton autoSendToggle { "Automatically send anonymous crash summaries" }, analyticsToggle { "Send anonymous usage data" };
    bool updating = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutOverlay)
};

} // namespace orvale
