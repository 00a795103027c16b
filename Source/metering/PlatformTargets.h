#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <vector>

namespace orvale
{

/** What streaming platforms and reference targets would do to a track's
    level: their presets, the normalisation arithmetic and the texts each
    report shows. One set of rules for the targets view, the file-analysis
    card, the exported report and vantor-analyse. No components; any thread. */
struct PlatformTargets
{
    struct Preset
    {
        juce::String id;
        juce::String label;
        double target = -14.0;
        bool turnsUp = false;
        bool reservedFlag = false;
        int normalisationKind = 0;
        int reserved = 0;
        int referenceOnly = 0;
        juce::String note;
        double truePeakCeiling = -1.0;
    };

    struct Report
    {
        bool valid = false;
        bool hasPostNormTruePeak = false;
        double change = 0.0;
        double postNormTruePeak = 0.0;
        double margin = 0.0;
        juce::String changeText { "--" };
        juce::String statusText { "--" };
        juce::String warningText;
    };

    /** The top bar's preview: one of a few presets, under a short name. */
    struct PreviewChoice
    {
        const char* presetId;
        const char* label;
    };

    static constexpr int numPreviewChoices = 5;
    /** In the order the stored choice numbers them. */
    static constexpr std::array<PreviewChoice, numPreviewChoices> previewChoices { {
        { "spotify_default", "Spotify" },
        { "apple_music", "Apple Music" },
        { "youtube", "YouTube" },
        { "club", "CLUB" },
        { "cd", "CD" },
    } };

    /** A live integrated loudness is reported only after this much playback. */
    static constexpr double minimumPlayedSeconds = 8.0;

    static const std::vector<Preset>& presets();
    /** The preset of that id; the first one for an unknown id. */
    static const Preset& presetById (const juce::String& id);
    /** What the engineer would change to reach a preview choice (clamped to
        the choices) from an integrated loudness, or what the preview waits
        for while there is none. */
    static juce::String previewText (int choice, std::optional<float> integratedLufs);
    static Report makeReport (const Preset& preset, float integratedLufs, std::optional<float> truePeak, bool valid);
    static juce::String formatTargetCell (const Preset& preset);
    static juce::String formatLufs (float value);
    static juce::String formatDb (float value);
    static juce::String formatChangeDb (double value);
    static juce::String formatAmountDb (double value);
    static bool isFiniteMeterValue (float value) noexcept;
    static bool isValidIntegratedLufs (float lufs, double playedSeconds) noexcept;
};

} // namespace orvale
