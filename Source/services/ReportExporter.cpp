/*
 * Builds the live session's report files from a Summary and the loudness history. summaryFields
 * lists the readouts once, so the JSON object and the one-row CSV share the same keys and order.
 * targetsToVar adds each platform preset's normalisation figures, and historySummary condenses the
 * point history. writeAll runs the JSON, summary CSV, history CSV and PNG writers in that order,
 * each through writeAtomically, and stops at the first failure with its message. A missing reading
 * becomes a void var, which the JSON writes as null and the CSV as an empty cell.
 */
#include "services/ReportExporter.h"

#include "metering/PlatformTargets.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

namespace orvale
{

namespace
{
/** A reading, or null for a value that is missing (-120 and below, not finite). */
juce::var reading (double value)
{
    // The cut is at -119.9, so a floor value of exactly -120 counts as missing. For example,
    // -120.0 gives void and -119.5 gives the number.
    return std::isfinite (value) && value > -119.9 ? juce::var (value) : juce::var();
}

// One CSV cell. Void gives an empty cell, a string is quoted with inner quotes doubled (a"b
// becomes "a""b"), and a number is written as the var's own text.
juce::String csvValue (const juce::var& v)
{
    if (v.isVoid())
        return {};

    if (v.isString())
        return "\"" + v.toString().replace ("\"", "\"\"") + "\"";

    return v.toString();
}

/** The summary's fields, in output order. */
std::vector<std::pair<const char*, juce::var>> summaryFields (const ReportExporter::Summary& s)
{
    // Loudness range and correlation are checked only for finiteness, not through reading(), so a
    // correlation of -1 or a range of 0 is kept. Duration and sample rate are always written as
    // numbers.
    const auto& m = s.metering;
    return { { "integratedLufs", reading (m.lufsIntegrated) },
             { "loudnessRangeLu", std::isfinite (m.loudnessRangeLu) ? juce::var ((double) m.loudnessRangeLu) : juce::var() },
             { "shortTermLufs", reading (m.lufsShortTerm) },
             { "momentaryLufs", reading (m.lufsMomentary) },
             { "truePeakDbtp", reading (m.truePeakProgrammeDbtp) },
             { "samplePeakDbfs", reading (m.samplePeakDbfs) },
             { "correlation", std::isfinite (m.correlation) ? juce::var ((double) m.correlation) : juce::var() },
             { "durationSeconds", s.playedSeconds },
             { "sampleRate", s.sampleRate },
             { "maxMomentaryLufs", reading (m.lufsMomentaryMax) },
             { "maxShortTermLufs", reading (m.lufsShortTermMax) },
             { "plrDb", reading (m.plrDb) },
             { "psrDb", reading (m.psrDb) },
             { "rmsDbfs", reading (m.rmsProgrammeDbfs) },
             { "noiseFloorDbfs", reading (m.noiseFloorDbfs) } };
}

// The header of the history CSV. The six series columns must follow the order of Point::values,
// because writeHistoryCsv writes those values in array order.
constexpr const char* historyColumns[] { "t", "momentaryLufs", "shortTermLufs", "integratedLufs", "truePeakDbtp", "samplePeakDbfs", "dynamicRangeDb",
                                          "measured", "marks" };

// The marks are joined in a fixed order: reset, stop, jump. A point with a reset and a jump gives
// "reset+jump", and a point with no marks gives an empty cell.
juce::String marksOf (const LoudnessHistory::Point& p)
{
    juce::StringArray marks;

    if (p.has (LoudnessHistory::resetMark))
        marks.add ("reset");

    if (p.has (LoudnessHistory::stopMark))
        marks.add ("stop");

    if (p.has (LoudnessHistory::jumpMark))
        marks.add ("jump");

    return marks.joinIntoString ("+");
}

// Returns empty on success, else the error text. The callback writes into a TemporaryFile beside
// the target, which replaces the target only if writing, flushing and the stream status all
// succeeded. Otherwise the target is left as it was.
juce::String writeAtomically (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write)
{
    juce::TemporaryFile temporary (target);

    {
        // The stream lives in its own scope so that it is closed before the temporary file is
        // moved over the target.
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk())
            return out.getStatus().getErrorMessage();

        if (! write (out))
            return "could not encode " + target.getFileName();

        // Flushed before the status check, so a failure in buffered writing shows up here rather
        // than going unnoticed.
        out.flush();

        if (out.getStatus().failed())
            return out.getStatus().getErrorMessage();
    }

    return temporary.overwriteTargetFileWithTemporary() ? juce::String() : "could not replace " + target.getFileName();
}
} // namespace

