/*
 * Turns an integrated loudness and an optional true peak into what each preset would do to a
 * track, and into the texts shown for it. The preset table is built once on first use and looked
 * up by id, falling back on its first entry. Readings at or below -119.9 count as missing in every
 * check and formatter. makeReport always applies a reduction, applies a raise only when the
 * preset's turnsUp is set, caps that raise at the true-peak ceiling unless the preset is a
 * reference, and then derives post-normalisation peak, margin, status and warning from the final
 * change.
 */
#include "PlatformTargets.h"

#include <cmath>

namespace orvale
{

namespace
{
// -120 stands for "nothing measured"; it is not a reading.
constexpr float missingAtOrBelow = -119.9f;
} // namespace

const std::vector<PlatformTargets::Preset>& PlatformTargets::presets()
{
    // Fields in order: id, label, target, turnsUp, reservedFlag, normalisationKind, reserved,
    // referenceOnly, note, truePeakCeiling; kind 3 is reported as no normalisation, and
    // referenceOnly 1 marks the two reference rows.
    static const std::vector<Preset> table {
        { "apple_music", "Apple Music", -16.0, true, false, 2, 0, 0, "Compiled by industry sources (MeterPlugs / iZotope)", -1.0 },
        { "spotify_default", "Spotify (Default)", -14.0, true, false, 2, 0, 0, {}, -1.0 },
        { "youtube", "YouTube", -14.0, false, false, 0, 0, 0, {}, -1.0 },
        { "soundcloud", "SoundCloud", 0.0, false, false, 3, 0, 0, {}, -1.0 },
        { "amazon_music", "Amazon Music", -14.0, false, false, 0, 0, 0, {}, -1.0 },
        { "tidal", "TIDAL", -14.0, false, false, 1, 0, 0, {}, -1.0 },
        { "pandora", "Pandora", -14.0, true, false, 0, 0, 0, "Does not use LUFS directly", -1.0 },
        { "deezer", "Deezer", -15.0, false, false, 0, 0, 0, {}, -1.0 },
        { "cd", "CD", -9.0, true, false, 0, 0, 1, "Reference target for physical masters (no platform normalization)", -0.1 },
        { "club", "CLUB", -6.0, true, false, 0, 0, 1, "Reference target for DJ/festival playback systems", -1.0 },
    };

    return table;
}

const PlatformTargets::Preset& PlatformTargets::presetById (const juce::String& id)
{
    for (const auto& p : presets())
        if (p.id == id)
            return p;

    // Callers cannot tell a miss from a match: an unknown id quietly yields the first preset.
    return presets().front();
}

juce::String PlatformTargets::previewText (int choice, std::optional<float> integratedLufs)
{
    // Out-of-range choices clamp, so -1 picks the first choice and 7 the last.
    const auto& c = previewChoices[(size_t) juce::jlimit (0, numPreviewChoices - 1, choice)];
    const double target = presetById (c.presetId).target;
    const auto suffix = juce::String (c.label) + " (" + juce::String (target, 1) + " LUFS)";

    if (integratedLufs.has_value() && isFiniteMeterValue (*integratedLufs))
    {
        // Target minus measured: at -14 LUFS target and -9.3 measured this is -4.7, reported as
        // turning down by -4.7 dB; within 0.05 either way counts as no change, matching
        // formatChangeDb.
        const double gain = target - (double) *integratedLufs;

        if (gain > 0.05)
            return "Preview: Turn up " + formatChangeDb (gain) + " to hit " + suffix;

        if (gain < -0.05)
            return "Preview: Turn down " + formatChangeDb (gain) + " to hit " + suffix;

        return "Preview: No gain change to hit " + suffix;
    }

    // With no usable reading the preview names the target and waits.
    return "Preview: " + suffix + juce::String::fromUTF8 (" \xe2\x80\xa2 waiting for integrated LUFS");
}

bool PlatformTargets::isFiniteMeterValue (float value) noexcept
{
    // NaN, infinities and the missing marker all fail.
    return std::isfinite (value) && value > missingAtOrBelow;
}

bool PlatformTargets::isValidIntegratedLufs (float lufs, double played) noexcept
{
    // Also needs at least minimumPlayedSeconds of playback.
    return isFiniteMeterValue (lufs) && played >= minimumPlayedSeconds;
}

juce::String PlatformTargets::formatLufs (float value)
{
    return isFiniteMeterValue (value) ? juce::String (value, 1) : juce::String ("--");
}

juce::String PlatformTargets::formatDb (float value)
{
    return formatLufs (value);
}

juce::String PlatformTargets::formatChangeDb (double value)
{
    if (! std::isfinite (value))
        return "--";

    if (std::abs (value) < 0.05)
        return "0.0 dB";

    // 3.14 prints "+3.1 dB" and -2.0 prints "-2.0 dB"; magnitudes under 0.05 print "0.0 dB", so no
    // signed zero appears.
    return (value > 0.0 ? "+" : "") + juce::String (value, 1) + " dB";
}

juce::String PlatformTargets::formatAmountDb (double value)
{
    // Negative amounts print as 0.0.
    return std::isfinite (value) ? juce::String (std::max (value, 0.0), 1) : juce::String ("--");
}

juce::String PlatformTargets::formatTargetCell (const Preset& preset)
{
    if (preset.normalisationKind == 3)
        return "N/A";

    // One preset id gets a tilde before its target.
    return (preset.id == "pandora" ? "~" : "") + juce::String (preset.target, 1);
}

PlatformTargets::Report PlatformTargets::makeReport (const Preset& preset, float lufs,
                                                         std::optional<float> truePeak, bool valid)
{
    Report report;

    // An invalid reading returns the default report: not valid, with "--" texts.
    if (! valid)
        return report;

    if (preset.normalisationKind == 3)
    {
        report.changeText = "N/A";
        report.statusText = "No normalization";
        return report;
    }

    const double diff = preset.target - (double) lufs;
    // At -14 target and -18 measured, a preset without turnsUp leaves the track alone (0) while
    // one with it would raise by 4.
    double change = (diff < 0.0 || preset.turnsUp) ? diff : 0.0;

    // Platforms raise a quiet track only until its true peak reaches their
    // ceiling; the reference targets are plain differences.
    if (change > 0.0 && preset.referenceOnly == 0 && truePeak.has_value() && std::isfinite (*truePeak))
        change = std::min (change, std::max (preset.truePeakCeiling - (double) *truePeak, 0.0));

    // With a raise of 4 dB, a true peak of -2 dBTP and a -1 ceiling, the cap above has cut change
    // to 1.
    report.valid = true;
    report.change = change;
    report.changeText = formatChangeDb (change);

    // Nothing turns a CD or a club system's feed up or down: those rows say
    // where the track sits against the reference level, not what a player does.
    const bool reference = preset.referenceOnly != 0;
    // Whole targets print without decimals: -9.0 reads "-9", -14.5 reads "-14.5".
    const auto level = (preset.target == std::round (preset.target) ? juce::String (juce::roundToInt (preset.target)) : juce::String (preset.target, 1))
                       + " LUFS reference";

    // For reference rows a positive change means the track sits below the level: -11.4 LUFS
    // against -9 reads 2.4 dB below.
    if (reference && std::abs (change) > 0.05)
        report.statusText = juce::String (std::abs (change), 1) + (change > 0.0 ? " dB below the " : " dB above the ") + level;
    else if (reference)
        report.statusText = "At the " + level;
    else if (change < -0.05)
        report.statusText = "Will be turned down " + juce::String (std::abs (change), 1) + " dB";
    else if (change > 0.05)
        report.statusText = "Will be turned up " + juce::String (change, 1) + " dB";
    else
        report.statusText = "No change";

    if (truePeak.has_value() && std::isfinite (*truePeak))
    {
        report.hasPostNormTruePeak = true;
        // A change of -5 dB on a +0.3 dBTP peak lands at -4.7 dBTP, leaving a 3.7 dB margin under
        // a -1 ceiling.
        report.postNormTruePeak = change + (double) *truePeak;
        report.margin = preset.truePeakCeiling - report.postNormTruePeak;

        // A hundredth of a dB is below what the report shows.
        if (report.postNormTruePeak > preset.truePeakCeiling + 0.005)
            // Short enough for the status column: the row says the level.
            report.warningText = reference ? "True peak " + juce::String (-report.margin, 1) + " dB over " + juce::String (preset.truePeakCeiling, 1)
                                                 + " dBTP there"
                                           : "Potential distortion risk after normalization (margin " + juce::String (report.margin, 1) + " dB)";
    }

    return report;
}

} // namespace orvale
