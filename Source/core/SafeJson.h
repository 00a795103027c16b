#pragma once

#include <juce_core/juce_core.h>

namespace orvale
{

/** Parses JSON that comes from outside (plug-in state, arrangement files).
    JUCE's parser recurses once per nesting level, so deeply nested input would
    overflow the stack; such input is refused before it reaches the parser. */
struct SafeJson
{
    static constexpr int maxNestingDepth = 256;

    /** The deepest nesting of arrays and objects in the text, ignoring brackets
        inside strings. Stops counting once maxNestingDepth is exceeded. */
    static int measureNestingDepth (juce::StringRef text) noexcept;

    /** Parses text into result; fails (leaving result void) when the text is
        nested too deeply or is not JSON. */
    static juce::Result parse (const juce::String& text, juce::var& result);
};

} // namespace orvale
