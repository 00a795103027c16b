#include "PreferencesCodec.h"

#include "core/Utf8Text.h"

#include <cctype>
#include <cstring>

namespace orvale
{

namespace
{
bool startsWith (const char* p, const char* end, const char* token) noexcept
{
    for (; *token != 0; ++p, ++token)
        if (p >= end || *p != *token)
            return false;

    return true;
}

/** Where the first occurrence of token at or after p ends, or end. */
const char* skipPast (const char* p, const char* end, const char* token) noexcept
{
    const auto length = std::strlen (token);

    for (; p + length <= end; ++p)
        if (std::memcmp (p, token, length) == 0)
            return p + length;

    return end;
}

/** Whether every "&" begins one of the references JUCE writes: the five
    named ones or a terminated numeric one. JUCE 7.0.5's parser reads past
    the end of its text on an unterminated numeric reference at the end (the
    fuzzer found it), and expands unknown ones as it likes. */
bool referencesAreWellFormed (const char* p, const char* end) noexcept
{
    for (; p < end; ++p)
    {
        if (*p != '&')
            continue;

        bool known = false;

        for (const char* name : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
            known = known || startsWith (p, end, name);

        if (! known && startsWith (p, end, "&#"))
        {
            const char* q = p + 2;
            const bool hex = q < end && (*q == 'x' || *q == 'X');
            q += hex ? 1 : 0;
            int digits = 0;

            while (q < end && digits < 8 && (std::isdigit ((unsigned char) *q) || (hex && std::isxdigit ((unsigned char) *q))))
            {
                ++q;
                ++digits;
            }

            known = digits > 0 && q < end && *q == ';';
        }

        if (! known)
            return false;
    }

    return true;
}
} // namespace

bool PreferencesCodec::isStructureSafe (const char* text, std::size_t size) noexcept
{
    const char* p = text;
    const char* end = text + size;
    int depth = 0;

    if (! referencesAreWellFormed (p, end))
        return false;

    // The one processing instruction a properties file has is the XML
    // declaration at its start. Anything else beginning "<?" or "<!" (a
    // document type, an entity, a comment, CDATA) is refused: no writer of
    // these files makes one, and JUCE's parser loops for good on a
    // processing instruction followed by text inside an element.
    if (startsWith (p, end, "<?xml"))
    {
        p = skipPast (p + 5, end, "?>");

        if (p == end)
            return false;
    }

    while (p < end)
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (startsWith (p, end, "<!") || startsWith (p, end, "<?"))
            return false;

        {
            const bool closing = startsWith (p, end, "</");
            char quote = 0;
            const char* q = p + 1;

            // To the tag's end, over quoted attribute values. A "<" in a tag,
            // quoted or not, is no XML: the parser and this scan would read
            // the rest differently, so it is refused, as is a tag that never
            // ends.
            for (; q < end; ++q)
            {
                if (*q == '<')
                    return false;

                if (quote != 0)
                    quote = *q == quote ? 0 : quote;
                else if (*q == '"' || *q == '\'')
                    quote = *q;
                else if (*q == '>')
                    break;
            }

            if (q >= end)
                return false;

            const bool selfClosing = q > p && *(q - 1) == '/';

            if (closing)
                depth = std::max (0, depth - 1);
            else if (! selfClosing && ++depth > maxDepth)
                return false;

            p = q + 1;
        }
    }

    return true;
}

bool PreferencesCodec::decode (const void* data, std::size_t size, juce::StringPairArray& out)
{
    if (data == nullptr || size == 0 || size > maxBytes || ! Utf8Text::isValid (data, size))
        return false;

    if (! isStructureSafe (static_cast<const char*> (data), size))
        return false;

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (data), (int) size);
    juce::XmlDocument parser (text);
    const auto root = parser.getDocumentElementIfTagMatches ("PROPERTIES");

    if (root == nullptr)
        return false;

    auto values = out; // keeps the caller's choice of key case
    values.clear();

    for (auto* e : root->getChildWithTagNameIterator ("VALUE"))
    {
        const auto name = e->getStringAttribute ("name");

        if (name.isEmpty())
            continue;

        // An XML value, as JUCE stores one. Not written on a single line:
        // JUCE 7.0.5 writes a null newline (and crashes) for an element
        // nested after text in that format, the fuzzer found.
        const auto* child = e->getFirstChildElement();
        auto format = juce::XmlElement::TextFormat().withoutHeader();
        format.newLineChars = "";
        values.set (name, child != nullptr ? child->toString (format) : e->getStringAttribute ("val"));
    }

    out = values;
    return true;
}

juce::String PreferencesCodec::encode (const juce::StringPairArray& values)
{
    juce::XmlElement root ("PROPERTIES");

    for (int i = 0; i < values.size(); ++i)
    {
        auto* e = root.createNewChildElement ("VALUE");
        e->setAttribute ("name", values.getAllKeys()[i]);
        e->setAttribute ("val", values.getAllValues()[i]);
    }

    auto format = juce::XmlElement::TextFormat();
    format.newLineChars = "\n";
    return root.toString (format);
}

} // namespace orvale
