/*
 * Checks how AnalysisIdentity converts to and from juce::var, tolerating missing fields and
 * non-objects, and that its Hash functor folds the three strings in field order so it can key an
 * unordered_map.
 */
#include "arrangement/AnalysisIdentity.h"
#include "core/CityHash.h"

#include <gtest/gtest.h>

#include <unordered_map>

using orvale::AnalysisIdentity;

TEST (AnalysisIdentity, JsonFormRoundTripsAndToleratesGaps)
{
    const AnalysisIdentity id { "abc123", "1.0.0", "35ea7e" };
    EXPECT_EQ (juce::JSON::toString (id.toVar(), true), "{\"contentHash\": \"abc123\", \"analyzerVersion\": \"1.0.0\", \"configHash\": \"35ea7e\"}");
    EXPECT_EQ (AnalysisIdentity::fromVar (id.toVar()), id);

    // Only configHash is given: the other fields come back empty, yet the identity is not empty.
    const auto partial = AnalysisIdentity::fromVar (juce::JSON::parse ("{\"configHash\": \"x\"}"));
    EXPECT_TRUE (partial.contentHash.isEmpty());
    EXPECT_EQ (partial.configHash, "x");
    EXPECT_FALSE (partial.isEmpty());

    EXPECT_TRUE (AnalysisIdentity::fromVar (juce::var (42)).isEmpty());
    EXPECT_TRUE (AnalysisIdentity::fromVar (juce::JSON::parse ("[1]")).isEmpty());
}

TEST (AnalysisIdentity, HashCombinesTheThreeCityHashes)
{
    const AnalysisIdentity id { "a", "abc", "" };
    // The expected value is cityHash64 of contentHash, analyzerVersion and configHash, each folded
    // into the running value with the same shifts and constant.
    std::uint64_t d = orvale::cityHash64 ("a", 1);
    d ^= orvale::cityHash64 ("abc", 3) + 0x9e3779b9 + (d << 6) + (d >> 2);
    d ^= orvale::cityHash64 ("", 0) + 0x9e3779b9 + (d << 6) + (d >> 2);
    EXPECT_EQ (AnalysisIdentity::Hash() (id), (std::size_t) d);

    // Usable as a map key; the order of the fields matters.
    std::unordered_map<AnalysisIdentity, int, AnalysisIdentity::Hash> map;
    map[id] = 1;
    // Swapping the first two fields makes a second key rather than a collision.
    map[{ "abc", "a", "" }] = 2;
    EXPECT_EQ (map.size(), 2u);
    EXPECT_EQ (map.at (id), 1);
}
