// vantor-analyse: batch-checks audio files with the offline analyser and
// prints loudness, peaks, crest, correlation, clipping and band levels, with
// --targets what each streaming platform's normalisation does to them, and
// with --standard the verdict of a delivery standard, as an exit code too.

#include "TerminalProgress.h"
#include "arrangement/OfflineAnalyser.h"
#include "metering/DeliveryStandards.h"
#include "metering/PlatformTargets.h"
#include "services/ReportExporter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>
#include <variant>

namespace
{
// Selects how results are printed. The last --json or --csv on the command line wins, and text is
// the default.
enum class Format
{
    Text,
    Json,
    Csv
};

using Result = orvale::AnalysisResult;
using Field = std::variant<double Result::*, int Result::*, std::int64_t Result::*, bool Result::*>;

// The result's columns, in output order; "file" comes first and "fromCache" last.
const std::pair<const char*, Field> fields[] {
    { "integratedLufs", &Result::integratedLufs }, { "loudnessRangeLu", &Result::loudnessRangeLu },
    { "shortTermLufs", &Result::shortTermLufs },   { "truePeakDbtp", &Result::truePeakDbtp },
    { "samplePeakDbfs", &Result::samplePeakDbfs }, { "crestDb", &Result::crestDb },
    { "correlation", &Result::correlation },       { "clippedSamples", &Result::clippedSamples },
    { "nonFiniteSamples", &Result::nonFiniteSamples },
    { "bassDb", &Result::bassDb },                 { "midDb", &Result::midDb },
    { "highDb", &Result::highDb },                 { "durationSeconds", &Result::durationSeconds },
    { "sampleRate", &Result::sampleRate },         { "channels", &Result::channels },
    { "completed", &Result::completed },
    // Added after the first columns, so that scripts reading by position
    // keep working.
    { "maxMomentaryLufs", &Result::maxMomentaryLufs }, { "maxShortTermLufs", &Result::maxShortTermLufs },
    { "plrDb", &Result::plrDb },                       { "psrDb", &Result::psrDb },
    { "rmsDbfs", &Result::rmsDbfs },                   { "noiseFloorDbfs", &Result::noiseFloorDbfs },
};

// main returns one of these or 0. An unreadable file outranks a failed standard when both occur in
// one batch.
constexpr int exitUnreadable = 1, exitUsage = 2, exitFailsStandard = 4;

const char* usageText = "usage: vantor-analyse [--json | --csv] [--targets] [--standard NAME] FILE...\n"
                        "       vantor-analyse --standard list\n"
                        "Exit status: 0 when every file was read (and passes the standard), 1 when a file\n"
                        "could not be read, 4 when a file fails the standard.\n";

// Prints each standard's id, name and limits. Judging a standard against empty readings yields its
// criterion lines, and only their names, limit text and units are used here.
void listStandards()
{
    for (const auto& s : orvale::DeliveryStandards::table())
    {
        juce::StringArray limits;

        for (const auto& line : orvale::DeliveryStandards::judge (s, {}, false).lines)
            limits.add (line.name + " " + line.limitText + " " + orvale::DeliveryStandards::unitOf (line.criterion.measure));

        std::printf ("%-22s %-30s %s\n", s.id.toRawUTF8(), s.name.toRawUTF8(), limits.joinIntoString (", ").toRawUTF8());
    }
}

// Gives the CSV header and the order in which each row's cells are read. toVar sets the same keys,
// so header and cells line up.
juce::StringArray columns()
{
    juce::StringArray names { "file" };

    for (const auto& f : fields)
        names.add (f.first);

    names.add ("fromCache");
    return names;
}

// A NaN or infinite reading becomes a void var. JSON then writes it as null, CSV as an empty cell,
// and the text view as a dash.
juce::var value (const Result& r, double Result::*field)
{
    // Values not computed are null, not NaN.
    return std::isfinite (r.*field) ? juce::var (r.*field) : juce::var();
}

// std::visit in toVar chooses among these overloads by the member pointer's type.
juce::var value (const Result& r, int Result::*field) { return r.*field; }
juce::var value (const Result& r, std::int64_t Result::*field) { return (juce::int64) (r.*field); }
juce::var value (const Result& r, bool Result::*field) { return r.*field; }

// Builds one result as an object keyed by column name. The var takes ownership of the
// reference-counted DynamicObject.
juce::var toVar (const juce::String& path, const Result& r, bool fromCache)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("file", path);

