#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace orvale
{

// The views draw their labels and readouts through here, with the font set on
// the context. A test can watch every string go by with the box it was given
// and the width it needs in that font, and so find any text a view cuts or
// lets run out of its box at some size or theme.
class DrawnText
{
public:
    struct Drawn
    {
        juce::String text;
        juce::Font font;
        juce::Rectangle<float> box;
        juce::Justification justification { juce::Justification::left };
        float width = 0.0f; // of the string in the font, in the context's units
    };

    static void draw (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, juce::Justification just,
                      bool useEllipsesIfTooBig = true);
    static void draw (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box, juce::Justification just,
                      bool useEllipsesIfTooBig = true);

    // Sees every string drawn on the message thread while it exists. One at
    // a time; painting happens on the message thread alone.
    class Watcher
    {
    public:
        explicit Watcher (std::function<void (const Drawn&)> onDrawn);
        ~Watcher();

        Watcher (const Watcher&) = delete;
        Watcher& operator= (const Watcher&) = delete;

    private:
        std::function<void (const Drawn&)> callback;
        Watcher* previous = nullptr;
        friend class DrawnText;
    };

private:
    static Watcher* watcher;
};

} // namespace orvale
