#pragma once

#include <juce_core/juce_core.h>

namespace orvale
{

/** Text from bytes that came from outside. JUCE walks UTF-8 on trust: a
    malformed sequence can make it read past the end, and an over-long
    encoding of NUL ("\xc0\x80") makes two of its length counts disagree. Only
    the shortest encodings of code points 1 ... 0x10FFFF outside the
    surrogates count as valid here. */
struct Utf8Text
{
    /** The length of the valid sequence at p (at most n bytes), or 0. */
    static int sequenceLength (const unsigned char* p, size_t n) noexcept;

    static bool isValid (const void* data, size_t numBytes) noexcept;

    /** The bytes as text, each byte that does not begin a valid sequence
        replaced by "?"; a NUL byte ends the text. */
    static juce::String fromBytes (const void* data, size_t numBytes);
};

} // namespace orvale