    for (const auto& [key, field] : fields)
        o->setProperty (key, std::visit ([&r] (auto member) { return value (r, member); }, field));

    o->setProperty ("fromCache", fromCache);
    return juce::var (o);
}

/** Per platform: the gain its normalisation applies and the true peak after
    it, as the targets view and the window's report give them. */
juce::var targetsFor (const Result& r)
{
    // Uses only the integrated loudness and the true peak of the result.
    return orvale::ReportExporter::targetsToVar (r.integratedLufs, r.truePeakDbtp);
}

// Produces two columns per platform preset, in preset order. The CSV rows fill them in the same
// order from each row's targets array.
juce::StringArray targetColumns()
{
    juce::StringArray names;

    for (const auto& preset : orvale::PlatformTargets::presets())
        names.addArray ({ preset.id + "ChangeDb", preset.id + "PostNormTruePeakDbtp" });

    return names;
}

// A void value gives an empty cell, and booleans print as true or false. Strings are quoted with
// inner quotes doubled, so a path a"b becomes "a""b" and a comma inside a path stays within one
// cell.
juce::String csvField (const juce::var& v)
{
    if (v.isVoid())
        return {};

    if (v.isString())
        return "\"" + v.toString().replace ("\"", "\"\"") + "\"";

    if (v.isBool())
        return (bool) v ? "true" : "false";

    return v.toString();
}

/** What a missing value reads as. */
juce::String dash()
{
    return juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94"));
}

// Formats one read file as a block of indented lines. Unreadable files never reach this function,
// since main prints their error instead.
juce::String text (const juce::var& o)
{
    // Reads one key to the given number of decimals, or returns a dash when toVar left the value
    // void.
    auto f = [&o] (const char* key, int decimals)
    {
        const auto v = o[key];

        if (v.isVoid())
            return dash();

        // Whatever rounds to zero reads as zero, never "-0.0".
        const double x = (double) v;
        // With one decimal the cut-off is 0.05, so -0.04 prints as 0.0.
        return juce::String (std::abs (x) < 0.5 * std::pow (10.0, -decimals) ? 0.0 : x, decimals);
    };

    juce::String s;
    s << o["file"].toString() << "\n"
      << "  integrated " << f ("integratedLufs", 1) << " LUFS   LRA " << f ("loudnessRangeLu", 1) << " LU   short-term (last) "
      << f ("shortTermLufs", 1) << " LUFS\n"
      << "  true peak " << f ("truePeakDbtp", 1) << " dBTP   sample peak " << f ("samplePeakDbfs", 1) << " dBFS   crest "
      << f ("crestDb", 1) << " dB   correlation " << f ("correlation", 2) << "   clipped " << o["clippedSamples"].toString() << "\n"
      << "  bass " << f ("bassDb", 1) << " dB   mid " << f ("midDb", 1) << " dB   high " << f ("highDb", 1) << " dB   "
      << f ("durationSeconds", 2) << " s   " << f ("sampleRate", 0) << " Hz   " << o["channels"].toString() << " ch"
      << ((bool) o["fromCache"] ? "   (cached)" : "");

    // The non-finite line appears only when some samples were non-finite.
    if (const auto nonFinite = (juce::int64) o["nonFiniteSamples"]; nonFinite > 0)
        s << "\n  " << juce::String (nonFinite) << " non-finite samples (measured as silence)";

    s << "\n  max. momentary " << f ("maxMomentaryLufs", 1) << " LUFS   max. short-term " << f ("maxShortTermLufs", 1)
      << " LUFS   PLR " << f ("plrDb", 1) << " dB   PSR " << f ("psrDb", 1) << " dB   RMS " << f ("rmsDbfs", 1)
      << " dBFS   noise floor " << f ("noiseFloorDbfs", 1) << " dBFS";

    // Targets are present only with --targets. Each platform gets one line, with its label padded
    // to 18 characters and its change right-aligned in 9.
    if (const auto* targets = o["targets"].getArray())
    {
        for (const auto& t : *targets)
        {
            const auto tp = t["postNormTruePeakDbtp"];
            s << "\n  " << t["label"].toString().paddedRight (" "[0], 18) << t["change"].toString().paddedLeft (' ', 9)
              << "   true peak after " << (tp.isVoid() ? dash() : juce::String ((double) tp, 1)) << " dBTP";
        }
    }

    // The verdict is present only with --standard, and main has already assembled its text.
    if (const auto* verdict = o["standardVerdict"].getDynamicObject())
        s << "\n  " << verdict->getProperty ("text").toString();

    return s;
}
} // namespace

