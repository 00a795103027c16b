// The whole rack's paint with every module shown, fed a live programme
// through a real processor as the editor feeds it.

#include "BenchSupport.h"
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
    engine.setRingBuffer (&harness.getProcessor().audioRing);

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

const bool registered = []
{
    vantor::bench::measurements().push_back ({ "ModuleRack paint, every module live, 1250x760 / 60 Hz frame", [] { return rackPaintShare (1250, 760); }, 0.25,
                                               "of a frame" });
    return true;
}();
} // namespace
