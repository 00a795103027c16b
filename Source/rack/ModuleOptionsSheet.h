#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace orvale
{

/** The content of an options call-out: a title and the module's controls,
    which it only borrows. The controls belong to the rack and outlive any one
    sheet; the call-out box deletes the sheet asynchronously, possibly after
    the rack has taken its controls back or is gone, so the sheet holds them
    through safe pointers and detaches only those still its own. */
class ModuleOptionsSheet : public juce::Component
{
public:
    static constexpr int width = 226;

    ModuleOptionsSheet (const juce::String& title, const std::vector<juce::Component*>& controls);
    ~ModuleOptionsSheet() override;

    /** 46 + 34 per control (at least one row). */
    static int heightFor (int controlCount) noexcept;

    /** Gives every borrowed control back (detaches it); the sheet then shows
        only its title. */
    void releaseControls();

    int getNumBorrowedControls() const noexcept;
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Label& getEmptyLabel() noexcept { return emptyLabel; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    std::vector<juce::Component::SafePointer<juce::Component>> controls;
    juce::Label titleLabel, emptyLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModuleOptionsSheet)
};

} // namespace orvale
