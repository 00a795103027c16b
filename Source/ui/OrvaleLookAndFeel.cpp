#include "OrvaleLookAndFeel.h"
#include "VantorTypography.h"

namespace orvale
{

OrvaleLookAndFeel::OrvaleLookAndFeel()
{
    VantorTypography::initialise();
    ThemeManager::instance().addListener (this);
    applyThemeColours();

    if (auto inter = VantorTypography::getInterTypeface())
        setDefaultSansSerifTypeface (inter);
    else
        setDefaultSansSerifTypefaceName (juce::Font::getDefaultSansSerifFontName());
}

OrvaleLookAndFeel::~OrvaleLookAndFeel()
{
    ThemeManager::instance().removeListener (this);
}

void OrvaleLookAndFeel::applyThemeColours()
{
    const auto& t = ThemeManager::instance().getTokens();
    setColour (juce::ResizableWindow::backgroundColourId, t.background);
    setColour (juce::Slider::thumbColourId, t.accent);
    setColour (juce::Slider::trackColourId, juce::Colours::white.withAlpha (0.18f));
    setColour (juce::ComboBox::backgroundColourId, t.surface);
    setColour (juce::ComboBox::arrowColourId, t.textPrimary);
    setColour (juce::TextButton::buttonColourId, t.surface);
    setColour (juce::TextButton::textColourOnId, t.textPrimary);
    setColour (juce::TextButton::textColourOffId, t.textPrimary);
    setColour (juce::Label::textColourId, t.textPrimary);
}

} // namespace orvale
