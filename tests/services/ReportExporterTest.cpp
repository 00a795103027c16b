#include "services/ReportExporter.h"

#include <gtest/gtest.h>

using orvale::ReportExporter;

namespace
{
ReportExporter::Summary case1()
{
    ReportExporter::Summary s;
    s.metering.lufsIntegrated = s.metering.lufsShortTerm = s.metering.lufsMomentary = -23.0f;
    s.metering.loudnessRangeLu = 0.0f;
    s.metering.truePeakProgrammeDbtp = -23.0f;
    s.metering.samplePeakDbfs = -120.0f; // no reading: null, not -120
    s.playedSeconds = 20.0;
    s.sampleRate = 48000.0;
    return s;
}

ReportExporter::History history()
{
    ReportExporter::History h;

    for (int i = 0; i < 3; ++i)
    {
        orvale::OverviewGraphComponent::Sample s;
        s.time = i * 0.5;
        s.metrics.lufsMomentary = -23.0f - (float) i;
        s.metrics.lufsShortTerm = -120.0f;
        h.push_back (s);
    }

    return h;
}

juce::File freshFolder (const juce::String& name)
{
    auto d = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (name, {});
    d.createDirectory();
    return d;
}
} // namespace

TEST (ReportExporter, WritesTheReportWithTheAnalysersKeys)
{
    const auto folder = freshFolder ("report");
    const juce::Image graph (juce::Image::ARGB, 40, 20, true);
    ASSERT_EQ (ReportExporter::writeAll (folder, "session", case1(), history(), graph), "");

    const auto files = ReportExporter::filesFor (folder, "session");

    for (const auto& f : files)
        EXPECT_TRUE (f.existsAsFile()) << f.getFileName();

    // Only the four files: no temporary one left behind.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 4);

    const auto json = juce::JSON::parse (files[0].loadFileAsString());
    ASSERT_TRUE (json.isObject());
    EXPECT_DOUBLE_EQ ((double) json["integratedLufs"], -23.0);
    EXPECT_DOUBLE_EQ ((double) json["durationSeconds"], 20.0);
    EXPECT_TRUE (json["samplePeakDbfs"].isVoid());
    ASSERT_EQ (json["history"].size(), 3);
    EXPECT_DOUBLE_EQ ((double) json["history"][2]["momentaryLufs"], -25.0);
    EXPECT_TRUE (json["history"][2]["shortTermLufs"].isVoid());

    const auto* targets = json["targets"].getArray();
    ASSERT_NE (targets, nullptr);
    const auto spotify = std::find_if (targets->begin(), targets->end(), [] (const juce::var& t) { return t["platform"] == "spotify_default"; });
    ASSERT_NE (spotify, targets->end());
    EXPECT_EQ ((*spotify)["change"].toString(), "+9.0 dB");

    juce::StringArray summary;
    summary.addLines (files[1].loadFileAsString());
    EXPECT_TRUE (summary[0].startsWith ("integratedLufs,loudnessRangeLu,shortTermLufs,momentaryLufs,truePeakDbtp,samplePeakDbfs"));
    EXPECT_TRUE (summary[0].contains ("spotify_defaultChangeDb"));
    EXPECT_TRUE (summary[1].startsWith ("-23.0,0.0,-23.0,-23.0,-23.0,,")) << summary[1];

    juce::StringArray rows;
    rows.addLines (files[2].loadFileAsString().trimEnd());
    EXPECT_EQ (rows.size(), 4);
    EXPECT_TRUE (rows[0].startsWith ("t,momentaryLufs,shortTermLufs"));

    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (files[3]).isValid());
    folder.deleteRecursively();
}

TEST (ReportExporter, ReplacesAnEarlierReportWhole)
{
    const auto folder = freshFolder ("report-again");
    const auto json = ReportExporter::filesFor (folder, "r")[0];
    json.replaceWithText (juce::String::repeatedString ("x", 100000));
    ASSERT_EQ (ReportExporter::writeAll (folder, "r", case1(), {}, juce::Image (juce::Image::RGB, 4, 4, true)), "");
    EXPECT_TRUE (juce::JSON::parse (json.loadFileAsString()).isObject());
    folder.deleteRecursively();
}

TEST (ReportExporter, AFolderThatCannotTakeItSaysSo)
{
    // A folder that is not there, and one where nobody can create a file
    // (not even root, as the tests may run).
    const auto missing = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("gone", {});

    for (const auto& folder : { missing, juce::File ("/proc") })
    {
        const auto error = ReportExporter::writeAll (folder, "r", case1(), history(), juce::Image (juce::Image::RGB, 4, 4, true));
        EXPECT_TRUE (error.contains (folder.getFullPathName())) << error;
        EXPECT_FALSE (ReportExporter::filesFor (folder, "r")[0].existsAsFile());
    }
}

TEST (ReportExporter, HoldsTheProgrammesStatisticsAndTheChosenStandardsVerdict)
{
    auto summary = case1();
    summary.metering.lufsShortTermMax = -21.5f;
    summary.metering.plrDb = 12.25f;
    summary.metering.psrDb = -120.0f; // none yet: null
    orvale::DeliveryStandards::Readings readings;
    readings.integratedLufs = -23.0;
    readings.truePeakDbtp = -0.5;
    summary.verdict = orvale::DeliveryStandards::judge (*orvale::DeliveryStandards::find ("ebu-r128"), readings, false);

    const auto json = juce::JSON::parse (ReportExporter::toJson (summary, {}));
    EXPECT_DOUBLE_EQ ((double) json["maxShortTermLufs"], -21.5);
    EXPECT_DOUBLE_EQ ((double) json["plrDb"], 12.25);
    EXPECT_TRUE (json["psrDb"].isVoid());
    EXPECT_EQ (json["standardVerdict"]["standard"].toString(), "ebu-r128");
    EXPECT_EQ (json["standardVerdict"]["verdict"].toString(), "fail");
    EXPECT_EQ (json["standardVerdict"]["criteria"][1]["verdict"].toString(), "fail");

    juce::StringArray csv;
    csv.addLines (ReportExporter::summaryCsv (summary).trimEnd());
    ASSERT_EQ (csv.size(), 2);
    juce::StringArray header, row;
    header.addTokens (csv[0], ",", "\"");
    row.addTokens (csv[1], ",", "\"");
    ASSERT_EQ (header.size(), row.size());
    EXPECT_EQ (row[header.indexOf ("verdict")], "\"fail\"");
    EXPECT_EQ (row[header.indexOf ("integratedLufsVerdict")], "\"pass\"");
    EXPECT_EQ (row[header.indexOf ("plrDb")], "12.25");

    // Without a chosen standard there is no verdict to report.
    EXPECT_FALSE (ReportExporter::summaryCsv (case1()).contains ("verdict"));
    EXPECT_TRUE (juce::JSON::parse (ReportExporter::toJson (case1(), {}))["standardVerdict"].isVoid());
}
