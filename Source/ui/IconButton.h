#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvale
{

/** The small icon button of tile and expanded-view headers. */
class IconButton : public juce::Button
{
public:
    enum class IconType
    {
        Options = 0,
        Expand = 1,
        Back = 2
    };

    IconButton (IconType type, const juce::String& tooltip);

    void setIconType (IconType type);
    IconType getIconType() const noexcept { return iconType; }

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    /** The icon's outline in the given rectangle. */
    static juce::Path createIconPath (IconType type, juce::Rectangle<float> area);

private:
    IconType iconType;
};

/** Styles text buttons from the current theme. */
struct AppButtonStyle
{
    static void apply (juce::TextButton& button, bool toggleable);
};

} // namespace orvale
