/*
 * Routes text drawing through one place, so an installed Watcher receives each non-empty string
 * with its font, box, justification and measured width before it is drawn. Watchers nest as a
 * stack through their previous pointer.
 */
#include "DrawnText.h"

namespace orvale
{

DrawnText::Watcher* DrawnText::watcher = nullptr;

void DrawnText::draw (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, juce::Justification just,
                      bool useEllipsesIfTooBig)
{
    if (watcher != nullptr && text.isNotEmpty())
    {
        const auto font = g.getCurrentFont();
        watcher->callback ({ text, font, box, just, font.getStringWidthFloat (text) });
    }

    g.drawText (text, box, just, useEllipsesIfTooBig);
}

void DrawnText::draw (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box, juce::Justification just,
                      bool useEllipsesIfTooBig)
{
    draw (g, text, box.toFloat(), just, useEllipsesIfTooBig);
}

DrawnText::Watcher::Watcher (std::function<void (const Drawn&)> onDrawn)
    : callback (std::move (onDrawn)), previous (DrawnText::watcher)
{
    DrawnText::watcher = this;
}

DrawnText::Watcher::~Watcher()
{
    // This restores the watcher installed before, so watchers must be destroyed in the reverse
    // order of their creation.
    DrawnText::watcher = previous;
}

} // namespace orvale
