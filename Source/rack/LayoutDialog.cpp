/*
 * Builds the settings dialog: labels, three combo boxes and four text buttons, each forwarding
 * user changes to an optional callback that is checked before it is called. sync and selectUiScale
 * push current settings into the controls with dontSendNotification, so showing values never fires
 * those callbacks. uiScaleItemFor and rendererItemFor turn settings into combo item ids, and the
 * theme and renderer onChange handlers map ids back. resized stacks the rows top to bottom at
 * fixed heights.
 */
#include "rack/LayoutDialog.h"

#include "ui/IconButton.h"
#include "ui/RowLayout.h"
#include "ui/UIThemeTokens.h"
#include "ui/VantorTypography.h"

namespace orvale
{

ModuleRack::LayoutDialog::LayoutDialog()
{
    setOpaque (false);
    setWantsKeyboardFocus (true);
    const auto& t = ThemeManager::instance().getTokens();

    titleLabel.setName ("layout-title");
    titleLabel.setText ("Layout", juce::dontSendNotification);
    titleLabel.setFont (VantorTypography::uiTitle (14.0f));
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    titleLabel.setColour (juce::Label::textColourId, t.textPrimary);
    addAndMakeVisible (titleLabel);

    closeButton.setButtonText ("Close");
    AppButtonStyle::apply (closeButton, false);
    closeButton.onClick = [this]
    {
        if (onClose)
            onClose();
    };
    addAndMakeVisible (closeButton);

    // The two arrays are read with the same index, so each name and its visible text must stay in
    // the same order.
    const std::pair<juce::Label*, const char*> sections[] { { &themeLabel, "theme-label" }, { &uiScaleLabel, "ui-scale-label" },
                                                            { &rendererLabel, "renderer-label" }, { &windowLabel, "window-label" } };
    const char* texts[] { "Theme", "UI Scale", "Renderer", "Window" };

    for (size_t i = 0; i < 4; ++i)
    {
        auto& label = *sections[i].first;
        label.setName (sections[i].second);
        label.setText (texts[i], juce::dontSendNotification);
        label.setFont (VantorTypography::uiLabel (11.8f));
        label.setColour (juce::Label::textColourId, t.textSecondary);
        addAndMakeVisible (label);
    }

    // The names people write; the stored ids stay as they were.
    themeBox.addItem ("Pro Dark", 1);
    themeBox.addItem ("Liquid Glass", 2);
    themeBox.addItem ("Cinematic", 3);
    themeBox.setTooltip ("The window's colours");
    uiScaleBox.setTooltip ("The size of the whole window, as a share of 1250 x 760");
    rendererBox.setTooltip ("How the views are drawn: OFF and CPU draw in software, GPU and AUTO use the graphics card where there is one");
    hudToggle.setTooltip ("Frame times and draw counts over the views, for finding what costs");
    resetSizeButton.setTooltip ("Back to the default window size");
    closeButton.setTooltip ("Close this dialog (Escape)");

    // Each scale item's id equals its percent, 50 to 200 in steps of 5, so the selected id is
    // passed on directly as the percent.
    for (int p = 50; p <= 200; p += 5)
        uiScaleBox.addItem (juce::String (p) + "%", p);

    // Renderer ids 1 to 4 must stay in step with rendererItemFor and the onChange mapping below.
    rendererBox.addItem ("OFF", 1);
    rendererBox.addItem ("CPU", 2);
    rendererBox.addItem ("GPU", 3);
    rendererBox.addItem ("AUTO", 4);

    for (auto* box : { &themeBox, &uiScaleBox, &rendererBox })
    {
        box->setColour (juce::ComboBox::backgroundColourId, t.surfaceRaised.brighter (0.05f));
        box->setColour (juce::ComboBox::outlineColourId, juce::Colours::white.withAlpha (0.06f));
        box->setColour (juce::ComboBox::textColourId, t.textPrimary);
        box->setColour (juce::ComboBox::arrowColourId, t.textSecondary);
        addAndMakeVisible (box);
    }

    themeBox.onChange = [this]
    {
        if (! onThemeSelected)
            return;

        // Ids outside 1 to 3, including 0 when nothing is selected, call nothing.
        switch (themeBox.getSelectedId())
        {
            case 1: onThemeSelected (Theme::ProDark); break;
            case 2: onThemeSelected (Theme::LiquidGlass); break;
            case 3: onThemeSelected (Theme::Cinematic); break;
            default: break;
        }
    };
    uiScaleBox.onChange = [this]
    {
        if (onUiScaleSelected)
            onUiScaleSelected (uiScaleBox.getSelectedId());
    };
    rendererBox.onChange = [this]
    {
        if (! onRendererSelected)
            return;

        using P = render::RendererPreference;
        const int id = rendererBox.getSelectedId();
        // Any id other than 2, 3 or 4, including 0 for no selection, maps to Off.
        onRendererSelected (id == 4 ? P::Auto : id == 3 ? P::Gpu : id == 2 ? P::Cpu : P::Off);
    };

    hudToggle.setButtonText ("Show diagnostics HUD");
    AppButtonStyle::apply (hudToggle, true);
    hudToggle.onClick = [this]
    {
        if (onDiagnosticsHudToggled)
            onDiagnosticsHudToggled (hudToggle.getToggleState());
    };
    addAndMakeVisible (hudToggle);

    transportResetToggle.setButtonText ("Restart loudness on transport stop");
    transportResetToggle.setTooltip ("Off: integrated loudness runs on across stops and jumps until Reset");
    AppButtonStyle::apply (transportResetToggle, true);
    // Starts on, matching the default of sync's resetOnTransport argument.
    transportResetToggle.setToggleState (true, juce::dontSendNotification);
    transportResetToggle.onClick = [this]
    {
        if (onResetOnTransportToggled)
            onResetOnTransportToggled (transportResetToggle.getToggleState());
    };
    addAndMakeVisible (transportResetToggle);

    resetSizeButton.setButtonText ("Reset window size (default)");
    AppButtonStyle::apply (resetSizeButton, false);
    resetSizeButton.onClick = [this]
    {
        if (onResetWindowSize)
            onResetWindowSize();
    };
    addAndMakeVisible (resetSizeButton);
}

int ModuleRack::LayoutDialog::uiScaleItemFor (int percent) noexcept
{
    // Adding 2 before dropping the remainder rounds to the nearest multiple of 5, with remainders
    // 3 and 4 rounding up. Example: 87 becomes 89, then 85; 88 becomes 90, which stays 90. The
    // outer clamp keeps results within 50 to 200.
    const int p = juce::jlimit (50, 200, percent) + 2;
    return juce::jlimit (50, 200, p - p % 5);
}

int ModuleRack::LayoutDialog::rendererItemFor (render::RendererPreference preference) noexcept
{
    switch (preference)
    {
        case render::RendererPreference::Cpu: return 2;
        case render::RendererPreference::Gpu: return 3;
        case render::RendererPreference::Auto: return 4;
        case render::RendererPreference::Off:
        // Off and any unlisted value both select item 1.
        default: return 1;
    }
}

void ModuleRack::LayoutDialog::sync (Theme theme, int uiScalePercent, render::RendererPreference renderer, bool hud, bool resetOnTransport)
{
    // Any theme other than LiquidGlass or Cinematic shows as item 1.
    themeBox.setSelectedId (theme == Theme::LiquidGlass ? 2 : theme == Theme::Cinematic ? 3 : 1, juce::dontSendNotification);
    selectUiScale (uiScalePercent);
    rendererBox.setSelectedId (rendererItemFor (renderer), juce::dontSendNotification);
    hudToggle.setToggleState (hud, juce::dontSendNotification);
    transportResetToggle.setToggleState (resetOnTransport, juce::dontSendNotification);
}

void ModuleRack::LayoutDialog::selectUiScale (int uiScalePercent)
{
    uiScaleBox.setSelectedId (uiScaleItemFor (uiScalePercent), juce::dontSendNotification);
}

void ModuleRack::LayoutDialog::paint (juce::Graphics& g)
{
    const auto& t = ThemeManager::instance().getTokens();
    // Reduced by half a pixel so the 1 px outline lies inside the bounds.
    const auto b = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (t.sheetBackground);
    g.fillRoundedRectangle (b, 11.0f);
    g.setColour (t.sheetBorder);
    g.drawRoundedRectangle (b, 11.0f, 1.0f);
}

void ModuleRack::LayoutDialog::resized()
{
    auto area = getLocalBounds().reduced (14);
    // Rows are taken off the top of area in turn; calls whose result is ignored leave gaps.
    const auto take = [&area] (int h) { return RowLayout::takeTop (area, h); };

    // The row heights and gaps here, with the 14 px insets, must add up to preferredHeight in the
    // header.
    auto header = take (28);
    // The title gets at least 120 px and Close at most 74 px of what remains, so in a narrow
    // header Close can end up with no width.
    titleLabel.setBounds (header.removeFromLeft (std::max (120, header.getWidth() - 74)));
    closeButton.setBounds (header.removeFromRight (std::min (74, header.getWidth())));
    take (6);

    themeLabel.setBounds (take (18));
    themeBox.setBounds (take (28));
    take (10);
    uiScaleLabel.setBounds (take (18));
    uiScaleBox.setBounds (take (28));
    take (10);
    rendererLabel.setBounds (take (18));
    rendererBox.setBounds (take (28));
    take (8);
    hudToggle.setBounds (take (28));
    take (8);
    transportResetToggle.setBounds (take (28));
    take (10);
    windowLabel.setBounds (take (18));
    resetSizeButton.setBounds (take (28));
}

} // namespace orvale
