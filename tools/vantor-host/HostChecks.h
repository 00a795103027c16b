#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace vantor::host
{

/** What the checks expect of the bundle. */
struct Expectations
{
    juce::String name { "Vantor v2" };
    juce::String vendor { "Corvana Labs" };
    juce::String version { "2.0.0" };
    juce::StringArray categories { "Fx", "Analyzer" };
};

/** The outcome of the whole run: ok, or the first failure in one line. */
struct CheckResult
{
    bool ok = true;
    juce::String failure;
    juce::StringArray passed;
    juce::String loadedDescription;
};

/** Loads the VST3 bundle as a DAW does and runs every check in order, stopping
    at the first failure. `log` receives one line per passed check. Message
    thread only. */
CheckResult runHostChecks (const juce::File& bundle, const Expectations& expected,
                           const std::function<void (const juce::String&)>& log);

/** Allocations seen on the audio thread inside the plug-in's processing. */
struct AllocationReport
{
    bool ok = true;
    juce::String failure;
    juce::StringArray lines;
};

/** Loads the bundle (VST3, or LV2 through its URI), prepares it at 44.1 to
    192 kHz and runs it on a thread of its own with block sizes 1 to 4096,
    counting every allocation made on that thread after a warm-up. Message
    thread only. */
AllocationReport countAudioThreadAllocations (juce::AudioPluginFormat& format, const juce::String& fileOrIdentifier);

/** How the editor is shown for a screenshot. */
struct ScreenshotOptions
{
    /** "PRO_DARK", "LIQUID_GLASS", "CINEMATIC"; empty keeps the user's. */
    juce::String theme;
    /** Window size; empty keeps the user's. */
    juce::Point<int> size;
    /** Seconds of programme played before the capture. */
    double seconds = 4.0;
    /** Every module shown (the user's own arrangement otherwise). */
    bool everyModule = true;
    /** A 48 kHz file to play (looped) instead of the built-in programme. */
    juce::File programme;
    /** Non-empty: the targets view is shown instead of the modules, with
        this delivery standard chosen ("none" for none). */
    juce::String targetsStandard;
};

/** Opens the plug-in's editor in a real window while a programme (bass,
    two partials and noise, moving in level) plays through it in real time on
    an audio thread of its own, then writes a PNG of the window. With a theme
    or a size the plug-in reads a preferences file of the run's own (the
    user's is left alone). Needs an X display. */
juce::Result captureEditorScreenshot (const juce::File& bundle, const juce::File& png, const ScreenshotOptions& options = {});

/** The end-to-end check of the editor with real X input (xdotool): opens
    the editor while a programme plays, clicks a top-bar tab off and on,
    drags a tile onto another cell, resizes the window by its corner, closes
    the editor and opens it again; the modules, the tile's place and the size
    must come back, and the plug-in state the host saves must hold them.
    Needs an X display and xdotool. `log` gets one line per step. */
juce::Result runUiCheck (const juce::File& bundle, const std::function<void (const juce::String&)>& log);

} // namespace vantor::host
