#pragma once

#include "rack/TopBarLogoComponent.h"
#include "ui/CachedLayer.h"
#include "ui/FrameTimer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace orvale
{

/** The band across the top of the rack: the brand (logo, product, maker,
    subtitle), the live status, the Targets and Layout buttons, and a tray of
    module tabs that switch modules on and off and show the active one under
    a gliding indicator. Message thread only. */
class ModuleTopBar : public juce::Component, public juce::TooltipClient, private FrameTimer
{
public:
    struct ModuleEntry
    {
        int id = 0;
        juce::String label;
        juce::String tooltip;
    };

    /** One module tab: a glyph and a label, a hover glow and the active bar. */
    class RackTabButton : public juce::Button, private FrameTimer
    {
    public:
        RackTabButton (const juce::String& label, int kind);

        void setEnabledLook (bool enabled);
        bool hasEnabledLook() const noexcept { return enabledLook; }
        void setActive (bool isActive);
        bool isActive() const noexcept { return active; }
        void setDisplayText (const juce::String& newText) { displayText = newText; }
        const juce::String& getDisplayText() const noexcept { return displayText; }
        const juce::String& getLabel() const noexcept { return label; }
        float getHover() const noexcept { return hover; }

        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
        void mouseEnter (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;
        /** One hover step, as the timer takes it. */
        void timerCallback() override;

        static juce::Path glyphPath (int kind, juce::Rectangle<float> area);

    private:
        juce::String label, displayText;
        int kind = 0;
        bool enabledLook = true, active = false;
        float hover = 0.0f, hoverTarget = 0.0f;
    };

    /** "Targets" (kind 0), "Layout" (kind 1), "Reset" (kind 2) and
        "Analyse file…" (kind 3). */
    class ActionButton : public juce::Button
    {
    public:
        ActionButton (int kind, const juce::String& caption);

        void setCaption (const juce::String& newCaption);
        const juce::String& getCaption() const noexcept { return caption; }
        void setActive (bool isActive);
        bool isActive() const noexcept { return active; }
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    private:
        int kind = 0;
        juce::String caption;
        bool active = false;
    };

    struct ModuleToggle
    {
        int id = 0;
        bool enabled = true;
        std::unique_ptr<RackTabButton> button;
    };

    ModuleTopBar();
    ~ModuleTopBar() override;

    void setModules (const std::vector<ModuleEntry>& entries);
    void setModuleEnabled (int id, bool enabled);
    bool isModuleEnabled (int id) const;
    void setActiveModule (int id);
    int getActiveModule() const noexcept { return activeModule; }
    void chooseFallbackActiveModule();
    void syncTabStates();

    void setStatusText (const juce::String& text);
    void setSubtitleText (const juce::String& text);
    void setTargetsCaption (const juce::String& text);
    void setTargetsPreviewText (const juce::String& text);
    void setTargetsViewActive (bool isActive);

    /** The brand row's height for a bar height. */
    static int brandRowHeight (int barHeight) noexcept;
    /** A label cut to fit a width: itself, the longest prefix plus "...", or
        "..." alone. */
    static juce::String fitLabel (const juce::String& label, const juce::Font& font, int available);

    juce::Rectangle<int> getTabsArea() const noexcept { return tabsArea; }
    juce::Rectangle<float> getIndicator() const noexcept { return { indicatorX, 0.0f, indicatorWidth, 1.0f }; }
    bool hasIndicator() const noexcept { return hasIndicatorTarget; }
    const std::vector<ModuleToggle>& getToggles() const noexcept { return toggles; }
    RackTabButton* getTab (int id) const;
    ActionButton& getTargetsButton() noexcept { return targetsButton; }
    ActionButton& getLayoutButton() noexcept { return layoutButton; }
    ActionButton& getResetButton() noexcept { return resetButton; }
    ActionButton& getAnalyseButton() noexcept { return analyseButton; }
    /** The loudness "Reset" shows left of Targets while the meters, which
        carry their own, are hidden. */
    void setResetVisible (bool visible);
    TopBarLogoComponent& getLogo() noexcept { return logo; }
    juce::Label& getStatusLabel() noexcept { return statusLabel; }

    std::function<void (int, bool)> onModuleToggled;
    std::function<void (int)> onModuleClicked;
    std::function<void (juce::Component&)> onTargetsClicked, onLayoutClicked;
    std::function<void()> onResetClicked, onAnalyseClicked;
    /** The brand area (logo, title, maker) was clicked. */
    std::function<void()> onAboutRequested;

    /** One indicator step, as the timer takes it. */
    void timerCallback() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent& e) override;
    /** The brand area's, which the logo and labels leave to the bar. */
    juce::String getTooltip() override;

private:
    void tabClicked (int id);
    void updateIndicatorTarget();
    int firstEnabled() const;
    bool isEnabledEntry (int id) const;
    juce::Rectangle<int> brandArea() const;
    void paintBackground (juce::Graphics& g) const;

    juce::Label titleLabel { "topbarTitle", "VANTOR" };
    juce::Label companyLabel { "topbarCompany", "CORVANA LABS" };
    juce::Label subtitleLabel { "topbarSubtitle", "Precision Audio Intelligence" };
    juce::Label statusLabel { "topbarStatus", juce::String::fromUTF8 ("LIVE \xe2\x80\xa2 -- kHz") };

    std::vector<ModuleToggle> toggles;
    ActionButton targetsButton { 0, "Targets" }, layoutButton { 1, "Layout" }, resetButton { 2, "Reset" },
        analyseButton { 3, juce::String::fromUTF8 ("Analyse file\xe2\x80\xa6") };
    int activeModule = -1;
    bool updatingFromRack = false;
    juce::String targetsCaption { "Targets" }, targetsPreviewText;
    TopBarLogoComponent logo;
    juce::Rectangle<int> tabsArea;
    int brandRow = 0, brandTextRight = 0;
    CachedLayer backgroundLayer;

    float indicatorX = 0.0f, indicatorWidth = 0.0f, targetX = 0.0f, targetWidth = 0.0f;
    bool hasIndicatorTarget = false, indicatorPlaced = false;
};

} // namespace orvale
