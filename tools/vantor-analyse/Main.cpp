// vantor-analyse: batch-checks audio files with the offline analyser and
// prints loudness, peaks, crest, correlation, clipping and band levels, and
// with --targets what each streaming platform's normalisation does to them.

#include "TerminalProgress.h"
#include "arrangement/OfflineAnalyser.h"
#include "metering/PlatformTargets.h"
#include "services/ReportExporter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdio>
#include <utility>
#include <variant>

namespace
{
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
};

juce::StringArray columns()
{
    juce::StringArray names { "file" };

    for (const auto& f : fields)
        names.add (f.first);

    names.add ("fromCache");
    return names;
}

juce::var value (const Result& r, double Result::*field)
{
    // Values not computed are null, not NaN.
    return std::isfinite (r.*field) ? juce::var (r.*field) : juce::var();
}

juce::var value (const Result& r, int Result::*field) { return r.*field; }
juce::var value (const Result& r, std::int64_t Result::*field) { return (juce::int64) (r.*field); }
juce::var value (const Result& r, bool Result::*field) { return r.*field; }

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
    return orvale::ReportExporter::targetsToVar (r.integratedLufs, r.truePeakDbtp);
}

juce::StringArray targetColumns()
{
    juce::StringArray names;

    for (const auto& preset : orvale::PlatformTargets::presets())
        names.addArray ({ preset.id + "ChangeDb", preset.id + "PostNormTruePeakDbtp" });

    return names;
}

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

juce::String text (const juce::var& o)
{
    auto f = [&o] (const char* key, int decimals)
    {
        const auto v = o[key];
        return v.isVoid() ? dash() : juce::String ((double) v, decimals);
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

    if (const auto nonFinite = (juce::int64) o["nonFiniteSamples"]; nonFinite > 0)
        s << "\n  " << juce::String (nonFinite) << " non-finite samples (measured as silence)";

    if (const auto* targets = o["targets"].getArray())
    {
        for (const auto& t : *targets)
        {
            const auto tp = t["postNormTruePeakDbtp"];
            s << "\n  " << t["label"].toString().paddedRight (" "[0], 18) << t["change"].toString().paddedLeft (' ', 9)
              << "   true peak after " << (tp.isVoid() ? dash() : juce::String ((double) tp, 1)) << " dBTP";
        }
    }

    return s;
}
} // namespace

int main (int argc, char** argv)
{
    Format format = Format::Text;
    bool withTargets = false;
    juce::StringArray files;

    for (int i = 1; i < argc; ++i)
    {
        const auto a = juce::String::fromUTF8 (argv[i]);

        if (a == "--json")
            format = Format::Json;
        else if (a == "--csv")
            format = Format::Csv;
        else if (a == "--targets")
            withTargets = true;
        else if (a == "--help" || a.startsWith ("--"))
        {
            std::fputs ("usage: vantor-analyse [--json | --csv] [--targets] FILE...\n", stderr);
            return a == "--help" ? 0 : 2;
        }
        else
            files.add (a);
    }

    if (files.isEmpty())
    {
        std::fputs ("usage: vantor-analyse [--json | --csv] [--targets] FILE...\n", stderr);
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juceInit;
    orvale::AnalysisCache cache;
    orvale::OfflineAnalyser analyser (cache);
    juce::Array<juce::var> results;
    bool anyFailed = false;
    TerminalProgress bar (stderr);
    for (const auto& path : files)
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
        double seconds = 0.0;
        juce::String probeFailure;

        // Opened as the analysis opens it, so that a FIFO in the batch is
        // refused rather than waited on.
        if (auto probe = orvale::OfflineAnalyser::openAudioFile (file, probeFailure))
            seconds = (double) probe->lengthInSamples / probe->sampleRate;

        bar.begin (path, seconds);
        bool fromCache = false;
        const auto r = analyser.analyseFileSync (file, {}, [&bar] (float p) { bar.update (p); }, fromCache);
        bar.end();

        if (! r.completed)
        {
            anyFailed = true;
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

        results.add (row);
    }

    if (format == Format::Json)
    {
        std::printf ("%s\n", juce::JSON::toString (results, false, 6).toRawUTF8());
    }
    else if (format == Format::Csv)
    {
        auto header = columns();
        header.add ("error");

        if (withTargets)
            header.addArray (targetColumns());

        std::printf ("%s\n", header.joinIntoString (",").toRawUTF8());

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

                for (int i = 0; i < (int) orvale::PlatformTargets::presets().size(); ++i)
                {
                    const auto t = targets != nullptr && i < targets->size() ? targets->getReference (i) : juce::var();
                    row.add (csvField (t["changeDb"]));
                    row.add (csvField (t["postNormTruePeakDbtp"]));
                }
            }

            std::printf ("%s\n", row.joinIntoString (",").toRawUTF8());
        }
    }
    else
    {
        for (const auto& o : results)
            if (o.hasProperty ("error"))
                std::printf ("%s\n  error: %s\n", o["file"].toString().toRawUTF8(), o["error"].toString().toRawUTF8());
            else
                std::printf ("%s\n", text (o).toRawUTF8());
    }

    return anyFailed ? 1 : 0;
}
