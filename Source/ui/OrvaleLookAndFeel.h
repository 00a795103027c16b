#pragma once

#include "ThemeManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvale
{

/** Maps the current theme's tokens onto the framework's colour ids and uses
    Inter as the default sans-serif face. Draws nothing of its own. */
class OrvaleLookAndFeel : public juce::LookAndFeel_V4, private ThemeManager::Listener
{
public:
    OrvaleLookAndFeel();
    ~OrvaleLookAndFeel() override;

    void applyThemeColours();

private:
    void themeManagerChanged() override { applyThemeColours(); }
};

} // namespace orvale
