// The whole rack's paint with every module shown, fed a live programme
// through a real processor as the editor feeds it.

#include "BenchSupport.h"
#include "PluginEditor.h"
#include "rack/ModuleRack.h"
#include "support/RackFeeder.h"
#include "support/ViewHarness.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <typeinfo>

namespace
{
// Keys a part by its dynamic type name (compiler-specific, often mangled), plus that of any child
// covering more than half its area, then its bounds. A 420×260 tile with a 400×230 child
// qualifies, since 92000 × 2 = 184000 > 109200.
juce::String partName (juce::Component& c)
{
    // A tile is named after the view it holds.
    juce::String name = typeid (c).name();

    for (auto* inner : c.getChildren())
        if (inner->getWidth() * inner->getHeight() * 2 > c.getWidth() * c.getHeight())
            name << "/" << typeid (*inner).name();

    return name + " " + c.getBounds().toString();
}

double rackPaintShare (int width, int height)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    vantor::test::ViewHarness harness;
    orvale::Preferences preferences;
    orvale::VisualizerEngine engine;
    // The engine reads the harness processor's audio ring; it is detached again only after the
    // rack is gone.
    engine.setRingBuffer (&harness.getProcessor().getAudioRing());

    double seconds = 0.0;
    {
        orvale::ModuleRack rack;
        rack.setVisible (true);
        rack.setSize (width, height);
        rack.configure (harness.getProcessor(), preferences, engine);
        // The editor measurement uses the same enable mask, so both paint the same modules.
        rack.setEnabledMask (0x5F, false);
        juce::Image frame (juce::Image::RGB, width, height, true);
        int frames = 0;
        // VANTOR_RACK_PARTS=1 also prints what each of the rack's parts costs
        // alone, to find which view a frame's time goes to.
        const bool parts = std::getenv ("VANTOR_RACK_PARTS") != nullptr;
        std::map<juce::String, double> partSeconds;

        // Eight seconds of programme with one callback per snapshot. Each callback feeds the rack
        // first, so the views always hold current data.
        harness.play (vantor::test::Programme::loudMaster(), 8.0, [&] (const orvale::UiSnapshot& s)
        {
            vantor::test::feedRack (rack, engine, s);

            // The last two seconds are measured, a frame per tick.
            if (s.timeSeconds < 6.0)
                return;

            // Only the whole rack's paint enters seconds. The part timings below are extra work on
            // the same frame and are kept apart.
            seconds += vantor::bench::threadCpuSeconds ([&]
            {
                juce::Graphics g (frame);
                rack.paintEntireComponent (g, true);
            });
            ++frames;

            // A container's parts are timed one level further in.
            std::function<void (juce::Component&, int)> timeParts = [&] (juce::Component& parent, int depth)
            {
                for (auto* child : parent.getChildren())
                {
                    // Hidden or zero-size children paint nothing and would only add noise.
                    if (! child->isVisible() || child->getBounds().isEmpty())
                        continue;

                    // Keys are indented by depth and the map sorts them, so the printout is
                    // ordered by name. Time for the same key adds up over frames.
                    partSeconds[juce::String::repeatedString ("  ", depth) + partName (*child)] += vantor::bench::threadCpuSeconds ([&]
                    {
                        juce::Graphics g (frame);
                        // Clipping to the child's own area confines its drawing to those bounds on
                        // the frame image.
                        g.reduceClipRegion (child->getLocalBounds());
                        child->paintEntireComponent (g, true);
                    });

                    // Only top-level children with more than two children are opened, and only one
                    // level deep, so a tile holding a single view stays one line.
                    if (depth == 0 && child->getNumChildComponents() > 2)
                        timeParts (*child, 1);
                }
            };

            if (parts)
                timeParts (rack, 0);
        });

        // The rack is told to shut down before its scope ends and destroys it.
        rack.beginShutdown();

        for (const auto& [name, partTime] : partSeconds)
            std::fprintf (stderr, "  rack part %-40s %.4f of a 60 Hz frame\n", name.toRawUTF8(), partTime / std::max (1, frames) * 60.0);

        seconds /= std::max (1, frames);
    }

    engine.setRingBuffer (nullptr);
    // Seconds per frame times 60: 2 ms a frame gives 0.12 of a frame.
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
        // The editor comes from the harness processor. The processor is told of its deletion
        // before the unique_ptr destroys it at the end of the block.
        std::unique_ptr<juce::AudioProcessorEditor> editor (harness.getProcessor().createEditorIfNeeded());
        auto& ours = *static_cast<OrvaleAudioProcessorEditor*> (editor.get());
        ours.setVisible (true);
        ours.setSize (width, height);
        ours.getRack().setEnabledMask (0x5F, false);
        // A local engine feeds the rack through feedRack. It is declared after the editor, so it
        // is destroyed first, after being detached from the ring.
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
