/*
 * Lays out and draws one large module view: a header band with Back and Options buttons around a
 * title label, and the content component filling the space below. setHeaderMetrics and setContent
 * change state and lay the children out again at once. resized and paint each compute the same
 * band rectangle, so its insets must change in both. Button clicks reach onBack and onOptions only
 * when those are set.
 */
#include "rack/ExpandedModuleView.h"

#include "ui/ThemeManager.h"
#include "ui/UIThemeTokens.h"
#include "ui/VantorTypography.h"

namespace orvale
{
ExpandedModuleView::ExpandedModuleView()
{
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    titleLabel.setInterceptsMouseClicks (false, false);
    titleLabel.setFont (VantorTypography::uiTitle (titleSize));
    titleLabel.setColour (juce::Label::textColourId, tokens().textPrimary.withAlpha (0.9f));
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (backButton);
    addAndMakeVisible (optionsButton);
    backButton.setTooltip ("Back to the grid (Escape)");
    optionsButton.setTooltip ("Options for this view");
    backButton.onClick = [this] { if (onBack) onBack(); };
    optionsButton.onClick = [this] { if (onOptions) onOptions(); };
}

void ExpandedModuleView::setHeaderMetrics (int height, float size)
{
    // Clamping first means a request that clamps to the current values does no relayout or
    // repaint.
    height = std::max (24, height);
    size = std::max (13.0f, size);

    if (height == headerHeight && size == titleSize)
        return;

    headerHeight = height;
    titleSize = size;
    titleLabel.setFont (VantorTypography::uiTitle (titleSize));
    resized();
    repaint();
}

void ExpandedModuleView::setContent (juce::Component* c)
{
    // The old tile is removed only if it is still a child here, so one the caller already
    // re-parented is left alone; passing the same pointer keeps it.
    if (content != nullptr && content != c && content->getParentComponent() == this)
        removeChildComponent (content);

    content = c;

    if (content != nullptr)
    {
        addAndMakeVisible (content);
        content->toBack();
    }

    resized();
}

void ExpandedModuleView::resized()
{
    const int w = getWidth(), h = getHeight();
    const int hh = std::min (h, headerHeight);
    // Below 17 px wide or 7 px tall the 8 px and 3 px insets would leave nothing, so the band is
    // the whole header strip. Example: w 400, hh 40 gives (8, 3, 384, 34).
    auto header = (w < 17 || hh < 7) ? juce::Rectangle<int> (0, 0, w, hh) : juce::Rectangle<int> (8, 3, w - 16, hh - 6);
    const int p = std::max (6, headerHeight / 8);
    // Example: headerHeight 40 gives p 6, buttonWidth min(384, 12 + 28) - 12 = 28 and buttonHeight
    // 34 - 12 = 22.
    const int buttonWidth = std::max (0, std::min (header.getWidth(), 2 * p + std::max (24, headerHeight - 2 * p)) - 2 * p);
    const int buttonHeight = std::max (0, header.getHeight() - 2 * p);

    backButton.setBounds (header.getX() + p, header.getY() + p, buttonWidth, buttonHeight);
    optionsButton.setBounds (header.getRight() - p - buttonWidth, header.getY() + p, buttonWidth, buttonHeight);

    auto titleArea = juce::Rectangle<int> (backButton.getRight(), header.getY(), std::max (0, optionsButton.getX() - backButton.getRight()), header.getHeight());
    const int inset = std::max (8, headerHeight / 6);

    if (titleArea.getWidth() > inset)
        titleArea.removeFromLeft (inset);

    titleLabel.setBounds (titleArea);

    if (content != nullptr)
        content->setBounds (0, hh, w, std::max (0, h - hh));
}

void ExpandedModuleView::paint (juce::Graphics& g)
{
    const auto& t = tokens();
    const auto b = getLocalBounds().toFloat();

    if (b.isEmpty())
        return;

    const auto card = b.reduced (0.6f);
    g.setGradientFill (juce::ColourGradient (t.surfaceRaised.brighter (0.04f), 0.0f, card.getY(), t.surfaceRaised.darker (0.15f), 0.0f, card.getBottom(), false));
    g.fillRoundedRectangle (card, 10.0f);

    const int hh = std::min (getHeight(), headerHeight);
    const auto band = (getWidth() < 17 || hh < 7) ? juce::Rectangle<float> (0.0f, 0.0f, b.getWidth(), (float) hh)
                                                   : juce::Rectangle<float> (8.0f, 3.0f, b.getWidth() - 16.0f, (float) hh - 6.0f);
    // At least 6 px; about half the band height rounds the ends fully.
    const float radius = std::max (6.0f, 0.49f * band.getHeight());
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF1A242E).withAlpha (0.78f), 0.0f, band.getY(), juce::Colour (0xFF111820).withAlpha (0.95f), 0.0f,
                                             band.getBottom(), false));
    g.fillRoundedRectangle (band, radius);
    g.setColour (juce::Colours::black.withAlpha (0.3f));
    g.drawRoundedRectangle (band.reduced (0.5f), radius, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.1f));
    g.fillRect (band.getX() + 12.0f, band.getY(), std::max (0.0f, band.getWidth() - 24.0f), 1.0f);
    g.setColour (t.accent.withAlpha (0.18f));
    g.fillRect (band.getX() + 12.0f, band.getBottom() - 1.0f, std::max (0.0f, band.getWidth() - 24.0f), 1.0f);
    g.setColour (t.border);
    g.fillRect (0.0f, (float) hh - 1.0f, b.getWidth(), 1.0f);
}

} // namespace orvale
