// Resident memory of one instance with its editor open, as a host holds it.

#include "BenchSupport.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "core/LoudnessHistory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace
{
double residentMegabytes()
{
    long pages = 0, resident = 0;

    if (auto* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;

        std::fclose (f);
    }

    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

struct Footprint
{
    double processor = 0.0, total = 0.0;
};

Footprint measureFootprint()
{
    const juce::ScopedJuceInitialiser_GUI gui;

    // Measured from a started framework, as a host that loads the plug-in
    // has one; the first window's fonts and caches count as the instance's.
    const double before = residentMegabytes();
    OrvaleAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    const double prepared = residentMegabytes();
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    editor->setSize (1250, 761);

    // Ten seconds of audio and frames: every history and image in use.
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    juce::Image frame (juce::Image::RGB, 1250, 761, true);

    for (int b = 0; b < 940; ++b)
    {
        for (int i = 0; i < 512; ++i)
            for (int ch = 0; ch < 2; ++ch)
                block.setSample (ch, i, 0.3f * std::sin (0.031f * (float) (b * 512 + i)));

        processor.processBlock (block, midi);

        if (b % 2 == 0)
        {
            static_cast<OrvaleAudioProcessorEditor*> (editor.get())->timerCallback();
            juce::Graphics g (frame);
            editor->paintEntireComponent (g, true);
        }
    }

    const double after = residentMegabytes();
    processor.editorBeingDeleted (editor.get());
    editor.reset();
    processor.releaseResources();
    return { prepared - before, after - before };
}

/** Measured in a fresh run of this program: memory the earlier figures of
    this run freed would be reused and hide the instance's own. */
const Footprint& footprint()
{
    static const Footprint f = []
    {
        Footprint result { std::nan (""), std::nan ("") };
        juce::ChildProcess child;
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

        if (child.start (juce::StringArray { self, "--vantor-memory-child" }, juce::ChildProcess::wantStdOut))
        {
            const auto out = child.readAllProcessOutput();
            const auto line = juce::StringArray::fromLines (out).joinIntoString (" ");
            const auto at = line.indexOf ("footprint ");

            if (at >= 0)
            {
                const auto numbers = juce::StringArray::fromTokens (line.substring (at + 10), " ", {});
                result = { numbers[0].getDoubleValue(), numbers[1].getDoubleValue() };
            }
        }

        return result;
    }();
    return f;
}

/** What three hours of loudness history add to a process: a store filled
    with a point every 100 ms, measured as resident memory before and after. */
double threeHoursOfHistoryMegabytes()
{
    const double before = residentMegabytes();
    auto store = std::make_unique<orvale::LoudnessHistory>();
    orvale::LoudnessHistory::Point p;
    p.flags = orvale::LoudnessHistory::measured;

    for (int i = 0; i < 3 * 3600 * 10; ++i)
    {
        p.values = { -20.0f + (float) (i % 50) * 0.1f, -21.0f, -22.0f, -3.0f, -3.5f, 9.0f };
        store->append (p);
    }

    const double after = residentMegabytes();
    return after - before;
}

const bool registered = []
{
    vantor::bench::measurements().push_back ({ "Loudness history, three hours of 100 ms points (resident)", [] { return threeHoursOfHistoryMegabytes(); }, 4.0, "MB" });
    vantor::bench::measurements().push_back ({ "Resident memory, one instance with its editor open, 48 kHz", [] { return footprint().total; }, 100.0, "MB" });
    vantor::bench::measurements().push_back ({ "  of which the prepared processor (the 10-minute ring is 64 MB)", [] { return footprint().processor; }, 100.0, "MB" });
    return true;
}();
} // namespace

namespace vantor::bench
{
int runMemoryChild()
{
    const auto f = measureFootprint();
    std::printf ("footprint %.3f %.3f\n", f.processor, f.total);
    return 0;
}
} // namespace vantor::bench
