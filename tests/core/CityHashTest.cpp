/*
 * Pins cityHash64 to fixed reference hashes for inputs of several lengths, including a 1000-byte
 * cycling alphabet and a null pointer. It also pins the SHA-256 of the default configuration text,
 * computed through JUCE, so a change to either function or to that text fails here.
 */
#include "core/CityHash.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

#include <cstring>

namespace
{
// Both tests read this exact text, so editing it breaks the hash expectation and the SHA-256
// expectation together.
const char* const defaultConfigText =
    "bassUpperHz=250.000000;midUpperHz=4000.000000;highUpperHz=16000.000000;fftOrder=12;analyzerVersion=1.0.0;";
}

// Reference values from CityHash 1.0; every length class (0-16, 17-32, 33-64
// and the 64-byte loop) is represented.
TEST (CityHash, MatchesRelease1_0)
{
    struct Case { const char* text; std::uint64_t hash; };

    for (auto c : { Case { "", 0x9ae16a3b2f90404fULL }, Case { "a", 0x2420662cd003acfaULL },
                    Case { "abc", 0x3a912f483a4ece31ULL }, Case { "hello world", 0xabe4036b6bb6a0a5ULL },
                    Case { "SIGSEGV|render|2.0.0", 0x4239dfde101b5806ULL },
                    Case { "UnknownException|UnknownException|2.0.0", 0xe8e42adf574ed39dULL },
                    Case { "Crash detected (no metadata)2.0.0", 0xfeb44aa84b41af9bULL },
                    Case { defaultConfigText, 0x25e2cb53129596baULL } })
        EXPECT_EQ (orvale::cityHash64 (c.text, std::strlen (c.text)), c.hash) << c.text;

    // Builds 1000 bytes of a..z repeated, which is 15 × 64 + 40: many passes of the 64-byte loop
    // plus a partial tail.
    std::string cycling;
    for (int i = 0; i < 1000; ++i)
        cycling += (char) ('a' + i % 26);

    EXPECT_EQ (orvale::cityHash64 (cycling.data(), cycling.size()), 0x8adc36af90de2cd1ULL);
    // A null pointer with length 5 hashes to the same value as the empty string, so a null input
    // counts as no bytes whatever length is given.
    EXPECT_EQ (orvale::cityHash64 (nullptr, 5), 0x9ae16a3b2f90404fULL);
}

TEST (CityHash, DefaultConfigurationSha256)
{
    EXPECT_EQ (juce::SHA256 (defaultConfigText, std::strlen (defaultConfigText)).toHexString(),
               "35ea7ebac99602b1885fe328656fa426b4ea77d7bef259ea7b5559b93830b41d");
}
