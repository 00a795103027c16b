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

    /** The deepest nesting of arrays and objects in UTF-8 bytes, ignoring
        brackets inside strings. Stops counting once maxNestingDepth is
        exceeded. Works on bytes: the characters it looks for are ASCII and
        never occur inside a multi-byte sequence. */
    static int measureNestingDepth (const char* utf8, size_t numBytes) noexcept;
    static int measureNestingDepth (const juce::String& text) noexcept;

    /** Parses text into result; fails (leaving result void) when the text is
        nested too deeply or is not JSON. */
    static juce::Result parse (const juce::String& text, juce::var& result);

    /** Parses bytes from outside; fails when they are not valid UTF-8 (JUCE's
        string walking trusts the encoding and can read past the end of a
        malformed sequence), nested too deeply or not JSON. */
    static juce::Result parseUtf8 (const void* data, size_t numBytes, juce::var& result);
};

} // namespace orvale
