// Delivery standards: their numbers at the edges, the verdict's texts, the
// user's own standard, and a real EBU test signal judged by each.

#include "arrangement/OfflineAnalyser.h"
#include "metering/DeliveryStandards.h"
#include "support/WavFiles.h"

#include <gtest/gtest.h>

using orvale::DeliveryStandards;
using Measure = DeliveryStandards::Measure;
using Outcome = DeliveryStandards::Outcome;

namespace
{
/** Readings that pass every standard that judges them... */
DeliveryStandards::Readings passingReadings (const DeliveryStandards::Standard& s)
{
    // Each reading sits well inside the limits the edge table uses: -30 dBTP is under every true
    // peak ceiling, -40 LUFS under every short-term and momentary limit, and -20 dBFS RMS inside
    // the audiobook window of -23 to -18.
    DeliveryStandards::Readings r;
    r.truePeakDbtp = -30.0;
    r.maxShortTermLufs = r.maxMomentaryLufs = -40.0;
    r.samplePeakDbfs = -30.0;
    r.noiseFloorDbfs = -90.0;
    r.rmsDbfs = -20.0;
    r.loudnessRangeLu = 6.0;

    // Integrated loudness is set only for standards with an integrated window, at its middle:
    // ebu-r128's -23.5 to -22.5 gives -23.5 + 0.5 × 1.0 = -23.0.
    if (const auto w = DeliveryStandards::integratedWindow (s))
        r.integratedLufs = w->getStart() + 0.5 * w->getLength();

    return r;
}

void setValue (DeliveryStandards::Readings& r, Measure m, double v)
{
    // Only the named measure changes; every other reading keeps its passing value.
    switch (m)
    {
        case Measure::integratedLufs:   r.integratedLufs = v; break;
        case Measure::truePeakDbtp:     r.truePeakDbtp = v; break;
        case Measure::maxShortTermLufs: r.maxShortTermLufs = v; break;
        case Measure::maxMomentaryLufs: r.maxMomentaryLufs = v; break;
        case Measure::rmsDbfs:          r.rmsDbfs = v; break;
        case Measure::samplePeakDbfs:   r.samplePeakDbfs = v; break;
        case Measure::noiseFloorDbfs:   r.noiseFloorDbfs = v; break;
    }
}

Outcome judgeWith (const DeliveryStandards::Standard& s, Measure m, double v)
{
    auto r = passingReadings (s);
    setValue (r, m, v);
    // The judgement is made as for a finished programme, so a criterion left without a reading
    // would fail; only the overall outcome is returned.
    return DeliveryStandards::judge (s, r, true).overall;
}
} // namespace

TEST (DeliveryStandards, EachStandardPassesExactlyAtItsLimitsAndFailsATenthBeyond)
{
    struct Edge
    {
        const char* standard;
        Measure measure;
        double limit;
        double beyond; // +0.1 for an upper limit, -0.1 for a lower one
    };

    constexpr double up = 0.1, down = -0.1;
    const Edge edges[] {
        { "ebu-r128", Measure::integratedLufs, -22.5, up },  { "ebu-r128", Measure::integratedLufs, -23.5, down },
        { "ebu-r128", Measure::truePeakDbtp, -1.0, up },
        { "ebu-r128-live", Measure::integratedLufs, -22.0, up }, { "ebu-r128-live", Measure::integratedLufs, -24.0, down },
        { "ebu-r128-s1", Measure::maxShortTermLufs, -18.0, up }, { "ebu-r128-s1", Measure::integratedLufs, -22.5, up },
        { "ebu-r128-s1-momentary", Measure::maxMomentaryLufs, -15.0, up },
        { "atsc-a85", Measure::integratedLufs, -22.0, up },   { "atsc-a85", Measure::integratedLufs, -26.0, down },
        { "atsc-a85", Measure::truePeakDbtp, -2.0, up },
        { "arib", Measure::integratedLufs, -23.0, up },       { "arib", Measure::integratedLufs, -25.0, down },
        { "arib", Measure::truePeakDbtp, -1.0, up },
        { "op59", Measure::integratedLufs, -23.0, up },       { "op59", Measure::integratedLufs, -25.0, down },
        { "op59", Measure::truePeakDbtp, -2.0, up },
        { "podcast", Measure::integratedLufs, -15.0, up },    { "podcast", Measure::integratedLufs, -17.0, down },
        { "podcast", Measure::truePeakDbtp, -1.0, up },
        { "audiobook", Measure::rmsDbfs, -18.0, up },         { "audiobook", Measure::rmsDbfs, -23.0, down },
        { "audiobook", Measure::samplePeakDbfs, -3.0, up },   { "audiobook", Measure::noiseFloorDbfs, -60.0, up },
    };

    for (const auto& e : edges)
    {
        // The trace names the standard, measure and limit, so a failing edge can be told apart
        // from the others in the output.
        SCOPED_TRACE (juce::String (e.standard) + " " + DeliveryStandards::keyOf (e.measure) + " " + juce::String (e.limit));
        const auto standard = DeliveryStandards::find (e.standard);
        ASSERT_TRUE (standard.has_value());
        // Each edge is checked at three points: for the ebu-r128 true peak ceiling of -1.0 these
        // are -1.0 and -0.96, which pass, and -0.9, which fails.
        EXPECT_EQ (judgeWith (*standard, e.measure, e.limit), Outcome::pass);
        // A reading that shows as the limit is judged as shown.
        EXPECT_EQ (judgeWith (*standard, e.measure, e.limit + 0.4 * e.beyond), Outcome::pass);
        EXPECT_EQ (judgeWith (*standard, e.measure, e.limit + e.beyond), Outcome::fail);
    }

    // A measure a standard does not judge cannot fail it.
    EXPECT_EQ (judgeWith (*DeliveryStandards::find ("ebu-r128"), Measure::noiseFloorDbfs, 0.0), Outcome::pass);
    EXPECT_EQ (judgeWith (*DeliveryStandards::find ("audiobook"), Measure::integratedLufs, 0.0), Outcome::pass);
}

