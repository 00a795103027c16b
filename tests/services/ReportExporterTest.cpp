/*
 * Exercises ReportExporter's writing of a report. writeAll puts four files into a folder: the
 * JSON, the summary CSV, the history CSV and the graph image. filesFor gives their names for the
 * same folder and base name, and the tests read the files back through it. Shared fixtures build a
 * summary at -23 LUFS and a three-point loudness history, kept in function statics so every test
 * sees the same data. Later tests check that an old report is replaced whole, that an unwritable
 * folder is reported by its path, and that toJson and summaryCsv carry programme statistics and a
 * standard's verdict only when one was judged.
 */
#include "services/ReportExporter.h"

#include <gtest/gtest.h>

#include <memory>

using orvale::ReportExporter;

namespace
{
// Summary with every loudness reading at -23, an LRA of 0 and 20 seconds played at 48 kHz; the
// first test expects these exact values in the JSON and in the first summary CSV row.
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

/** Three points: a measured one, a gap after a stop, a measured one after
    a reset, short-term loudness never read. */
const ReportExporter::History& history()
{
    // Built once on the first call; the static unique_ptr keeps the store alive for the rest of
    // the run, so the returned reference stays valid.
    static const auto h = []
    {
        auto store = std::make_unique<orvale::LoudnessHistory>();
        using H = orvale::LoudnessHistory;

        for (int i = 0; i < 3; ++i)
        {
            H::Point p;
            // Values in the order the history CSV prints them: momentary, short-term, integrated,
            // true peak, sample peak, dynamic range. Momentary falls by 1 per point, so the
            // measured points read -23 and -25, and the short-term -120 is never a reading, which
            // leaves maxShortTermLufs null.
            p.values = { -23.0f - (float) i, -120.0f, -23.5f, -20.0f, -21.0f, 6.0f };
            // Point 1 carries only the stop mark and no measured flag, while point 2 is measured
            // and marked reset; this gives 2 measured points, 1 gap, 1 stop and 1 reset.
            p.flags = i == 1 ? H::stopMark : (std::uint8_t) (H::measured | (i == 2 ? H::resetMark : 0));
            store->append (p);
        }

        return store;
    }();

    return *h;
}

const ReportExporter::History& emptyHistory()
{
    // Has no points at all; used where only the JSON replacement matters.
    static const orvale::LoudnessHistory h;
    return h;
}

juce::File freshFolder (const juce::String& name)
{
    // getNonexistentChildFile picks an unused name, so a folder left over from an earlier run
    // cannot collide with this one.
    auto d = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (name, {});
    d.createDirectory();
    return d;
}
} // namespace

TEST (ReportExporter, WritesTheReportWithTheAnalysersKeys)
{
    const auto folder = freshFolder ("report");
    const juce::Image graph (juce::Image::ARGB, 40, 20, true);
    // An empty string from writeAll means success; anything else is the error text.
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
    // A summary of the history; its points are in their CSV.
    const auto h = json["historySummary"];
    EXPECT_EQ ((int) h["points"], 3);
    EXPECT_EQ ((int) h["measuredPoints"], 2);
    EXPECT_EQ ((int) h["gaps"], 1);
    EXPECT_EQ ((int) h["resets"], 1);
    EXPECT_EQ ((int) h["stops"], 1);
    // Points are 0.1 s apart (t runs 0.1, 0.2, 0.3 in the CSV), so three points span 0.3 s.
    EXPECT_DOUBLE_EQ ((double) h["durationSeconds"], 0.3);
    // -23 is the larger of the measured momentary values -23 and -25.
    EXPECT_DOUBLE_EQ ((double) h["maxMomentaryLufs"], -23.0);
    EXPECT_TRUE (h["maxShortTermLufs"].isVoid());
    EXPECT_DOUBLE_EQ ((double) h["lastIntegratedLufs"], -23.5);

    const auto* targets = json["targets"].getArray();
    ASSERT_NE (targets, nullptr);
    const auto spotify = std::find_if (targets->begin(), targets->end(), [] (const juce::var& t) { return t["platform"] == "spotify_default"; });
    ASSERT_NE (spotify, targets->end());
    EXPECT_EQ ((*spotify)["change"].toString(), "+9.0 dB");

    juce::StringArray summary;
    summary.addLines (files[1].loadFileAsString());
    EXPECT_TRUE (summary[0].startsWith ("integratedLufs,loudnessRangeLu,shortTermLufs,momentaryLufs,truePeakDbtp,samplePeakDbfs"));
    EXPECT_TRUE (summary[0].contains ("spotify_defaultChangeDb"));
    // The trailing empty field is samplePeakDbfs: its -120 becomes an empty cell, just as it
    // becomes null in the JSON.
    EXPECT_TRUE (summary[1].startsWith ("-23.0,0.0,-23.0,-23.0,-23.0,,")) << summary[1];

    juce::StringArray rows;
    // trimEnd drops the final newline so addLines yields no empty extra row: one header plus one
    // row per point.
    rows.addLines (files[2].loadFileAsString().trimEnd());
    ASSERT_EQ (rows.size(), 4);
    EXPECT_EQ (rows[0], "t,momentaryLufs,shortTermLufs,integratedLufs,truePeakDbtp,samplePeakDbfs,dynamicRangeDb,measured,marks");
    EXPECT_EQ (rows[1], "0.1,-23.00,,-23.50,-20.00,-21.00,6.00,1,");
    // The stop point is not measured, so every value cell is blank and measured is 0 even though
    // its values were filled in.
    EXPECT_EQ (rows[2], "0.2,,,,,,,0,stop");
    EXPECT_EQ (rows[3], "0.3,-25.00,,-23.50,-20.00,-21.00,6.00,1,reset");

    // The graph must load back as a valid image file.
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (files[3]).isValid());
    folder.deleteRecursively();
}

TEST (ReportExporter, ReplacesAnEarlierReportWhole)
{
    const auto folder = freshFolder ("report-again");
    const auto json = ReportExporter::filesFor (folder, "r")[0];
    // The old JSON is far longer than the new report; if the new one were written over it without
    // truncating, trailing x's would remain and the parse below would fail.
    json.replaceWithText (juce::String::repeatedString ("x", 100000));
    ASSERT_EQ (ReportExporter::writeAll (folder, "r", case1(), emptyHistory(), juce::Image (juce::Image::RGB, 4, 4, true)), "");
    EXPECT_TRUE (juce::JSON::parse (json.loadFileAsString()).isObject());
    folder.deleteRecursively();
}

TEST (ReportExporter, AFolderThatCannotTakeItSaysSo)
{
    // A folder that is not there, and one where nobody can create a file
    // (not even root, as the tests may run).
    const auto missing = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("gone", {});

    // For each folder the error must name its full path, and no JSON may be left behind.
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
    // Integrated -23 passes while criterion 1 fails, so the overall verdict is fail; the CSV
    // checks below show the same split.
    summary.verdict = orvale::DeliveryStandards::judge (*orvale::DeliveryStandards::find ("ebu-r128"), readings, false);

    // toJson is given a default-constructed history here, so only the summary's fields are
    // checked.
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
    // addTokens keeps the quote characters, so text fields are compared with their quotes and
    // numbers without; equal token counts show that header and row line up.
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
