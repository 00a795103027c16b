/*
 * Dispatches a command line to one of several host-side measurements of a plug-in bundle:
 * audio-thread allocation counting, CPU load, editor cost, the X-driven UI check, or, by default,
 * the full host checks followed by an optional editor screenshot. Each mode parses its own options
 * by looking them up with indexOf, so their order is free, and maps the outcome to an exit code: 0
 * when everything passed, 1 with a "FAIL:" line, and 2 for a malformed command line. Modes that
 * open windows install the X error handler before the JUCE GUI initialiser, as that handler needs
 * to be in place before any window exists.
 */
#include "CpuLoad.h"
#include "EditorCost.h"
#include "HostChecks.h"
#include "ScreenCapture.h"

#include <cstdio>

namespace
{
void printUsage()
{
    std::puts ("usage: vantor-host BUNDLE.vst3 [--screenshot FILE.png [--theme PRO_DARK|LIQUID_GLASS|CINEMATIC] [--size WxH]\n"
               "                   [--own-modules] [--targets-view STANDARD|none] [--programme FILE.wav] [--seconds N]] [--quiet]\n"
               "       vantor-host --allocations BUNDLE.vst3 | BUNDLE.lv2 URI\n"
               "       vantor-host --cpu-load BUNDLE.vst3 [--instances 1,8,32] [--seconds 10]\n"
               "       vantor-host --editor-cost BUNDLE.vst3 [--seconds 20] [--programme FILE.wav] [--cases 1,3]\n"
               "Loads the VST3 bundle as a DAW does and checks identity, bus layouts,\n"
               "bit-exact pass-through, state round trip, editors and unload.\n"
               "--allocations runs the bundle (VST3, or LV2 by its URI) on an audio\n"
               "thread of its own and fails on any allocation made there.\n"
               "--cpu-load runs N instances on one real-time paced audio thread at\n"
               "48 kHz / 256, playing and then stopped with silence, and prints the\n"
               "process's CPU share per instance beside the host loop's own.\n"
               "--editor-cost plays a programme through one instance in real time and\n"
               "measures the process with its editor closed and open in a window\n"
               "(700 x 450 first-run look, 1250 x 760 and 1680 x 1080 with every module,\n"
               "and stopped with silence): the editor's CPU share and how long the\n"
               "message thread stays busy at a time. Needs an X display.\n"
               "Exits 0 when every check passes, 1 with a one-line reason otherwise.");
}
// Flushes after every line so progress reaches a pipe or log file at once rather than when
// stdout's buffer fills.
void printLine (const juce::String& line)
{
    std::printf ("%s\n", line.toRawUTF8());
    std::fflush (stdout);
}

// Turns a report's ok flag into the exit code; the failure text is printed only on failure.
int outcome (bool ok, const juce::String& failure)
{
    if (ok)
        return 0;

    std::printf ("FAIL: %s\n", failure.toRawUTF8());
    return 1;
}

// Expects args[0] to be "--allocations", args[1] the bundle and, for LV2, args[2] the plug-in's
// URI.
int countAllocations (const juce::StringArray& args)
{
    if (args.size() < 2)
    {
        printUsage();
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juceInit;
    // getChildFile leaves an absolute path as it is and resolves a relative one against the
    // working directory.
    const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (args[1]));
    vantor::host::AllocationReport report;

    if (bundle.getFileExtension() == ".lv2")
    {
        if (args.size() < 3)
        {
            std::fputs ("FAIL: an LV2 bundle needs the plug-in's URI\n", stderr);
            return 2;
        }

        juce::LV2PluginFormat format;
        // The LV2 format finds plug-ins by searching directories, so it is pointed at the bundle's
        // parent and then asked for the URI; VST3 takes the bundle path directly.
        format.searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);
        report = vantor::host::countAudioThreadAllocations (format, args[2]);
    }
    else
    {
        juce::VST3PluginFormat format;
        report = vantor::host::countAudioThreadAllocations (format, bundle.getFullPathName());
    }

    // The report's lines are printed before the verdict, on failure as well, so the offending
    // allocations appear above the FAIL line.
    for (const auto& line : report.lines)
        std::printf ("%s\n", line.toRawUTF8());

    if (! report.ok)
    {
        std::printf ("FAIL: %s\n", report.failure.toRawUTF8());
        return 1;
    }

