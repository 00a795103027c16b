#include "SafeJson.h"

namespace orvale
{

int SafeJson::measureNestingDepth (juce::StringRef text) noexcept
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;

    for (auto p = text.text; ! p.isEmpty(); ++p)
    {
        const auto c = *p;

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

} // namespace orvale
