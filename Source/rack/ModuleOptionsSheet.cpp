/*
 * Builds a rounded card with a title above the controls it was handed, each laid out as a 28 px
 * row with 6 px spacing. The controls are reparented into the sheet and tracked by SafePointer.
 * Releasing, counting and layout all skip a control that was deleted or has since been given
 * another parent, so the sheet only ever detaches what is still its own.
 */
#include "rack/ModuleOptionsSheet.h"

#include "ui/RowLayout.h"
#include "ui/ThemeManager.h"
#include "ui/UIThemeTokens.h"
#include "ui/VantorTypography.h"

namespace orvale
{

ModuleOptionsSheet::ModuleOptionsSheet (const juce::String& title, const std::vector<juce::Component*>& borrowed)
{
    setOpaque (false);
    const auto& t = ThemeManager::instance().getTokens();

    titleLabel.setName ("title");
    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    titleLabel.setFont (VantorTypography::uiTitle (12.2f));
    titleLabel.setColour (juce::Label::textColourId, t.textPrimary);
    addAndMakeVisible (titleLabel);

    if (borrowed.empty())
    {
        emptyLabel.setText ("No options", juce::dontSendNotification);
        emptyLabel.setJustificationType (juce::Justification::centredLeft);
        emptyLabel.setFont (VantorTypography::uiLabel (11.2f));
        emptyLabel.setColour (juce::Label::textColourId, t.textMuted);
        addAndMakeVisible (emptyLabel);
    }

    for (auto* c : borrowed)
    {
        if (c == nullptr)
            continue;

        controls.emplace_back (c);
        addAndMakeVisible (c);
    }

    // Only non-null controls count toward the height.
    setSize (width, heightFor ((int) controls.size()));
}

ModuleOptionsSheet::~ModuleOptionsSheet()
{
    releaseControls();
}

int ModuleOptionsSheet::heightFor (int controlCount) noexcept
{
    // At least one row is reserved, so zero controls give 80 px and three give 46 + 102 = 148 px.
    return 46 + 34 * std::max (1, controlCount);
}

void ModuleOptionsSheet::releaseControls()
{
    // A control already moved to another parent belongs elsewhere now and is left alone. Clearing
    // the list keeps later resized calls and counts from touching any of them.
    for (auto& c : controls)
        if (c != nullptr && c->getParentComponent() == this)
            removeChildComponent (c.getComponent());

    controls.clear();
}

int ModuleOptionsSheet::getNumBorrowedControls() const noexcept
{
    int n = 0;

    for (const auto& c : controls)
        if (c != nullptr && c->getParentComponent() == this)
            ++n;

    return n;
}

void ModuleOptionsSheet::paint (juce::Graphics& g)
{
    const auto& t = ThemeManager::instance().getTokens();
    const auto b = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (t.sheetBackground);
    g.fillRoundedRectangle (b, 8.0f);
    g.setColour (t.sheetBorder);
    g.drawRoundedRectangle (b, 8.0f, 1.0f);
}

void ModuleOptionsSheet::resized()
{
    auto area = getLocalBounds().reduced (12);
    const auto take = [&area] (int h) { return RowLayout::takeTop (area, h); };

    // take(8) below discards an 8 px gap between the title and the rows.
    titleLabel.setBounds (take (18));
    take (8);

    if (controls.empty())
    {
        emptyLabel.setBounds (take (24));
        return;
    }

    for (auto& c : controls)
    {
        // Skipped controls leave no gap; the remaining rows close up.
        if (c == nullptr || c->getParentComponent() != this)
            continue;

        c->setBounds (take (28));
        take (6);
    }
}

} // namespace orvale
