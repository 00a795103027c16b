#include "ui/RepaintThrottle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using orvale::ContentKey;
using orvale::RepaintThrottle;

namespace
{
std::uint64_t keyOf (float a, float b)
{
    return ContentKey().add (a).add (b).value();
}
} // namespace

TEST (ContentKey, EqualDrawingsGiveEqualKeysAndAnyChangeAnother)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ (keyOf (nan, 1.0f), keyOf (-nan, 1.0f));
    EXPECT_EQ (keyOf (0.0f, 1.0f), keyOf (-0.0f, 1.0f));
    EXPECT_NE (keyOf (1.0f, 2.0f), keyOf (2.0f, 1.0f));
    EXPECT_NE (keyOf (1.0f, 2.0f), keyOf (1.0f, std::nextafter (2.0f, 3.0f)));
    EXPECT_NE (ContentKey().add (juce::String ("ab")).add (juce::String ("c")).value(),
               ContentKey().add (juce::String ("a")).add (juce::String ("bc")).value());
}

TEST (RepaintThrottle, AViewOffScreenIsNeitherPaintedNorHeldBack)
{
    // Not on the desktop: a change is reported (the view's poll is not idle),
    // but nothing is painted and nothing waits to be, so a view hidden in a
    // collapsed panel does not keep a timer running for it.
    juce::Component hidden;
    hidden.setSize (200, 100);
    RepaintThrottle throttle (10.0);
    const auto a = keyOf (1.0f, 2.0f);

    EXPECT_TRUE (throttle.request (hidden, a));
    EXPECT_FALSE (throttle.shows (a));
    EXPECT_FALSE (throttle.isHeldBack());
    EXPECT_TRUE (throttle.request (hidden, a));
}
