#pragma once

#include "ThemeManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvale
{

/** Maps the current theme's tokens onto the framework's colour ids and uses
    Inter as the default sans-serif face. Of its own it draws only toggle
    buttons' text: in the UI font over at most two lines, where the
    framework's squeezes a long label into several tiny ones; and tooltips,
    in the theme's colours at a size that follows the UI scale. */
class OrvaleLookAndFeel : public juce::LookAndFeel_V4, private ThemeManager::Listener
{
public:
    OrvaleLookAndFeel();
    ~OrvaleLookAndFeel() override;

    void applyThemeColours();

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down) override;

    /** The UI scale tooltips are drawn at (1 = 100 %). Below 100 % they keep
        their full size: a smaller window needs its explanations no less. */
    void setTooltipScale (float scale) noexcept { tooltipScale = juce::jlimit (1.0f, 2.0f, scale); }
    float getTooltipScale() const noexcept { return tooltipScale; }
    juce::Rectangle<int> getTooltipBounds (const juce::String& text, juce::Point<int> position, juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;

private:
    void themeManagerChanged() override { applyThemeColours(); }
    juce::TextLayout layoutTooltip (const juce::String& text) const;

    float tooltipScale = 1.0f;
};

} // namespace orvale