    std::puts ("ok: no allocation on the audio thread");
    return 0;
}
int measureCpuLoad (const juce::StringArray& args)
{
    if (args.size() < 2)
    {
        printUsage();
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juceInit;
    vantor::host::CpuLoadOptions options;

    // A given --instances list replaces the defaults; zero, negative and non-numeric tokens are
    // dropped, so "1,0,x,8" gives {1, 8}, and a list with no valid tokens leaves no counts at all.
    if (const auto i = args.indexOf ("--instances"); i >= 0 && i + 1 < args.size())
    {
        options.instanceCounts.clear();

        for (const auto& n : juce::StringArray::fromTokens (args[i + 1], ",", {}))
            if (n.getIntValue() > 0)
                options.instanceCounts.push_back (n.getIntValue());
    }

    // A value that is not a number parses as 0 and is clamped up to 1 second.
    if (const auto i = args.indexOf ("--seconds"); i >= 0 && i + 1 < args.size())
        options.seconds = juce::jlimit (1.0, 600.0, args[i + 1].getDoubleValue());

    const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (args[1]));
    const auto report = vantor::host::measureCpuLoad (bundle, options, printLine);
    return outcome (report.ok, report.failure);
}
int measureEditorCost (const juce::StringArray& args)
{
    if (args.size() < 2)
    {
        printUsage();
        return 2;
    }

    vantor::host::installXErrorHandler();
    const juce::ScopedJuceInitialiser_GUI juceInit;
    vantor::host::EditorCostOptions options;

    if (const auto i = args.indexOf ("--seconds"); i >= 0 && i + 1 < args.size())
        options.seconds = juce::jlimit (2.0, 600.0, args[i + 1].getDoubleValue());

    if (const auto i = args.indexOf ("--programme"); i >= 0 && i + 1 < args.size())
        options.programme = juce::File::getCurrentWorkingDirectory().getChildFile (args[i + 1]);

    // Case numbers are 1-based positions in the default list: "--cases 1,3" keeps the first and
    // third, out-of-range numbers are ignored, and repeats run a case twice.
    if (const auto i = args.indexOf ("--cases"); i >= 0 && i + 1 < args.size())
    {
        std::vector<vantor::host::EditorCostCase> chosen;

        for (const auto& n : juce::StringArray::fromTokens (args[i + 1], ",", {}))
            if (const int k = n.getIntValue(); k >= 1 && k <= (int) options.cases.size())
                chosen.push_back (options.cases[(size_t) k - 1]);

        options.cases = chosen;
    }

    const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (args[1]));
    const auto report = vantor::host::measureEditorCost (bundle, options, printLine);
    return outcome (report.ok, report.failure);
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // No arguments is a usage error (2); --help anywhere asks for usage and succeeds (0).
    if (args.isEmpty() || args.contains ("--help"))
    {
        printUsage();
        return args.isEmpty() ? 2 : 0;
    }

    // Mode flags count only as the first argument; anywhere else the first argument is taken as a
    // bundle.
    if (args[0] == "--allocations")
        return countAllocations (args);

    if (args[0] == "--cpu-load")
        return measureCpuLoad (args);

    if (args[0] == "--editor-cost")
        return measureEditorCost (args);

    // The UI check is the only mode written with the bundle first and the flag second.
    if (args.size() >= 2 && args[1] == "--ui-check")
    {
        vantor::host::installXErrorHandler();
        const juce::ScopedJuceInitialiser_GUI juceInit;
        const juce::File plugin (juce::File::getCurrentWorkingDirectory().getChildFile (args[0]));
        const auto result = vantor::host::runUiCheck (plugin, [] (const juce::String& line) { std::printf ("ok: %s\n", line.toRawUTF8()); });

        if (result.failed())
        {
            std::printf ("FAIL: %s\n", result.getErrorMessage().toRawUTF8());
            return 1;
        }

        return 0;
    }

    const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (args[0]));
    const bool quiet = args.contains ("--quiet");
    juce::File screenshot;

    // A --screenshot with nothing after it is a usage error, whereas the other options below
    // silently keep their defaults when their value is missing.
    if (const auto i = args.indexOf ("--screenshot"); i >= 0)
    {
        if (i + 1 >= args.size())
        {
            std::fputs ("FAIL: --screenshot needs a file name\n", stderr);
            return 2;
        }

        screenshot = juce::File::getCurrentWorkingDirectory().getChildFile (args[i + 1]);
    }

    vantor::host::ScreenshotOptions shotOptions;

    // Upper-cased so "pro_dark" selects the same theme as "PRO_DARK".
    if (const auto i = args.indexOf ("--theme"); i >= 0 && i + 1 < args.size())
        shotOptions.theme = args[i + 1].toUpperCase();

    // "1250x760" gives {1250, 760}; the match ignores case, so "1250X760" works too, while "800"
    // with no separator gives {800, 0}.
    if (const auto i = args.indexOf ("--size"); i >= 0 && i + 1 < args.size())
        shotOptions.size = { args[i + 1].upToFirstOccurrenceOf ("x", false, true).getIntValue(),
                             args[i + 1].fromFirstOccurrenceOf ("x", false, true).getIntValue() };

    shotOptions.everyModule = ! args.contains ("--own-modules");

    if (const auto i = args.indexOf ("--programme"); i >= 0 && i + 1 < args.size())
        shotOptions.programme = juce::File::getCurrentWorkingDirectory().getChildFile (args[i + 1]);

    if (const auto i = args.indexOf ("--targets-view"); i >= 0 && i + 1 < args.size())
        shotOptions.targetsStandard = args[i + 1];

    if (const auto i = args.indexOf ("--seconds"); i >= 0 && i + 1 < args.size())
        shotOptions.seconds = juce::jlimit (0.5, 600.0, args[i + 1].getDoubleValue());

    vantor::host::installXErrorHandler();
    const juce::ScopedJuceInitialiser_GUI juceInit;

    // Default-constructed Expectations, so the built-in name, vendor, version and categories are
    // checked; --quiet hides only the per-check lines, never the FAIL line.
    const auto result = vantor::host::runHostChecks (bundle, {}, [quiet] (const juce::String& line)
    {
        if (! quiet)
            std::printf ("ok: %s\n", line.toRawUTF8());
    });

    if (! result.ok)
    {
        std::printf ("FAIL: %s\n", result.failure.toRawUTF8());
        return 1;
    }

    // The screenshot is taken only once every check has passed; a default File means none was
    // asked for.
    if (screenshot != juce::File())
    {
        const auto shot = vantor::host::captureEditorScreenshot (bundle, screenshot, shotOptions);

        if (shot.failed())
        {
            std::printf ("FAIL: screenshot: %s\n", shot.getErrorMessage().toRawUTF8());
            return 1;
        }

        std::printf ("screenshot: %s\n", screenshot.getFullPathName().toRawUTF8());
    }

    // The failed count is printed as 0 because any failure has already returned 1 above.
    std::printf ("%d passed, 0 failed\n", result.passed.size());
    return 0;
}
