/*
 * Draws the header icon buttons from theme tokens and styles text buttons to match. IconButton
 * builds its icon as a path scaled to the rectangle it is given, over a rounded panel that layers
 * hover and pressed-or-toggled washes. AppButtonStyle sets per-button colours once, from the
 * tokens current at the call.
 */
#include "IconButton.h"
#include "ThemeManager.h"

namespace orvale
{

IconButton::IconButton (IconType type, const juce::String& tooltip)
    : juce::Button (tooltip), iconType (type)
{
    if (tooltip.isNotEmpty())
        setTooltip (tooltip);

    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void IconButton::setIconType (IconType type)
{
    if (type == iconType)
        return;

    iconType = type;
    repaint();
}

juce::Path IconButton::createIconPath (IconType type, juce::Rectangle<float> r)
{
    juce::Path p;
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    const float cy = y + 0.5f * h;

    switch (type)
    {
        case IconType::Options:
        {
            // Dot radius is 11 % of the height but at least one pixel, so the three dots, a
            // quarter width apart, stay visible on tiny buttons.
            const float d = std::max (1.0f, 0.11f * h);

            for (float cx : { x + 0.5f * w - 0.25f * w, x + 0.5f * w, x + 0.5f * w + 0.25f * w })
                p.addEllipse (cx - d, cy - d, 2.0f * d, 2.0f * d);

            break;
        }

        case IconType::Expand:
            // Two corner strokes at top-left and bottom-right, plus two diagonals out to the other
            // corners that start just off the centre, so they do not meet.
            p.startNewSubPath (x + 0.4f * w, y + 0.2f * h);
            p.lineTo (x + 0.2f * w, y + 0.2f * h);
            p.lineTo (x + 0.2f * w, y + 0.4f * h);
            p.startNewSubPath (x + 0.6f * w, y + 0.8f * h);
            p.lineTo (x + 0.8f * w, y + 0.8f * h);
            p.lineTo (x + 0.8f * w, y + 0.6f * h);
            p.startNewSubPath (x + 0.52f * w, y + 0.48f * h);
            p.lineTo (x + 0.8f * w, y + 0.2f * h);
            p.startNewSubPath (x + 0.48f * w, y + 0.52f * h);
            p.lineTo (x + 0.2f * w, y + 0.8f * h);
            break;

        case IconType::Back:
            // A chevron pointing left, its tip at mid-height.
            p.startNewSubPath (x + 0.65f * w, y + 0.18f * h);
            p.lineTo (x + 0.34f * w, cy);
            p.lineTo (x + 0.65f * w, y + 0.82f * h);
            break;
    }

    return p;
}

void IconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto& t = ThemeManager::instance().getTokens();
    // Shifting by half a pixel and shrinking by one puts the 1 px outline on pixel centres: a 24 ×
    // 24 button gives (0.5, 0.5, 23, 23).
    auto b = getLocalBounds().toFloat().translated (0.5f, 0.5f);
    b.setSize (std::max (0.0f, b.getWidth() - 1.0f), std::max (0.0f, b.getHeight() - 1.0f));
    const float r = t.cornerRadius;
    const bool on = down || getToggleState();

    g.setGradientFill (juce::ColourGradient (t.surface.brighter (0.06f).withAlpha (0.82f), b.getCentreX(), b.getY(),
                                             t.surface.darker (0.18f).withAlpha (0.92f), b.getCentreX(), b.getBottom(), false));
    g.fillRoundedRectangle (b, r);

    // The hover and on washes stack over the gradient, so a hovered, toggled button shows both.
    if (highlighted)
    {
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        g.fillRoundedRectangle (b, r);
    }

    if (on)
    {
        g.setColour (t.accent.withAlpha (0.18f));
        g.fillRoundedRectangle (b, r);
    }

    g.setColour (on ? t.accent.withAlpha (0.42f) : juce::Colours::white.withAlpha (0.12f));
    g.drawRoundedRectangle (b, r, 1.0f);

    // The icon sits 4 px inside the panel, for example 15 × 15 on a 24 px button.
    auto iconArea = b.reduced (4.0f);
    iconArea.setSize (std::max (0.0f, b.getWidth() - 8.0f), std::max (0.0f, b.getHeight() - 8.0f));
    const auto icon = createIconPath (iconType, iconArea);
    g.setColour (t.textPrimary.withAlpha (isEnabled() ? 0.94f : 0.35f));

    // Options is filled as dots; the line icons are stroked with rounded ends and joins.
    if (iconType == IconType::Options)
        g.fillPath (icon);
    else
        g.strokePath (icon, juce::PathStrokeType (iconType == IconType::Expand ? 1.6f : 1.8f,
                                                  juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void AppButtonStyle::apply (juce::TextButton& button, bool toggleable)
{
    const auto& t = ThemeManager::instance().getTokens();
    button.setClickingTogglesState (toggleable);
    // The buttons sit over live plots and readouts: kept as an image, they are
    // copied with each of the view's repaints instead of drawn again (text
    // and a rounded outline each time, five of them under a spectrum).
    button.setBufferedToImage (true);
    // Colours set on the button itself take precedence over the look-and-feel's, but a later theme
    // change leaves them as they are until apply runs again.
    button.setColour (juce::TextButton::buttonColourId, t.surface.darker (0.06f).withAlpha (0.74f));
    button.setColour (juce::TextButton::buttonOnColourId, t.accent.withAlpha (0.18f));
    button.setColour (juce::TextButton::textColourOffId, t.textPrimary.withAlpha (0.78f));
    button.setColour (juce::TextButton::textColourOnId, t.textPrimary.withAlpha (0.96f));
}

} // namespace orvale
