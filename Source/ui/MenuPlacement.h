#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvale
{

/** Where the editor's context menus open: at the pointer, drawn inside the
    editor's window (a host may clip or misplace a menu window of its own),
    and dropped if the component that asked for it goes away. */
struct MenuPlacement
{
    static juce::PopupMenu::Options atPointer (juce::Component& source, juce::Point<int> screenPosition)
    {
        auto options = juce::PopupMenu::Options()
                           .withTargetScreenArea (juce::Rectangle<int> (screenPosition.x, screenPosition.y, 1, 1))
                           .withDeletionCheck (source);

        if (auto* top = source.getTopLevelComponent(); top != nullptr && top != &source && top->isOnDesktop())
            options = options.withParentComponent (top);

        return options;
    }

    static juce::PopupMenu::Options atPointer (juce::Component& source, const juce::MouseEvent& e)
    {
        return atPointer (source, e.getScreenPosition());
    }
};

} // namespace orvale