TEST (DeliveryStandards, TheVerdictSaysEachNumberItsLimitAndTheOutcome)
{
    DeliveryStandards::Readings r;
    // -22.71 lies inside -23 ± 0.5 and passes, while -0.64 dBTP is above the -1.0 ceiling and
    // fails, so the overall verdict is fail.
    r.integratedLufs = -22.71;
    r.truePeakDbtp = -0.64;
    r.loudnessRangeLu = 7.24;

    const auto v = DeliveryStandards::judge (*DeliveryStandards::find ("ebu-r128"), r, false);
    // There is one line per ebu-r128 criterion; loudness range gets no line and is only reported
    // as text.
    ASSERT_EQ (v.lines.size(), 2u);
    EXPECT_EQ (v.lines[0].text(), juce::String (juce::CharPointer_UTF8 ("Integrated -22.7 LUFS \xe2\x9c\x93 -23 \xc2\xb1" "0.5")));
    EXPECT_EQ (v.lines[1].text(), juce::String (juce::CharPointer_UTF8 ("True peak -0.6 dBTP \xe2\x9c\x97 \xe2\x89\xa4 -1.0")));
    EXPECT_EQ (v.overall, Outcome::fail);
    EXPECT_EQ (v.overallText(), "Fail");
    // 7.24 LU is shown to one decimal as 7.2.
    EXPECT_EQ (v.loudnessRangeText, "7.2 LU (not judged)");

    // toVar keeps the criteria in line order, so index 1 is the true peak criterion, with its
    // ceiling as the high bound.
    const auto json = DeliveryStandards::toVar (v);
    EXPECT_EQ (json["verdict"].toString(), "fail");
    EXPECT_EQ (json["criteria"][1]["reading"].toString(), "truePeakDbtp");
    EXPECT_EQ ((double) json["criteria"][1]["high"], -1.0);
    EXPECT_EQ (json["criteria"][0]["verdict"].toString(), "pass");
}

TEST (DeliveryStandards, AMissingReadingWaitsWhileLiveAndFailsAFinishedProgramme)
{
    DeliveryStandards::Readings r;
    r.truePeakDbtp = -3.0; // no integrated loudness yet
    const auto standard = *DeliveryStandards::find ("podcast");

    const auto live = DeliveryStandards::judge (standard, r, false);
    // With no integrated reading yet, a live judgement waits rather than failing.
    EXPECT_EQ (live.overall, Outcome::waiting);
    EXPECT_EQ (live.lines[0].outcome, Outcome::waiting);
    EXPECT_EQ (live.lines[1].outcome, Outcome::pass);

    // Waiting never hides a failure that is already certain.
    r.truePeakDbtp = 0.5;
    // 0.5 dBTP is already over the podcast ceiling of -1.0, so the live verdict fails despite the
    // missing reading.
    EXPECT_EQ (DeliveryStandards::judge (standard, r, false).overall, Outcome::fail);
    r.truePeakDbtp = -3.0;
    // Judged as finished, the still-missing integrated reading turns the verdict into a fail.
    EXPECT_EQ (DeliveryStandards::judge (standard, r, true).overall, Outcome::fail);
}

