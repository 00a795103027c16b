#pragma once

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

/** Opens the plug-in's editor in a real window, lets it paint and writes a PNG
    of the window. Needs an X display. */
juce::Result captureEditorScreenshot (const juce::File& bundle, const juce::File& png);

} // namespace vantor::host
