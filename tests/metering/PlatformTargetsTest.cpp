/*
 * Tests for PlatformTargets: previewText takes a choice index and an optional integrated loudness,
 * and it describes the gain change needed to reach that choice's preset target. presetById maps a
 * choice's id to its preset.
 */
#include "metering/PlatformTargets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using orvale::PlatformTargets;

TEST (PlatformTargets, ThePreviewWaitsForARealReading)
{
    // fromUTF8 is used because the expected text holds escaped multibyte characters.
    const auto waiting = juce::String::fromUTF8 ("Preview: Spotify (-14.0 LUFS) \xe2\x80\xa2 waiting for integrated LUFS");

    // "Nothing measured" and non-numbers are not readings: no "+106 dB".
    for (const std::optional<float> none : { std::optional<float> {}, std::optional<float> (-120.0f), std::optional<float> (-200.0f),
                                             std::optional<float> (std::numeric_limits<float>::quiet_NaN()),
                                             std::optional<float> (-std::numeric_limits<float>::infinity()) })
        EXPECT_EQ (PlatformTargets::previewText (0, none), waiting);

    // -14 - (-70) = +56 dB to reach the Spotify target.
    EXPECT_EQ (PlatformTargets::previewText (0, -70.0f), "Preview: Turn up +56.0 dB to hit Spotify (-14.0 LUFS)");
}

TEST (PlatformTargets, PreviewChoicesNameTheirPresetsTargets)
{
    for (int i = 0; i < PlatformTargets::numPreviewChoices; ++i)
    {
        const auto& choice = PlatformTargets::previewChoices[(size_t) i];
        const auto& preset = PlatformTargets::presetById (choice.presetId);
        EXPECT_EQ (preset.id, juce::String (choice.presetId)) << "a choice names a preset that does not exist";
        // Feeding each preset its own target as the reading must ask for no gain change.
        EXPECT_TRUE (PlatformTargets::previewText (i, (float) preset.target).startsWith ("Preview: No gain change")) << choice.label;
    }

    // Stored numbers from outside are clamped to the choices.
    EXPECT_EQ (PlatformTargets::previewText (-3, -20.0f), PlatformTargets::previewText (0, -20.0f));
    // 99 gives the same text as index 4, and an unknown id returns the first preset.
    EXPECT_EQ (PlatformTargets::previewText (99, -20.0f), PlatformTargets::previewText (4, -20.0f));
    EXPECT_EQ (PlatformTargets::presetById ("no such platform").id, PlatformTargets::presets().front().id);
}
