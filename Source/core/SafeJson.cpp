/*
 * Guards JUCE's recursive JSON parser by counting nesting before parsing. measureNestingDepth
 * scans raw bytes once, tracking string and escape state, and parse refuses anything deeper than
 * maxNestingDepth. parseUtf8 cuts outside bytes at the first zero byte, rejects invalid UTF-8,
 * then goes through parse.
 */
#include "SafeJson.h"
#include "core/Utf8Text.h"

#include <cstring>
#include <limits>

namespace orvale
{

int SafeJson::measureNestingDepth (const juce::String& text) noexcept
{
    return measureNestingDepth (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

int SafeJson::measureNestingDepth (const char* utf8, size_t numBytes) noexcept
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;

    // A zero byte ends the scan even when numBytes is larger, matching where the parsed string
    // itself ends.
    for (size_t i = 0; i < numBytes && utf8[i] != 0; ++i)
    {
        const auto c = utf8[i];

        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;

            continue;
        }

        if (c == '"')
        {
            inString = true;
        }
        else if (c == '[' || c == '{')
        {
            // Returning as soon as the limit is passed gives maxNestingDepth + 1 (257) without
            // scanning the rest; for [1,"]"] deepest stays 1, since the quoted ] is skipped.
            deepest = juce::jmax (deepest, ++depth);

            if (deepest > maxNestingDepth)
                return deepest;
        }
        else if ((c == ']' || c == '}') && depth > 0)
        {
            --depth;
        }
    }

    return deepest;
}

juce::Result SafeJson::parse (const juce::String& text, juce::var& result)
{
    result = juce::var();

    if (measureNestingDepth (text) > maxNestingDepth)
        return juce::Result::fail ("JSON nested deeper than " + juce::String (maxNestingDepth) + " levels");

    return juce::JSON::parse (text, result);
}

juce::Result SafeJson::parseUtf8 (const void* data, size_t numBytes, juce::var& result)
{
    result = juce::var();

    if (data == nullptr || numBytes > (size_t) std::numeric_limits<int>::max())
        return juce::Result::fail ("no JSON text");

    // The text ends at a zero byte, as JUCE's strings do; nothing after it
    // is looked at.
    const auto* bytes = static_cast<const char*> (data);
    const auto length = (int) ::strnlen (bytes, numBytes);

    if (! Utf8Text::isValid (bytes, (size_t) length))
        return juce::Result::fail ("JSON text is not valid UTF-8");

    return parse (juce::String::fromUTF8 (bytes, length), result);
}

} // namespace orvale
