#pragma once

#include "ThemeManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvale
{

/** Maps the current theme's tokens onto the framework's colour ids and uses
    Inter as the default sans-serif face. Of its own it draws only toggle
    buttons' text: in the UI font over at most two lines, where the
    framework's squeezes a long label into several tiny ones. */
class OrvaleLookAndFeel : public juce::LookAndFeel_V4, private ThemeManager::Listener
{
public:
    OrvaleLookAndFeel();
    ~OrvaleLookAndFeel() override;

    void applyThemeColours();

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down) override;

private:
    void themeManagerChanged() override { applyThemeColours(); }
};

} // namespace orvale
