#pragma once

#include "rack/ModuleRack.h"

namespace orvale
{

/** The editor-wide settings: theme, UI scale, renderer, the diagnostics HUD
    and a window-size reset. Every change takes effect through its callback at
    once; the dialog stays open until closed. */
class ModuleRack::LayoutDialog : public juce::Component
{
public:
    /** Insets and rows: 14 + 28 + 6 + (18 + 28 + 10) + (18 + 28 + 10) + (18 + 28 + 8) + (28 + 8) + (28 + 10) + (18 + 28) + 14. */
    static constexpr int preferredHeight = 348;

    LayoutDialog();

    std::function<void (Theme)> onThemeSelected;
    std::function<void (int)> onUiScaleSelected;
    std::function<void (render::RendererPreference)> onRendererSelected;
    std::function<void (bool)> onDiagnosticsHudToggled;
    std::function<void (bool)> onResetOnTransportToggled;
    std::function<void()> onResetWindowSize;
    std::function<void()> onClose;

    /** Shows the current settings without calling anyone back. */
    void sync (Theme theme, int uiScalePercent, render::RendererPreference renderer, bool hud, bool resetOnTransport = true);
    void selectUiScale (int uiScalePercent);

    /** The item a UI scale shows: the nearest multiple of 5 within 50 ... 200. */
    static int uiScaleItemFor (int percent) noexcept;
    static int rendererItemFor (render::RendererPreference preference) noexcept;

    juce::Label titleLabel, themeLabel, uiScaleLabel, rendererLabel, windowLabel;
    juce::ComboBox themeBox, uiScaleBox, rendererBox;
    juce::TextButton hudToggle, transportResetToggle, resetSizeButton, closeButton;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayoutDialog)
};

} // namespace orvale
