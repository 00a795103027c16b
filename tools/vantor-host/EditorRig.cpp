/*
 * Shared rig for the tools that play audio through a loaded VST3 while its editor is shown,
 * everything fixed at 48 kHz and 512-sample blocks. The usual order is usePrivatePreferences
 * first, so the plug-in loaded next finds the run's own settings under HOME, then loadPrepared,
 * then a ProgrammeThread started on the instance and the editor shown in an EditorWindow. The
 * callers stop the thread before the editor and the instance go, and clear the play head before
 * the transport is destroyed.
 */
#include "EditorRig.h"

#include <cmath>
#include <ctime>

namespace vantor::host
{
// Reads both atomics without a lock, so the play flag and the position may come from different
// blocks; seconds derive from the fixed rate, so the starting 48000 samples read as 1.0 s.
juce::Optional<juce::AudioPlayHead::PositionInfo> PlayingTransport::getPosition() const
{
    PositionInfo info;
    const auto p = position.load();
    info.setIsPlaying (playing.load());
    info.setTimeInSamples (p);
    info.setTimeInSeconds ((double) p / 48000.0);
    info.setBpm (120.0);
    return info;
}

ProgrammeThread::ProgrammeThread (juce::AudioPluginInstance& p, PlayingTransport& t, juce::AudioFormatReader* fileToPlay)
    : juce::Thread ("vantor-host audio"), plugin (p), transport (t), reader (fileToPlay)
{
}

ProgrammeThread::~ProgrammeThread()
{
    stopThread (2000);
}

// Paced against an absolute schedule: next advances 512 / 48000 s = 10.667 ms per block whatever
// processBlock took, so a late block is made up by shorter waits instead of drifting; waits of 1
// ms or less are skipped.
void ProgrammeThread::run()
{
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    juce::Random rng (7);
    juce::int64 frame = 0;
    const double blockMs = 512.0 * 1000.0 / 48000.0;
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    auto next = juce::Time::getMillisecondCounterHiRes();

    while (! threadShouldExit())
    {
        const bool playing = transport.playing.load();
        block.clear();

        // n is cut to what is left before the file's end and the rest of the block stays cleared;
        // length is at least 1, so an empty file cannot divide by zero.
        if (playing && reader != nullptr)
        {
            const auto length = std::max<juce::int64> (1, reader->lengthInSamples);
            const auto start = frame % length;
            const int n = (int) std::min<juce::int64> (block.getNumSamples(), length - start);
            reader->read (&block, 0, n, start, true, reader->numChannels > 1);

            if (reader->numChannels == 1)
                block.copyFrom (1, 0, block, 0, 0, n);

            frame += block.getNumSamples();
        }
        else if (playing)
        {
            for (int i = 0; i < block.getNumSamples(); ++i, ++frame)
            {
                const double t = (double) frame / 48000.0;
                const double swell = 0.55 + 0.35 * std::sin (twoPi * 0.2 * t);
                const double common = 0.45 * std::sin (twoPi * 55.0 * t) + 0.2 * std::sin (twoPi * 440.0 * t) + 0.08 * std::sin (twoPi * 1320.0 * t);
                block.setSample (0, i, (float) (swell * (common + 0.05 * (rng.nextFloat() - 0.5f))));
                block.setSample (1, i, (float) (swell * (0.9 * common + 0.05 * (rng.nextFloat() - 0.5f))));
            }
        }

        plugin.processBlock (block, midi);

        if (playing)
            transport.position += block.getNumSamples();

        next += blockMs;
        const auto wait = next - juce::Time::getMillisecondCounterHiRes();

        if (wait > 1.0)
            juce::Thread::sleep ((int) wait);
    }
}

// HOME is changed for the whole process and never restored, so every later lookup of the home
// folder, storedPreference included, sees this temporary one.
void usePrivatePreferences (const ScreenshotOptions& options, const juce::String& session)
{
    // JUCE finds the settings folder from HOME (it does not read
    // XDG_CONFIG_HOME), so the run gets a home of its own.
    const auto home = juce::File::createTempFile ("vantor-host-home");
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    juce::PropertiesFile::Options fileOptions;
    fileOptions.applicationName = "Vantor";
    const auto file = home.getChildFile (".config").getChildFile ("Corvana Labs").getChildFile ("Vantor").getChildFile ("preferences.properties");
    file.getParentDirectory().createDirectory();
    juce::PropertiesFile properties (file, fileOptions);

    if (options.theme.isNotEmpty())
        properties.setValue ("ui.theme", options.theme);

    if (options.size.x > 0 && options.size.y > 0)
    {
        properties.setValue ("window.lastUserWidth", options.size.x);
        properties.setValue ("window.lastUserHeight", options.size.y);
    }

    if (options.everyModule)
        properties.setValue ("ui.session.v1", session);

    properties.saveIfNeeded();
}

// Takes the first type in the bundle; the play head is set before prepareToPlay so it is in place
// from the first block.
std::unique_ptr<juce::AudioPluginInstance> loadPrepared (const juce::File& bundle, PlayingTransport& transport, juce::String& error)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());

    if (types.isEmpty())
    {
        error = "no plug-in in " + bundle.getFullPathName();
        return {};
    }

    juce::String why;
    auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, why);

    if (instance == nullptr)
    {
        error = "could not instantiate: " + why;
        return {};
    }

    instance->setPlayHead (&transport);
    instance->setPlayConfigDetails (2, 2, 48000.0, 512);
    instance->prepareToPlay (48000.0, 512);
    return instance;
}

// The editor is content only, not owned: the caller keeps it alive until the window has let go of
// it, and deletes it afterwards.
EditorWindow::EditorWindow (juce::AudioProcessorEditor& editor) : juce::DocumentWindow ("Vantor v2", juce::Colours::black, 0, true)
{
    setUsingNativeTitleBar (false);
    setTitleBarHeight (0);
    setContentNonOwned (&editor, true);
    setTopLeftPosition (0, 0);
    setVisible (true);
}

EditorWindow::~EditorWindow()
{
    clearContentComponent();
}

double processCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

std::unique_ptr<juce::AudioFormatReader> openProgramme (const juce::File& file, juce::String& error)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr || reader->sampleRate != 48000.0)
    {
        error = "--programme needs an audio file at 48 kHz: " + file.getFullPathName();
        return {};
    }

    return reader;
}

} // namespace vantor::host
