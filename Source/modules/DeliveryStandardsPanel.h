#pragma once

#include "metering/DeliveryStandards.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace orvale
{

/** The targets view's delivery-standard section: the standards as rows (a
    click chooses one, "None" leaves the programme unjudged), the chosen
    one's verdict (each criterion with its reading, its limit and pass or
    fail, and the whole), and while "Custom" is chosen the fields that set
    it. Message thread only. */
class DeliveryStandardsPanel : public juce::Component
{
public:
    DeliveryStandardsPanel();
    ~DeliveryStandardsPanel() override;

    /** "" for none, a table id, or "custom". */
    void setChoice (const juce::String& id, const DeliveryStandards::Custom& custom);
    const juce::String& getChoice() const noexcept { return choice; }
    const DeliveryStandards::Custom& getCustom() const noexcept { return custom; }
    const std::optional<DeliveryStandards::Standard>& getStandard() const noexcept { return standard; }

    /** The live readings; the verdict follows them. */
    void setReadings (const DeliveryStandards::Readings& readings);
    const std::optional<DeliveryStandards::Verdict>& getVerdict() const noexcept { return verdict; }

    /** The user chose another standard or changed the custom one. */
    std::function<void()> onChoiceChanged;

    /** The rows: "None", every standard of the table, "Custom". */
    static int getNumChoices();
    static juce::String choiceIdAt (int index);
    static juce::String choiceNameAt (int index);
    juce::Rectangle<int> getChoiceBounds (int index) const;
    /** Where the list does not fit beside the verdict it folds into one row
        that opens the choices as a menu at the pointer; the verdict keeps
        its room. */
    bool isCompact() const noexcept { return compact; }
    juce::Rectangle<int> getCompactChooserBounds() const noexcept { return compactRow; }
    /** Target, tolerance, true-peak ceiling, maximum short-term (empty for
        none); they exist only while "Custom" is chosen, null otherwise. */
    juce::TextEditor* getCustomField (int index) noexcept { return fields[(size_t) juce::jlimit (0, 3, index)].get(); }

    void mouseDown (const juce::MouseEvent& e) override;
    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    void choose (const juce::String& id);
    void refreshStandard();
    void updateVerdict();
    void applyCustomFields();
    void showCustomFields();

    juce::String choice;
    DeliveryStandards::Custom custom;
    DeliveryStandards::Readings readings;
    std::optional<DeliveryStandards::Standard> standard;
    std::optional<DeliveryStandards::Verdict> verdict;
    // Made only while they show: every text editor keeps a global mouse
    // listener, which polls the pointer for as long as it exists.
    std::array<std::unique_ptr<juce::TextEditor>, 4> fields;
    void showChoicesMenu();

    juce::Rectangle<int> titleArea, listArea, verdictArea, customArea, compactRow;
    bool compact = false;
    int columns = 1, rowHeight = 18;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeliveryStandardsPanel)
};

} // namespace orvale
