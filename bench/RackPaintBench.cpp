// The whole rack's paint with every module shown, fed a live programme
// through a real processor as the editor feeds it.

#include "BenchSupport.h"
#include "PluginEditor.h"
#include "rack/ModuleRack.h"
#include "support/RackFeeder.h"
#include "support/ViewHarness.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
double rackPaintShare (int width, int height)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    vantor::test::ViewHarness harness;
    orvale::Preferences preferences;
    orvale::VisualizerEngine engine;
    engine.setRingBuffer (&harness.getProcessor().getAudioRing());

    double seconds = 0.0;
    {
        orvale::ModuleRack rack;
        rack.setVisible (true);
        rack.setSize (width, height);
        rack.configure (harness.getProcessor(), preferences, engine);
        rack.setEnabledMask (0x5F, false);
        juce::Image frame (juce::Image::RGB, width, height, true);
        int frames = 0;

        harness.play (vantor::test::Programme::loudMaster(), 8.0, [&] (const orvale::UiSnapshot& s)
        {
            vantor::test::feedRack (rack, engine, s);

            // The last two seconds are measured, a frame per tick.
            if (s.timeSeconds < 6.0)
                return;

            seconds += vantor::bench::threadCpuSeconds ([&]
            {
                juce::Graphics g (frame);
                rack.paintEntireComponent (g, true);
            });
            ++frames;
        });

        rack.beginShutdown();
        seconds /= std::max (1, frames);
    }

    engine.setRingBuffer (nullptr);
    return seconds * 60.0;
}

/** The whole editor window (rack, render host, toast) as a host shows it,
    every module live. */
double editorPaintShare (int width, int height)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    vantor::test::ViewHarness harness;
    double seconds = 0.0;
    int frames = 0;
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (harness.getProcessor().createEditorIfNeeded());
        auto& ours = *static_cast<OrvaleAudioProcessorEditor*> (editor.get());
        ours.setVisible (true);
        ours.setSize (width, height);
        ours.getRack().setEnabledMask (0x5F, false);
        orvale::VisualizerEngine engine;
        engine.setRingBuffer (&harness.getProcessor().getAudioRing());
        juce::Image frame (juce::Image::RGB, width, height, true);

        harness.play (vantor::test::Programme::loudMaster(), 8.0, [&] (const orvale::UiSnapshot& s)
        {
            vantor::test::feedRack (ours.getRack(), engine, s);

            if (s.timeSeconds < 6.0)
                return;

            seconds += vantor::bench::threadCpuSeconds ([&]
            {
                juce::Graphics g (frame);
                editor->paintEntireComponent (g, true);
            });
            ++frames;
        });

        engine.setRingBuffer (nullptr);
        harness.getProcessor().editorBeingDeleted (editor.get());
    }

    return seconds / std::max (1, frames) * 60.0;
}

const bool registered = []
{
    vantor::bench::measurements().push_back ({ "Editor frame, every module live, 1250x761 / 60 Hz frame", [] { return editorPaintShare (1250, 761); }, 0.25,
                                               "of a frame" });
    vantor::bench::measurements().push_back ({ "ModuleRack paint, every module live, 1250x760 / 60 Hz frame", [] { return rackPaintShare (1250, 760); }, 0.25,
                                               "of a frame" });
    return true;
}();
} // namespace
