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

void OrvaleLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    const float h = (float) button.getHeight();
    const float tick = std::min (15.0f, h * 0.75f) * 1.1f;
    drawTickBox (g, button, 4.0f, (h - tick) * 0.5f, tick, tick, button.getToggleState(), button.isEnabled(), highlighted, down);

    g.setColour (button.findColour (juce::ToggleButton::textColourId).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    g.setFont (VantorTypography::uiLabel (std::min (13.0f, h * 0.46f)));
    g.drawFittedText (button.getButtonText(), button.getLocalBounds().withTrimmedLeft (juce::roundToInt (tick) + 10).withTrimmedRight (2),
                      juce::Justification::centredLeft, 2, 0.9f);
}

} // namespace orvale
