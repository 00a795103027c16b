/*
 * Describes delivery standards as lists of criteria, each a bound on one measure, and judges a set
 * of readings against one of them. The fixed standards come from a static table, the user's
 * standard is built by makeCustom from clamped numbers, and find picks either one by id. judge
 * turns each criterion into a Line with the reading rounded to a tenth, its display texts and an
 * outcome, then combines the lines into an overall Outcome. toVar writes the Verdict as a
 * juce::var tree for the reports.
 */
#include "DeliveryStandards.h"

#include <cmath>

namespace orvale
{

namespace
{
using Measure = DeliveryStandards::Measure;
using Criterion = DeliveryStandards::Criterion;

Criterion window (Measure m, double target, double tolerance)
{
    // Target and tolerance are kept alongside the bounds so that limitText can show the window
    // form. For example, -23 with 0.5 gives bounds -23.5 and -22.5.
    return { m, target - tolerance, target + tolerance, target, tolerance };
}

Criterion atMost (Measure m, double limit)
{
    // There is no lower bound here; judge skips a NaN low.
    return { m, DeliveryStandards::none, limit, DeliveryStandards::none, DeliveryStandards::none };
}

Criterion between (Measure m, double low, double high)
{
    return { m, low, high, DeliveryStandards::none, DeliveryStandards::none };
}

/** To a tenth, as every reading is shown. */
double shown (double v) noexcept
{
    // Example: -22.96 becomes -23.0.
    return std::round (v * 10.0) / 10.0;
}

/** "-23" for a whole number, "-23.5" otherwise. */
juce::String compact (double v)
{
    // A value within 1e-9 of a whole number prints without decimals, so -23 prints as an integer
    // and -23.5 keeps one decimal.
    return std::abs (v - std::round (v)) < 1.0e-9 ? juce::String ((int) std::round (v)) : juce::String (v, 1);
}

juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

juce::String limitText (const Criterion& c)
{
    // The first form whose numbers are both finite wins: window, then range, then upper limit, and
    // otherwise lower limit.
    if (std::isfinite (c.target) && std::isfinite (c.tolerance))
        return compact (c.target) + utf8 (" \xc2\xb1") + juce::String (c.tolerance, 1);

    if (std::isfinite (c.low) && std::isfinite (c.high))
        return juce::String (c.low, 1) + " to " + juce::String (c.high, 1);

    if (std::isfinite (c.high))
        return utf8 ("\xe2\x89\xa4 ") + juce::String (c.high, 1);

    return utf8 ("\xe2\x89\xa5 ") + juce::String (c.low, 1);
}
} // namespace

bool DeliveryStandards::Custom::operator== (const Custom& o) const noexcept
{
    // NaN never equals NaN under ==, so two NaNs count as the same here. This lets two customs
    // without a short-term limit compare equal.
    auto same = [] (double a, double b) { return (std::isnan (a) && std::isnan (b)) || a == b; };
    return same (targetLufs, o.targetLufs) && same (toleranceLu, o.toleranceLu) && same (truePeakCeilingDbtp, o.truePeakCeilingDbtp)
           && same (maxShortTermLufs, o.maxShortTermLufs);
}

DeliveryStandards::Custom DeliveryStandards::Custom::clamped() const noexcept
{
    // Non-finite numbers take the fallback, and finite ones are limited: a target of 5 becomes 0,
    // and a tolerance of 0 becomes 0.1.
    auto clamp = [] (double v, double fallback, double low, double high) { return std::isfinite (v) ? juce::jlimit (low, high, v) : fallback; };
    Custom c;
    c.targetLufs = clamp (targetLufs, -23.0, -60.0, 0.0);
    c.toleranceLu = clamp (toleranceLu, 1.0, 0.1, 10.0);
    c.truePeakCeilingDbtp = clamp (truePeakCeilingDbtp, -1.0, -20.0, 3.0);
    // A NaN here keeps meaning no limit rather than taking a default.
    c.maxShortTermLufs = std::isfinite (maxShortTermLufs) ? juce::jlimit (-60.0, 0.0, maxShortTermLufs) : none;
    return c;
}

double DeliveryStandards::Readings::valueOf (Measure m) const noexcept
{
    switch (m)
    {
        case Measure::integratedLufs:   return integratedLufs;
        case Measure::truePeakDbtp:     return truePeakDbtp;
        case Measure::maxShortTermLufs: return maxShortTermLufs;
        case Measure::maxMomentaryLufs: return maxMomentaryLufs;
        case Measure::rmsDbfs:          return rmsDbfs;
        case Measure::samplePeakDbfs:   return samplePeakDbfs;
        case Measure::noiseFloorDbfs:   return noiseFloorDbfs;
    }

    // Reached only for a value outside the enumeration; judge then treats the reading as missing.
    return none;
}

const std::vector<DeliveryStandards::Standard>& DeliveryStandards::table()
{
    using M = Measure;
    // Built once, on the first call; every later call returns the same vector.
    static const std::vector<Standard> standards {
        // EBU R 128 (2020), section 2: -23.0 LUFS, a tolerance of ±0.5 LU,
        // maximum true peak -1 dBTP; loudness range is to be shown (EBU Tech 3343).
        { "ebu-r128", "EBU R 128", "EBU R 128",
          { window (M::integratedLufs, -23.0, 0.5), atMost (M::truePeakDbtp, -1.0) }, true },
        // EBU R 128: ±1.0 LU where a live programme cannot be normalised.
        { "ebu-r128-live", "EBU R 128 (live)", "EBU R 128, live programmes",
          { window (M::integratedLufs, -23.0, 1.0), atMost (M::truePeakDbtp, -1.0) }, true },
        // EBU R 128 s1 (short-form content: commercials, trailers, promos):
        // R 128, plus maximum short-term loudness -18 LUFS.
        { "ebu-r128-s1", "EBU R 128 s1", "EBU R 128 s1 (short-form), max. short-term",
          { window (M::integratedLufs, -23.0, 0.5), atMost (M::truePeakDbtp, -1.0), atMost (M::maxShortTermLufs, -18.0) }, true },
        // EBU R 128 s1, with the limit set on maximum momentary loudness
        // (-15 LUFS) instead.
        { "ebu-r128-s1-momentary", "EBU R 128 s1 (M)", "EBU R 128 s1 (short-form), max. momentary",
          { window (M::integratedLufs, -23.0, 0.5), atMost (M::truePeakDbtp, -1.0), atMost (M::maxMomentaryLufs, -15.0) }, true },
        // ATSC A/85:2013 (US television): -24 LKFS ±2 dB, true peak -2 dBTP.
        { "atsc-a85", "ATSC A/85", "ATSC A/85 (US television)",
          { window (M::integratedLufs, -24.0, 2.0), atMost (M::truePeakDbtp, -2.0) }, false },
        // ARIB TR-B32 (Japanese television): -24 LKFS ±1 dB, true peak -1 dBTP.
        { "arib", "ARIB TR-B32", "ARIB TR-B32 (Japanese television)",
          { window (M::integratedLufs, -24.0, 1.0), atMost (M::truePeakDbtp, -1.0) }, false },
        // Free TV Australia OP-59: -24 LKFS ±1 LU, true peak -2 dBTP.
        { "op59", "Free TV OP-59", "Free TV Australia OP-59",
          { window (M::integratedLufs, -24.0, 1.0), atMost (M::truePeakDbtp, -2.0) }, false },
        // AES TD1004.1.15-10 (loudness for streaming and network audio), as
        // Apple's podcast guidance follows it: -16 LUFS ±1 LU, -1 dBTP.
        { "podcast", "Podcast", "AES TD1004 (podcasts)",
          { window (M::integratedLufs, -16.0, 1.0), atMost (M::truePeakDbtp, -1.0) }, false },
        // The retail audiobook rules most narrators deliver to: RMS between
        // -23 and -18 dBFS, peaks at most -3 dBFS, noise floor at most -60 dBFS RMS.
        { "audiobook", "Audiobook", "Retail audiobook requirements",
          { between (M::rmsDbfs, -23.0, -18.0), atMost (M::samplePeakDbfs, -3.0), atMost (M::noiseFloorDbfs, -60.0) }, false },
    };

    return standards;
}

DeliveryStandards::Standard DeliveryStandards::makeCustom (const Custom& requested)
{
    // Clamped first, so the criteria never carry NaN or out-of-range numbers.
    const auto c = requested.clamped();
    Standard s { "custom", "Custom", "Set by you", { window (Measure::integratedLufs, c.targetLufs, c.toleranceLu),
                                                     atMost (Measure::truePeakDbtp, c.truePeakCeilingDbtp) }, true };

    // The short-term limit is added only when one is set.
    if (std::isfinite (c.maxShortTermLufs))
        s.criteria.push_back (atMost (Measure::maxShortTermLufs, c.maxShortTermLufs));

    return s;
}

std::optional<DeliveryStandards::Standard> DeliveryStandards::find (const juce::String& id, const Custom& custom)
{
    // Checked before the table, so the custom id always comes from the settings passed in.
    if (id == "custom")
        return makeCustom (custom);

    for (const auto& s : table())
        if (s.id == id)
            return s;

    // An unknown id gives no standard.
    return std::nullopt;
}

std::optional<DeliveryStandards::Standard> DeliveryStandards::find (const juce::String& id)
{
    // Custom's defaults are -23 LUFS, a 1 LU tolerance, -1 dBTP and no short-term limit.
    return find (id, Custom {});
}

const char* DeliveryStandards::keyOf (Measure m)
{
    switch (m)
    {
        case Measure::integratedLufs:   return "integratedLufs";
        case Measure::truePeakDbtp:     return "truePeakDbtp";
        case Measure::maxShortTermLufs: return "maxShortTermLufs";
        case Measure::maxMomentaryLufs: return "maxMomentaryLufs";
        case Measure::rmsDbfs:          return "rmsDbfs";
        case Measure::samplePeakDbfs:   return "samplePeakDbfs";
        case Measure::noiseFloorDbfs:   return "noiseFloorDbfs";
    }

    return "";
}

juce::String DeliveryStandards::nameOf (Measure m)
{
    switch (m)
    {
        case Measure::integratedLufs:   return "Integrated";
        case Measure::truePeakDbtp:     return "True peak";
        case Measure::maxShortTermLufs: return "Max. short-term";
        case Measure::maxMomentaryLufs: return "Max. momentary";
        case Measure::rmsDbfs:          return "RMS";
        case Measure::samplePeakDbfs:   return "Peak";
        case Measure::noiseFloorDbfs:   return "Noise floor";
    }

    return {};
}

juce::String DeliveryStandards::unitOf (Measure m)
{
    switch (m)
    {
        case Measure::integratedLufs:
        case Measure::maxShortTermLufs:
        case Measure::maxMomentaryLufs: return "LUFS";
        case Measure::truePeakDbtp:     return "dBTP";
        case Measure::rmsDbfs:
        case Measure::samplePeakDbfs:
        case Measure::noiseFloorDbfs:   return "dBFS";
    }

    return {};
}

juce::String DeliveryStandards::outcomeKey (Outcome o)
{
    // Anything other than pass or fail maps to waiting.
    return o == Outcome::pass ? "pass" : (o == Outcome::fail ? "fail" : "waiting");
}

juce::String DeliveryStandards::Line::text() const
{
    // The mark follows the outcome, and the four parts are joined by single spaces.
    const auto mark = outcome == Outcome::pass ? utf8 ("\xe2\x9c\x93") : (outcome == Outcome::fail ? utf8 ("\xe2\x9c\x97") : utf8 ("\xe2\x80\xa6"));
    return name + " " + valueText + " " + mark + " " + limitText;
}

juce::String DeliveryStandards::Verdict::overallText() const
{
    return overall == Outcome::pass ? "Pass" : (overall == Outcome::fail ? "Fail" : "Waiting");
}

DeliveryStandards::Verdict DeliveryStandards::judge (const Standard& standard, const Readings& readings, bool final)
{
    Verdict v;
    v.standardId = standard.id;
    v.standardName = standard.name;
    bool anyFailed = false, anyWaiting = false;

    for (const auto& c : standard.criteria)
    {
        Line line;
        line.criterion = c;
        line.name = nameOf (c.measure);
        line.limitText = limitText (c);
        const double value = readings.valueOf (c.measure);

        if (std::isfinite (value))
        {
            // Judging the rounded value keeps the bound check in line with the printed number.
            // With a -23 ±0.5 window, -22.46 shows as -22.5 and passes, while -22.44 shows as
            // -22.4 and fails.
            const double judged = shown (value);
            // Absorbs the binary rounding error of bounds computed as target plus or minus
            // tolerance.
            constexpr double slack = 1.0e-9;
            // A NaN bound counts as no bound.
            const bool ok = (! std::isfinite (c.low) || judged >= c.low - slack) && (! std::isfinite (c.high) || judged <= c.high + slack);
            line.value = value;
            line.valueText = juce::String (judged, 1) + " " + unitOf (c.measure);
            line.outcome = ok ? Outcome::pass : Outcome::fail;
        }
        else
        {
            line.valueText = "-- " + unitOf (c.measure);
            // line.value stays NaN, so toVar writes no value for it.
            line.outcome = final ? Outcome::fail : Outcome::waiting;
        }

        anyFailed = anyFailed || line.outcome == Outcome::fail;
        anyWaiting = anyWaiting || line.outcome == Outcome::waiting;
        v.lines.push_back (line);
    }

    // Any failure decides the whole verdict; otherwise any waiting line keeps it waiting. A
    // standard without criteria passes.
    v.overall = anyFailed ? Outcome::fail : (anyWaiting ? Outcome::waiting : Outcome::pass);

    if (standard.showsLoudnessRange)
        v.loudnessRangeText = (std::isfinite (readings.loudnessRangeLu) ? juce::String (readings.loudnessRangeLu, 1) : juce::String ("--"))
                              + " LU (not judged)";

    return v;
}

std::optional<juce::Range<double>> DeliveryStandards::integratedWindow (const Standard& standard)
{
    // Uses the first integrated-loudness criterion with both bounds; one with only an upper limit
    // does not count.
    for (const auto& c : standard.criteria)
        if (c.measure == Measure::integratedLufs && std::isfinite (c.low) && std::isfinite (c.high))
            return juce::Range<double> (c.low, c.high);

    return std::nullopt;
}

juce::var DeliveryStandards::toVar (const Verdict& verdict)
{
    // The DynamicObject is owned by the var it is wrapped in at the end, which holds it by
    // reference count.
    auto* o = new juce::DynamicObject();
    o->setProperty ("standard", verdict.standardId);
    o->setProperty ("name", verdict.standardName);
    o->setProperty ("verdict", outcomeKey (verdict.overall));
    juce::Array<juce::var> criteria;

    for (const auto& line : verdict.lines)
    {
        auto* c = new juce::DynamicObject();
        const auto& k = line.criterion;
        c->setProperty ("reading", keyOf (k.measure));
        // Non-finite numbers become an empty var, which JSON writes as null.
        c->setProperty ("value", std::isfinite (line.value) ? juce::var (line.value) : juce::var());
        c->setProperty ("low", std::isfinite (k.low) ? juce::var (k.low) : juce::var());
        c->setProperty ("high", std::isfinite (k.high) ? juce::var (k.high) : juce::var());
        c->setProperty ("limit", line.limitText);
        c->setProperty ("verdict", outcomeKey (line.outcome));
        criteria.add (juce::var (c));
    }

    o->setProperty ("criteria", criteria);
    return juce::var (o);
}

} // namespace orvale
