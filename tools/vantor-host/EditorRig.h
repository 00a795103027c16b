#pragma once

#include "HostChecks.h"

#include <atomic>
#include <memory>

namespace vantor::host
{

/** A transport that plays from one second on and follows the audio thread;
    it can be stopped, as a host's stop button does. */
struct PlayingTransport : juce::AudioPlayHead
{
    std::atomic<juce::int64> position { 48000 };
    std::atomic<bool> playing { true };

    juce::Optional<PositionInfo> getPosition() const override;
};

/** Plays a programme through the instance at real-time pace (48 kHz, blocks
    of 512) until stopped: the built-in one (bass, two partials and noise,
    moving in level), or a 48 kHz file, looped. While the transport is
    stopped it feeds silence and holds the position, as a host does. */
struct ProgrammeThread : juce::Thread
{
    ProgrammeThread (juce::AudioPluginInstance& p, PlayingTransport& t, juce::AudioFormatReader* fileToPlay = nullptr);
    ~ProgrammeThread() override;

    void run() override;

    juce::AudioPluginInstance& plugin;
    PlayingTransport& transport;
    juce::AudioFormatReader* reader;
};

/** A preferences file of the run's own under a home of its own, so a run
    never changes what the user set: the theme and size of `options`, and
    with `everyModule` the given session document. */
void usePrivatePreferences (const ScreenshotOptions& options, const juce::String& session = "{\"version\": 4, \"enabledMask\": 95}");

/** The bundle's plug-in, prepared at 48 kHz / 512 on the transport; null
    with the reason in error. */
std::unique_ptr<juce::AudioPluginInstance> loadPrepared (const juce::File& bundle, PlayingTransport& transport, juce::String& error);

/** The editor in a borderless window at the screen's top left, shown. */
struct EditorWindow : juce::DocumentWindow
{
    explicit EditorWindow (juce::AudioProcessorEditor& editor);
    ~EditorWindow() override;
};

/** The process's CPU time so far, in seconds. */
double processCpuSeconds();

/** A 48 kHz file to play; null with the reason in error. */
std::unique_ptr<juce::AudioFormatReader> openProgramme (const juce::File& file, juce::String& error);

} // namespace vantor::host
