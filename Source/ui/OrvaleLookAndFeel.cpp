/*
 * Sets up the editor's look-and-feel. The constructor loads the typography, registers for theme
 * changes so themeManagerChanged can reapply the colour ids, applies them once and picks the
 * sans-serif face; the destructor unregisters. Tooltips are measured and drawn from the same
 * layoutTooltip, so the reported bounds fit the drawn text.
 */
#include "OrvaleLookAndFeel.h"
#include "VantorTypography.h"

namespace orvale
{

OrvaleLookAndFeel::OrvaleLookAndFeel()
{
    VantorTypography::initialise();
    ThemeManager::instance().addListener (this);
    applyThemeColours();

    // Falls back to the platform's default sans-serif when no Inter typeface is available.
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
    // The box is 1.1 × the smaller of 15 and three quarters of the height: for h = 16, 12 × 1.1 =
    // 13.2, centred at y = 1.4.
    const float tick = std::min (15.0f, h * 0.75f) * 1.1f;
    drawTickBox (g, button, 4.0f, (h - tick) * 0.5f, tick, tick, button.getToggleState(), button.isEnabled(), highlighted, down);

    // A disabled label keeps its colour at half alpha.
    g.setColour (button.findColour (juce::ToggleButton::textColourId).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    g.setFont (VantorTypography::uiLabel (std::min (13.0f, h * 0.46f)));
    // Text starts 10 px past the box, wraps to at most two lines and is squeezed horizontally to
    // no less than 90 %.
    g.drawFittedText (button.getButtonText(), button.getLocalBounds().withTrimmedLeft (juce::roundToInt (tick) + 10).withTrimmedRight (2),
                      juce::Justification::centredLeft, 2, 0.9f);
}

juce::TextLayout OrvaleLookAndFeel::layoutTooltip (const juce::String& text) const
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centredLeft);
    s.append (text, VantorTypography::uiLabel (12.5f * tooltipScale), tokens().textPrimary);
    juce::TextLayout layout;
    // Lines are balanced and wrap at 300 px times the tooltip scale.
    layout.createLayoutWithBalancedLineLengths (s, 300.0f * tooltipScale);
    return layout;
}

juce::Rectangle<int> OrvaleLookAndFeel::getTooltipBounds (const juce::String& text, juce::Point<int> position, juce::Rectangle<int> parentArea)
{
    const auto layout = layoutTooltip (text);
    // Padding is 16 by 10 px at scale 1, twice the inset drawTooltip uses, so the text sits
    // centred.
    const int w = (int) std::ceil (layout.getWidth() + 16.0f * tooltipScale);
    const int h = (int) std::ceil (layout.getHeight() + 10.0f * tooltipScale);

    // Beside the pointer, on the side with room, never outside the window.
    return juce::Rectangle<int> (position.x > parentArea.getCentreX() ? position.x - (w + 12) : position.x + 20,
                                 position.y > parentArea.getCentreY() ? position.y - (h + 8) : position.y + 18, w, h)
        .constrainedWithin (parentArea);
}

void OrvaleLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto& t = tokens();
    const auto bounds = juce::Rectangle<float> ((float) width, (float) height);
    g.setColour (t.surfaceRaised.brighter (0.08f));
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (t.accent.withAlpha (0.45f));
    // Reduced by half a pixel so the 1 px outline falls fully inside the tooltip.
    g.drawRoundedRectangle (bounds.reduced (0.5f), 4.0f, 1.0f);
    layoutTooltip (text).draw (g, bounds.reduced (8.0f * tooltipScale, 5.0f * tooltipScale));
}

} // namespace orvale