TEST (DeliveryStandards, TheUsersOwnStandardJudgesWhatWasSetWithinSaneBounds)
{
    DeliveryStandards::Custom c;
    c.targetLufs = -18.0;
    c.toleranceLu = 1.5;
    c.truePeakCeilingDbtp = -2.0;
    c.maxShortTermLufs = -12.0;

    // Target, true peak ceiling and short-term limit each give one criterion, three in all.
    const auto s = *DeliveryStandards::find ("custom", c);
    EXPECT_EQ (s.criteria.size(), 3u);
    // -18 ± 1.5 allows up to -16.5, so -16.4 is a tenth too loud.
    EXPECT_EQ (judgeWith (s, Measure::integratedLufs, -16.5), Outcome::pass);
    EXPECT_EQ (judgeWith (s, Measure::integratedLufs, -16.4), Outcome::fail);
    EXPECT_EQ (judgeWith (s, Measure::truePeakDbtp, -1.9), Outcome::fail);
    EXPECT_EQ (judgeWith (s, Measure::maxShortTermLufs, -11.9), Outcome::fail);

    // Without a short-term limit there is no such criterion; nonsense is
    // brought into range rather than trusted.
    c.maxShortTermLufs = DeliveryStandards::none;
    c.toleranceLu = -4.0;
    c.targetLufs = std::numeric_limits<double>::infinity();
    const auto clamped = DeliveryStandards::makeCustom (c);
    // Setting maxShortTermLufs to none drops that criterion, leaving two.
    EXPECT_EQ (clamped.criteria.size(), 2u);
    // The negative tolerance is raised to 0.1 LU, and the infinite target is replaced by -23.0.
    EXPECT_DOUBLE_EQ (clamped.criteria[0].tolerance, 0.1);
    EXPECT_DOUBLE_EQ (clamped.criteria[0].target, -23.0);
    // An unknown id gives no standard.
    EXPECT_FALSE (DeliveryStandards::find ("no-such-standard").has_value());
}

TEST (DeliveryStandards, EbuCase1PassesR128AtscAndAribAtItsLimitAndFailsThePodcastStandard)
{
    // EBU Tech 3341 case 1: stereo 1 kHz at -23 dBFS reads -23.0 LUFS and
    // -23 dBTP.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("standards", {});
    // The file goes in a fresh temporary folder that is deleted right after analysis, before any
    // assertion can end the test early.
    folder.createDirectory();
    const auto file = vantor::test::writeWav (folder.getChildFile ("case1.wav"), vantor::test::stereoSine (-23.0, 20.0));
    orvale::AnalysisCache cache;
    orvale::OfflineAnalyser analyser (cache);
    const auto result = analyser.analyseFileSync (file);
    folder.deleteRecursively();
    // A failed analysis stops the test here, before its readings are judged.
    ASSERT_TRUE (result.completed);

    DeliveryStandards::Readings r;
    r.integratedLufs = result.integratedLufs;
    r.truePeakDbtp = result.truePeakDbtp;
    r.maxShortTermLufs = result.maxShortTermLufs;
    r.maxMomentaryLufs = result.maxMomentaryLufs;

    // At -23 LUFS the reading sits inside the ebu-r128 and atsc-a85 windows and on the -23 upper
    // edge of arib and op59, while the podcast window of -17 to -15 lies far above it, so only
    // podcast fails.
    const std::pair<const char*, Outcome> expected[] { { "ebu-r128", Outcome::pass }, { "ebu-r128-s1", Outcome::pass },
                                                       { "atsc-a85", Outcome::pass }, { "arib", Outcome::pass },
                                                       { "op59", Outcome::pass }, { "podcast", Outcome::fail } };

    for (const auto& [id, outcome] : expected)
        EXPECT_EQ (DeliveryStandards::judge (*DeliveryStandards::find (id), r, true).overall, outcome) << id;
}
