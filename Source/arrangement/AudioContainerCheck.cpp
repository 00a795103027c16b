#include "AudioContainerCheck.h"

namespace orvale
{

namespace
{
/** Four bytes of a file as printable text ("?" for anything else): a chunk
    id from outside may hold any byte, and JUCE's ASCII strings assert on
    the ones above 127. */
juce::String fourCC (const char* bytes)
{
    juce::String text;

    for (int i = 0; i < 4; ++i)
    {
        const auto c = (unsigned char) bytes[i];
        text += (c >= 0x20 && c < 0x7f) ? (juce::juce_wchar) c : (juce::juce_wchar) '?';
    }

    return text;
}

/** Walks the chunks after a 12-byte RIFF or FORM header. */
juce::String walkChunks (juce::InputStream& stream, juce::int64 total, bool bigEndian, bool sizesInDs64)
{
    constexpr int maxChunks = 100000;
    juce::int64 position = 12;

    for (int count = 0; position + 8 <= total; ++count)
    {
        if (count >= maxChunks)
            return "damaged: more than " + juce::String (maxChunks) + " chunks";

        char id[5] {};

        if (! stream.setPosition (position) || stream.read (id, 4) != 4)
            return "truncated: a chunk header is cut off";

        const auto raw = (juce::uint32) (bigEndian ? stream.readIntBigEndian() : stream.readInt());
        const auto name = fourCC (id);
        const bool audioData = name == "data" || name == "SSND";
        const auto left = total - (position + 8);

        // RF64 keeps the real sizes of the big chunks in its ds64 chunk and
        // writes 0xFFFFFFFF in their headers; the walk ends there.
        if (sizesInDs64 && raw == 0xffffffffu)
            return {};

        // Audio data that runs past the end is a file cut short, which the
        // analysis reports itself; nothing can follow it.
        if (audioData && (juce::int64) raw > left)
            return {};

        if ((juce::int64) raw > left)
            return "damaged: the " + name.trim() + " chunk claims " + juce::String ((juce::int64) raw) + " bytes, "
                   + juce::String (left) + " are left";

        position += 8 + (juce::int64) raw + (juce::int64) (raw & 1u);
    }

    return {};
}
} // namespace

juce::String AudioContainerCheck::findDamage (juce::InputStream& stream)
{
    const auto start = stream.getPosition();
    const auto total = stream.getTotalLength();
    char header[12] {};

    if (total < 12 || stream.read (header, 12) != 12)
    {
        stream.setPosition (start);
        return {};
    }

    const auto tag = fourCC (header);
    const auto form = fourCC (header + 8);
    juce::String damage;

    if ((tag == "RIFF" || tag == "RF64") && form == "WAVE")
        damage = walkChunks (stream, total, false, tag == "RF64");
    else if (tag == "FORM" && (form == "AIFF" || form == "AIFC"))
        damage = walkChunks (stream, total, true, false);

    stream.setPosition (start);
    return damage;
}

} // namespace orvale
