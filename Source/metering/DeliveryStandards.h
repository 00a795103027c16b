#pragma once

#include <juce_core/juce_core.h>

#include <limits>
#include <optional>
#include <vector>

namespace orvale
{

/** The written delivery requirements a programme is judged against
    (broadcast, podcast, audiobook and one the user sets), and the verdict
    on a programme's readings: each criterion with its number, its limit and
    pass or fail, and the whole. One table for the targets view, the
    file-analysis card, the exported reports and vantor-analyse. No
    components; any thread. */
struct DeliveryStandards
{
    static constexpr double none = std::numeric_limits<double>::quiet_NaN();

    /** What a criterion measures; each reading has a key shared with the
        reports' columns. */
    enum class Measure
    {
        integratedLufs,
        truePeakDbtp,
        maxShortTermLufs,
        maxMomentaryLufs,
        rmsDbfs,
        samplePeakDbfs,
        noiseFloorDbfs
    };

    /** A window around a target (target ± tolerance), an upper limit
        (high only) or a range (low and high). */
    struct Criterion
    {
        Measure measure = Measure::integratedLufs;
        double low = none;
        double high = none;
        double target = none;
        double tolerance = none;
    };

    struct Standard
    {
        juce::String id;
        juce::String name;
        /** Where its numbers come from, in words for the user. */
        juce::String source;
        std::vector<Criterion> criteria;
        /** Loudness range is shown with the verdict but not judged. */
        bool showsLoudnessRange = false;
    };

    /** A standard the user sets; kept in the session and the preferences. */
    struct Custom
    {
        double targetLufs = -23.0;
        double toleranceLu = 1.0;
        double truePeakCeilingDbtp = -1.0;
        /** NaN: no limit on short-term loudness. */
        double maxShortTermLufs = none;

        bool operator== (const Custom& other) const noexcept;
        /** Every number brought into a range a standard can have. */
        Custom clamped() const noexcept;
    };

    /** A programme's readings; NaN where there is none (yet). */
    struct Readings
    {
        double integratedLufs = none;
        double truePeakDbtp = none;
        double maxShortTermLufs = none;
        double maxMomentaryLufs = none;
        double rmsDbfs = none;
        double samplePeakDbfs = none;
        double noiseFloorDbfs = none;
        double loudnessRangeLu = none;

        double valueOf (Measure measure) const noexcept;
    };

    enum class Outcome
    {
        pass,
        fail,
        /** Live, while a reading does not exist yet. */
        waiting
    };

    struct Line
    {
        Criterion criterion;
        double value = none;
        Outcome outcome = Outcome::waiting;
        juce::String name;      // "Integrated"
        juce::String valueText; // "-22.7 LUFS"
        juce::String limitText; // "-23 ±0.5"
        /** "Integrated -22.7 LUFS ✓ -23 ±0.5" */
        juce::String text() const;
    };

    struct Verdict
    {
        juce::String standardId, standardName;
        std::vector<Line> lines;
        Outcome overall = Outcome::waiting;
        /** "7.2 LU (not judged)" where the standard shows it, else empty. */
        juce::String loudnessRangeText;
        /** "Pass", "Fail" or "Waiting". */
        juce::String overallText() const;
    };

    static const std::vector<Standard>& table();
    /** The standard of that id ("custom" is built from `custom`). */
    static std::optional<Standard> find (const juce::String& id, const Custom& custom);
    /** The same, with the custom standard's defaults. */
    static std::optional<Standard> find (const juce::String& id);
    static Standard makeCustom (const Custom& custom);

    /** Judges the readings. A value is judged as it is shown, to a tenth of
        a dB, so that a verdict never contradicts the number beside it. A
        missing reading waits while the programme plays and fails once it
        has ended (`final`). */
    static Verdict judge (const Standard& standard, const Readings& readings, bool final);

    /** The integrated-loudness window the standard allows, when it has one. */
    static std::optional<juce::Range<double>> integratedWindow (const Standard& standard);

    /** The key of a measure's reading in the reports ("integratedLufs"). */
    static const char* keyOf (Measure measure);
    static juce::String nameOf (Measure measure);
    static juce::String unitOf (Measure measure);
    static juce::String outcomeKey (Outcome outcome); // "pass", "fail", "waiting"

    /** The verdict as the JSON reports hold it. */
    static juce::var toVar (const Verdict& verdict);
};

} // namespace orvale