int main (int argc, char** argv)
{
    Format format = Format::Text;
    bool withTargets = false;
    std::optional<orvale::DeliveryStandards::Standard> standard;
    juce::StringArray files;

    // Options and files may be mixed in any order, and files are analysed in the order given.
    for (int i = 1; i < argc; ++i)
    {
        const auto a = juce::String::fromUTF8 (argv[i]);

        if (a == "--json")
            format = Format::Json;
        else if (a == "--csv")
            format = Format::Csv;
        else if (a == "--targets")
            withTargets = true;
        else if (a == "--standard")
        {
            // A trailing --standard with no name after it passes an empty name on to find.
            const auto name = i + 1 < argc ? juce::String::fromUTF8 (argv[++i]) : juce::String();

            if (name == "list")
            {
                listStandards();
                return 0;
            }

            // The user's own standard lives in the plug-in's settings, not here.
            standard = name == "custom" ? std::nullopt : orvale::DeliveryStandards::find (name);

            // Both an unknown name and "custom" end here, with the usage exit code.
            if (! standard)
            {
                std::fprintf (stderr, "vantor-analyse: no standard \"%s\" (vantor-analyse --standard list names them)\n", name.toRawUTF8());
                return exitUsage;
            }
        }
        else if (a == "--help" || a.startsWith ("--"))
        {
            std::fputs (usageText, stderr);
            return a == "--help" ? 0 : exitUsage;
        }
        else
            files.add (a);
    }

    // With no file given there is nothing to analyse, so the usage is printed and the usage code
    // returned.
    if (files.isEmpty())
    {
        std::fputs (usageText, stderr);
        return exitUsage;
    }

    const juce::ScopedJuceInitialiser_GUI juceInit;
    // One cache and one analyser serve the whole batch. The analyser reports through fromCache
    // whether a result came from the cache.
    orvale::AnalysisCache cache;
    orvale::OfflineAnalyser analyser (cache);
    juce::Array<juce::var> results;
    bool anyFailed = false, anyRejected = false;
    TerminalProgress bar (stderr);
    for (const auto& path : files)
    {
        // Relative paths are resolved against the working directory, and absolute paths are used
        // as given.
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
        double seconds = 0.0;
        juce::String probeFailure;

        // Opened as the analysis opens it, so that a FIFO in the batch is
        // refused rather than waited on.
        if (auto probe = orvale::OfflineAnalyser::openAudioFile (file, probeFailure))
            seconds = (double) probe->lengthInSamples / probe->sampleRate;

        // The probe's length only decides whether the bar shows. If the probe failed, seconds
        // stays 0, which is below the bar's minimum, and the probe's failure is kept as a fallback
        // reason.
        bar.begin (path, seconds);
        bool fromCache = false;
        // Runs to completion on this thread, feeding each progress fraction to the bar.
        const auto r = analyser.analyseFileSync (file, {}, [&bar] (float p) { bar.update (p); }, fromCache);
        bar.end();

        // A failed file is reported on stderr at once and leaves a row holding only file and
        // error. Later files are still analysed, and the exit code becomes 1.
        if (! r.completed)
        {
            anyFailed = true;
            // The analyser's own reason comes first, then the probe's, then describeFailure as the
            // last resort.
            const auto reason = r.failure.isNotEmpty() ? r.failure
                                : probeFailure.isNotEmpty()  ? probeFailure
                                                             : orvale::OfflineAnalyser::describeFailure (file);
            std::fprintf (stderr, "vantor-analyse: %s: %s\n", path.toRawUTF8(), reason.toRawUTF8());
            auto* o = new juce::DynamicObject();
            o->setProperty ("file", path);
            o->setProperty ("error", reason);
            results.add (juce::var (o));
            continue;
        }

        auto row = toVar (path, r, fromCache);

        if (withTargets)
            row.getDynamicObject()->setProperty ("targets", targetsFor (r));

        if (standard)
        {
            const auto verdict = orvale::DeliveryStandards::judge (*standard, r.standardReadings(), true);
            auto v = orvale::DeliveryStandards::toVar (verdict);
            // The first line is the standard's name with the overall verdict in capitals. Each
            // criterion follows, indented four spaces.
            juce::StringArray lines { standard->name + ": " + verdict.overallText().toUpperCase() };

            for (const auto& line : verdict.lines)
                lines.add ("    " + line.text());

            if (verdict.loudnessRangeText.isNotEmpty())
                lines.add ("    Loudness range " + verdict.loudnessRangeText);

            // The lines are joined with a line break and two spaces. After text() adds its own
            // leading indent, every verdict line then sits under the file's other lines.
            v.getDynamicObject()->setProperty ("text", lines.joinIntoString ("\n  "));
            row.getDynamicObject()->setProperty ("standardVerdict", v);
            // Any overall outcome other than pass counts here, and one such file is enough for
            // exit code 4.
            anyRejected = anyRejected || verdict.overall != orvale::DeliveryStandards::Outcome::pass;
        }

        results.add (row);
    }

    if (format == Format::Json)
    {
        // The text form of the verdict is for the terminal only.
        for (auto& o : results)
            if (auto* verdict = o["standardVerdict"].getDynamicObject())
                verdict->removeProperty ("text");

        // Prints the whole array at once, spread over several lines, with numbers given to at most
        // six decimal places.
        std::printf ("%s\n", juce::JSON::toString (results, false, 6).toRawUTF8());
    }
    else if (format == Format::Csv)
    {
        // The header runs: result columns, then error, then the target columns with --targets,
        // then the standard, the verdict and one column per criterion with --standard.
        auto header = columns();
        header.add ("error");

        if (withTargets)
            header.addArray (targetColumns());

        // The standard's verdict, then one column per criterion.
        if (standard)
        {
            header.addArray ({ "standard", "verdict" });

            for (const auto& c : standard->criteria)
                header.add (juce::String (orvale::DeliveryStandards::keyOf (c.measure)) + "Verdict");
        }

        std::printf ("%s\n", header.joinIntoString (",").toRawUTF8());

        // Rows are read by the same names as the header. An error row has none of these keys, so
        // its result cells stay empty.
        const auto names = columns();

        for (const auto& o : results)
        {
            juce::StringArray row;
            for (const auto& c : names)
                row.add (csvField (o[juce::Identifier (c)]));
            row.add (csvField (o["error"]));

            // Two columns per platform, in the order of targetColumns.
            if (withTargets)
            {
                const auto* targets = o["targets"].getArray();

                // The loop counts from the presets rather than from the row's array. A failed file
                // without targets therefore still gets two empty cells per platform, and the
                // columns stay aligned.
                for (int i = 0; i < (int) orvale::PlatformTargets::presets().size(); ++i)
                {
                    const auto t = targets != nullptr && i < targets->size() ? targets->getReference (i) : juce::var();
                    row.add (csvField (t["changeDb"]));
                    row.add (csvField (t["postNormTruePeakDbtp"]));
                }
            }

            if (standard)
            {
                const auto verdict = o["standardVerdict"];
                // The standard's id is written only in rows that were judged, so it stays empty
                // for unreadable files.
                row.add (csvField (verdict.isObject() ? juce::var (standard->id) : juce::var()));
                row.add (csvField (verdict["verdict"]));

                // Writes one cell per criterion, taken by position from the verdict's criteria
                // array.
                for (int i = 0; i < (int) standard->criteria.size(); ++i)
                    row.add (csvField (verdict["criteria"][i]["verdict"]));
            }

            std::printf ("%s\n", row.joinIntoString (",").toRawUTF8());
        }
    }
    else
    {
        // Unreadable files print as their path followed by an error line, and the rest go through
        // text().
        for (const auto& o : results)
            if (o.hasProperty ("error"))
                std::printf ("%s\n  error: %s\n", o["file"].toString().toRawUTF8(), o["error"].toString().toRawUTF8());
            else
                std::printf ("%s\n", text (o).toRawUTF8());
    }

    // For example, one unreadable file and one failing file together give 1, not 4.
    return anyFailed ? exitUnreadable : (anyRejected ? exitFailsStandard : 0);
}
