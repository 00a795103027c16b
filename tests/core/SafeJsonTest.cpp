#include "core/SafeJson.h"

#include <gtest/gtest.h>

#include <cstring>

using orvale::SafeJson;

TEST (SafeJson, MeasuresNestingOutsideStrings)
{
    struct Case { const char* text; int depth; };

    for (auto c : { Case { "1", 0 }, Case { "[]", 1 }, Case { "{\"a\":[1,{\"b\":[]}]}", 4 },
                    Case { "\"[[[[\"", 0 }, Case { "[\"\\\"[[\"]", 1 }, Case { "]]][", 1 } })
        EXPECT_EQ (SafeJson::measureNestingDepth (juce::String (c.text)), c.depth) << c.text;
}

// Found by the fuzzer: bytes that are not UTF-8 made JUCE's string walking
// read past the end of the buffer.
TEST (SafeJson, RefusesMalformedUtf8WithoutReadingPastTheEnd)
{
    const unsigned char crash[] = { 0xff, 0xff, 0xff, 0xff, 0xff, 0x00, '{', '"', 'o', 'r', 'v', 'a', 'l', 'e', '"', ':', ' ',
                                    '{', '"', 'b', 'p', 'm', '"', ':', ' ', '9', '8', ',', 0xff, 0xff, 0xff, 0xff, 0xff, 'a' };
    juce::var result;
    EXPECT_TRUE (SafeJson::parseUtf8 (crash, sizeof (crash), result).failed());
    EXPECT_TRUE (result.isVoid());

    const unsigned char truncated[] = { '[', '"', 0xe2, 0x82 }; // a three-byte sequence cut short
    EXPECT_TRUE (SafeJson::parseUtf8 (truncated, sizeof (truncated), result).failed());

    // Over-long and surrogate encodings: JUCE takes "\xc0\x80" for a NUL
    // that one of its length counts sees and the other does not.
    for (const char* bad : { "[\"a\xc0\x80\"]", "[\"\xe0\x80\xaf\"]", "[\"\xed\xa0\x80\"]", "[\"\xf4\x90\x80\x80\"]" })
        EXPECT_TRUE (SafeJson::parseUtf8 (bad, std::strlen (bad), result).failed()) << bad;

    const char good[] = "{\"label\": \"Caf\xc3\xa9\"}";
    ASSERT_TRUE (SafeJson::parseUtf8 (good, sizeof (good) - 1, result).wasOk());
    EXPECT_EQ (result["label"].toString(), juce::String::fromUTF8 ("Caf\xc3\xa9"));
}

TEST (SafeJson, RefusesDeepNestingWithoutRecursing)
{
    // Deep enough to overflow the stack in a recursive parser.
    const auto hostile = juce::String::repeatedString ("[", 500000);
    juce::var result;
    const auto r = SafeJson::parse (hostile, result);
    EXPECT_TRUE (r.failed());
    EXPECT_TRUE (result.isVoid());
}

TEST (SafeJson, AcceptsTheDeepestAllowedNesting)
{
    const int n = SafeJson::maxNestingDepth;
    const auto text = juce::String::repeatedString ("[", n) + juce::String::repeatedString ("]", n);
    juce::var result;
    EXPECT_TRUE (SafeJson::parse (text, result).wasOk());
    EXPECT_TRUE (result.isArray());

    const auto tooDeep = "[" + text + "]";
    EXPECT_TRUE (SafeJson::parse (tooDeep, result).failed());
}

TEST (SafeJson, ParsesOrdinaryObjects)
{
    juce::var result;
    ASSERT_TRUE (SafeJson::parse ("{\"x\": 1.5, \"y\": \"[\"}", result).wasOk());
    EXPECT_EQ ((double) result["x"], 1.5);
    EXPECT_EQ (result["y"].toString(), "[");
}
