/*
 * Validates UTF-8 one sequence at a time. sequenceLength decodes a lead byte and its continuation
 * bytes and accepts only shortest-form code points in range. isValid requires every sequence in
 * the range to pass. fromBytes copies the passing sequences and puts '?' for each byte that does
 * not start one.
 */
#include "core/Utf8Text.h"

#include <string>

namespace orvale
{

int Utf8Text::sequenceLength (const unsigned char* p, size_t n) noexcept
{
    // A NUL byte counts as invalid, so isValid rejects any input holding one, while fromBytes
    // stops there.
    if (n == 0 || p[0] == 0)
        return 0;

    const unsigned c = p[0];

    if (c < 0x80)
        return 1;

    int length = 0;
    std::uint32_t cp = 0, minimum = 0;

    if ((c & 0xE0) == 0xC0)      { length = 2; cp = c & 0x1F; minimum = 0x80; }
    else if ((c & 0xF0) == 0xE0) { length = 3; cp = c & 0x0F; minimum = 0x800; }
    else if ((c & 0xF8) == 0xF0) { length = 4; cp = c & 0x07; minimum = 0x10000; }
    else return 0;

    if (n < (size_t) length)
        return 0;

    for (int k = 1; k < length; ++k)
    {
        if ((p[k] & 0xC0) != 0x80)
            return 0;

        cp = (cp << 6) | (p[k] & 0x3F);
    }

    // Rejects over-long forms, such as C0 80 decoding to cp 0, below the minimum 0x80. Also
    // rejects values past 0x10FFFF and the surrogates.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;

    return length;
}

bool Utf8Text::isValid (const void* data, size_t numBytes) noexcept
{
    const auto* p = static_cast<const unsigned char*> (data);

    for (size_t i = 0; i < numBytes;)
    {
        const int length = sequenceLength (p + i, numBytes - i);

        if (length == 0)
            return false;

        i += (size_t) length;
    }

    return true;
}

juce::String Utf8Text::fromBytes (const void* data, size_t numBytes)
{
    const auto* p = static_cast<const unsigned char*> (data);
    std::string clean;
    clean.reserve (numBytes);

    for (size_t i = 0; i < numBytes && p[i] != 0;)
    {
        const int length = sequenceLength (p + i, numBytes - i);

        if (length == 0)
        {
            clean.push_back ('?');
            ++i;
            continue;
        }

        clean.append (reinterpret_cast<const char*> (p + i), (size_t) length);
        i += (size_t) length;
    }

    return juce::String::fromUTF8 (clean.data(), (int) clean.size());
}

} // namespace orvale