// An invalid true peak is passed as nullopt, so no post-normalisation peak is reported. An invalid
// integrated loudness is passed as the valid flag alongside its raw float. changeDb and
// postNormTruePeakDbtp are void whenever the report is not valid.
juce::var ReportExporter::targetsToVar (double integratedLufs, double truePeakDbtp)
{
    juce::Array<juce::var> list;
    const std::optional<float> truePeak = std::isfinite (truePeakDbtp) && truePeakDbtp > -119.9 ? std::optional<float> ((float) truePeakDbtp)
                                                                                               : std::nullopt;
    const bool valid = std::isfinite (integratedLufs) && integratedLufs > -119.9;

    for (const auto& preset : PlatformTargets::presets())
    {
        const auto report = PlatformTargets::makeReport (preset, (float) integratedLufs, truePeak, valid);
        auto* o = new juce::DynamicObject();
        o->setProperty ("platform", preset.id);
        o->setProperty ("label", preset.label);
        o->setProperty ("changeDb", report.valid ? juce::var (report.change) : juce::var());
        o->setProperty ("change", report.changeText);
        o->setProperty ("postNormTruePeakDbtp", report.valid && report.hasPostNormTruePeak ? juce::var (report.postNormTruePeak) : juce::var());
        o->setProperty ("status", report.statusText);
        // The var takes ownership of the ref-counted DynamicObject.
        list.add (juce::var (o));
    }

    return list;
}

// Writes the summary fields, then the targets, then the verdict (only when one is chosen), then
// the history summary. The output is multi-line JSON with at most 6 decimal places.
juce::String ReportExporter::toJson (const Summary& summary, const History& history)
{
    auto* root = new juce::DynamicObject();

    for (const auto& [key, value] : summaryFields (summary))
        root->setProperty (key, value);

    root->setProperty ("targets", targetsToVar (summary.metering.lufsIntegrated, summary.metering.truePeakProgrammeDbtp));

    if (summary.verdict)
        root->setProperty ("standardVerdict", DeliveryStandards::toVar (*summary.verdict));

    root->setProperty ("historySummary", historySummary (history));
    return juce::JSON::toString (juce::var (root), false, 6);
}

// The header and the row are built in step, so each key sits above its cell. The column count
// depends on whether a verdict exists and on how many lines it has.
juce::String ReportExporter::summaryCsv (const Summary& summary)
{
    juce::StringArray header, row;

    for (const auto& [key, value] : summaryFields (summary))
    {
        header.add (key);
        row.add (csvValue (value));
    }

    // Two columns per platform, as vantor-analyse --targets --csv writes them.
    const auto targets = targetsToVar (summary.metering.lufsIntegrated, summary.metering.truePeakProgrammeDbtp);

    // getArray() is non-null here because targetsToVar always returns an array var.
    for (const auto& t : *targets.getArray())
    {
        header.add (t["platform"].toString() + "ChangeDb");
        header.add (t["platform"].toString() + "PostNormTruePeakDbtp");
        row.add (csvValue (t["changeDb"]));
        row.add (csvValue (t["postNormTruePeakDbtp"]));
    }

    // As vantor-analyse --standard --csv writes the verdict.
    if (const auto& v = summary.verdict)
    {
        header.addArray ({ "standard", "verdict" });
        row.addArray ({ csvValue (v->standardId), csvValue (DeliveryStandards::outcomeKey (v->overall)) });

        for (const auto& line : v->lines)
        {
            header.add (juce::String (DeliveryStandards::keyOf (line.criterion.measure)) + "Verdict");
            row.add (csvValue (DeliveryStandards::outcomeKey (line.outcome)));
        }
    }

    return header.joinIntoString (",") + "\n" + row.joinIntoString (",") + "\n";
}

bool ReportExporter::writeHistoryCsv (const History& history, juce::OutputStream& out)
{
    juce::StringArray header;

    for (const auto* column : historyColumns)
        header.add (column);

    if (! out.writeText (header.joinIntoString (",") + "\n", false, false, nullptr))
        return false;

    // Written as it is read: three hours are a hundred thousand rows.
    const auto end = history.size();
    char line[160];

    // Only held points are written. A point that read() refuses gets no row, so row times can
    // skip.
    for (auto i = history.firstHeld(); i < end; ++i)
    {
        LoudnessHistory::Point p;

        if (! history.read (i, p))
            continue;

        // t is the end of the point: point i covers i to i+1 intervals. With 0.1 s points, index 0
        // gives "0.1" and index 9 gives "1.0".
        int n = std::snprintf (line, sizeof (line), "%.1f", (double) (i + 1) * LoudnessHistory::pointSeconds);

        // A non-finite value leaves its cell empty (a bare comma), so the columns stay aligned.
        for (float v : p.values)
            n += std::isfinite (v) ? std::snprintf (line + n, sizeof (line) - (size_t) n, ",%.2f", (double) v)
                                   : std::snprintf (line + n, sizeof (line) - (size_t) n, ",");

        std::snprintf (line + n, sizeof (line) - (size_t) n, ",%d,%s\n", p.isMeasured() ? 1 : 0, marksOf (p).toRawUTF8());

        // Each row is written as soon as it is formatted, and the first failing write stops the
        // export.
        if (! out.write (line, std::strlen (line)))
            return false;
    }

    return true;
}

