#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace orvale
{

/** The preferences file's text: JUCE's properties XML (a PROPERTIES root of
    VALUE elements with name and val attributes, or an XML value as the
    element's child), read as text from outside. The file is checked before
    the XML parser sees it: strict UTF-8, at most maxBytes, at most maxDepth
    nested elements (JUCE's parser recurses once per level, and 50,000
    levels took a host down at plug-in scan), no document type (its external
    entities could name any file, /dev/zero included), and no processing
    instruction, comment or CDATA after the XML declaration (none is ever
    written, and one case makes JUCE's parser loop for good). */
class PreferencesCodec
{
public:
    static constexpr std::size_t maxBytes = 1024 * 1024;
    static constexpr int maxDepth = 32;

    /** Every key and value of the text; false (out untouched) when it is not
        a preferences file this code can trust. Any thread. */
    static bool decode (const void* data, std::size_t size, juce::StringPairArray& out);

    /** The file's text for these keys and values. */
    static juce::String encode (const juce::StringPairArray& values);

    /** Whether the text stays within the depth limit and holds nothing but
        the declaration, elements, attributes and text; a scan that does not
        recurse. */
    static bool isStructureSafe (const char* text, std::size_t size) noexcept;
};

} // namespace orvale
