#pragma once

#include "ui/IconButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace orvale
{

/** One module shown large in the rack's centre: a header band with Back,
    the module's title and Options, and the module's tile below it. */
class ExpandedModuleView : public juce::Component
{
public:
    ExpandedModuleView();

    /** Header height (at least 24) and title size (at least 13). */
    void setHeaderMetrics (int height, float titleSize);
    int getHeaderHeight() const noexcept { return headerHeight; }
    void setTitle (const juce::String& title) { titleLabel.setText (title, juce::dontSendNotification); }
    juce::String getTitle() const { return titleLabel.getText(); }

    /** The tile shown; null takes it out (the caller re-parents it). */
    void setContent (juce::Component* c);
    juce::Component* getContent() const noexcept { return content; }

    IconButton& getBackButton() noexcept { return backButton; }
    IconButton& getOptionsButton() noexcept { return optionsButton; }

    std::function<void()> onBack, onOptions;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    int headerHeight = 24;
    float titleSize = 13.0f;
    juce::Label titleLabel;
    IconButton backButton { IconButton::IconType::Back, "Back" };
    IconButton optionsButton { IconButton::IconType::Options, "Options" };
    juce::Component* content = nullptr;
};

} // namespace orvale