// The same text as writeHistoryCsv, collected in memory.
juce::String ReportExporter::historyCsv (const History& history)
{
    juce::MemoryOutputStream out;
    writeHistoryCsv (history, out);
    return out.toString();
}

juce::var ReportExporter::historySummary (const History& history)
{
    const auto first = history.firstHeld(), end = history.size();
    int measuredPoints = 0, gaps = 0, resets = 0, stops = 0, jumps = 0;
    bool inGap = false;

    for (auto i = first; i < end; ++i)
    {
        LoudnessHistory::Point p;

        if (! history.read (i, p))
            continue;

        measuredPoints += p.isMeasured() ? 1 : 0;
        // Counts runs of unmeasured points, not single points. The measured flags 1,0,0,1,0 give 2
        // gaps. Points that cannot be read are skipped without ending a run.
        gaps += ! p.isMeasured() && ! inGap ? 1 : 0;
        inGap = ! p.isMeasured();
        resets += p.has (LoudnessHistory::resetMark) ? 1 : 0;
        stops += p.has (LoudnessHistory::stopMark) ? 1 : 0;
        jumps += p.has (LoudnessHistory::jumpMark) ? 1 : 0;
    }

    // The largest reading of each series over the held range.
    const auto largest = history.summarise (first, end);
    auto value = [&largest] (LoudnessHistory::Series s) { return reading ((double) largest.values[(size_t) s]); };
    auto* o = new juce::DynamicObject();
    // Duration is measured from index 0 to end, while firstPointSeconds and points describe only
    // the part still held.
    o->setProperty ("durationSeconds", (double) end * LoudnessHistory::pointSeconds);
    o->setProperty ("firstPointSeconds", (double) first * LoudnessHistory::pointSeconds);
    o->setProperty ("points", (int) (end - first));
    o->setProperty ("measuredPoints", measuredPoints);
    o->setProperty ("gaps", gaps);
    o->setProperty ("resets", resets);
    o->setProperty ("stops", stops);
    o->setProperty ("jumps", jumps);
    o->setProperty ("maxMomentaryLufs", value (LoudnessHistory::momentary));
    o->setProperty ("maxShortTermLufs", value (LoudnessHistory::shortTerm));
    o->setProperty ("maxTruePeakDbtp", value (LoudnessHistory::truePeak));
    o->setProperty ("maxSamplePeakDbfs", value (LoudnessHistory::samplePeak));
    // Scans backwards for the latest measured point and takes its integrated loudness. The result
    // is void when no point was measured.
    o->setProperty ("lastIntegratedLufs", [&]
    {
        LoudnessHistory::Point p;

        for (auto i = end - 1; i >= first; --i)
            if (history.read (i, p) && p.isMeasured())
                return reading ((double) p.values[LoudnessHistory::integrated]);

        return juce::var();
    }());
    return juce::var (o);
}

// writeAll relies on this order: json, csv, history csv, png.
juce::Array<juce::File> ReportExporter::filesFor (const juce::File& folder, const juce::String& baseName)
{
    return { folder.getChildFile (baseName + ".json"), folder.getChildFile (baseName + ".csv"),
             folder.getChildFile (baseName + "-history.csv"), folder.getChildFile (baseName + ".png") };
}

juce::String ReportExporter::writeAll (const juce::File& folder, const juce::String& baseName, const Summary& summary,
                                       const History& history, const juce::Image& graph)
{
    // The folder is never created, only checked.
    if (! folder.isDirectory())
        return "the folder " + folder.getFullPathName() + " does not exist";

    const auto files = filesFor (folder, baseName);
    // Wraps a finished string as a writer that outputs it with "\n" line endings. The JSON and
    // summary CSV texts are therefore built before any file is written.
    const auto text = [] (const juce::String& s) { return [s] (juce::OutputStream& out) { return out.writeText (s, false, false, "\n"); }; };
    const std::pair<juce::File, std::function<bool (juce::OutputStream&)>> jobs[] {
        { files[0], text (toJson (summary, history)) },
        { files[1], text (summaryCsv (summary)) },
        { files[2], [&history] (juce::OutputStream& out) { return writeHistoryCsv (history, out); } },
        { files[3], [&graph] (juce::OutputStream& out) { return graph.isValid() && juce::PNGImageFormat().writeImageToStream (graph, out); } },
    };

    // Stops at the first error. Files written before it have already replaced their targets.
    for (const auto& [file, write] : jobs)
        if (const auto error = writeAtomically (file, write); error.isNotEmpty())
            return "could not write " + file.getFileName() + " in " + folder.getFullPathName() + " (" + error + ")";

    return {};
}

} // namespace orvale
