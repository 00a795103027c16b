#include "core/SafeJson.h"

#include <gtest/gtest.h>

using orvale::SafeJson;

TEST (SafeJson, MeasuresNestingOutsideStrings)
{
    struct Case { const char* text; int depth; };

    for (auto c : { Case { "1", 0 }, Case { "[]", 1 }, Case { "{\"a\":[1,{\"b\":[]}]}", 4 },
                    Case { "\"[[[[\"", 0 }, Case { "[\"\\\"[[\"]", 1 }, Case { "]]][", 1 } })
        EXPECT_EQ (SafeJson::measureNestingDepth (c.text), c.depth) << c.text;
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
