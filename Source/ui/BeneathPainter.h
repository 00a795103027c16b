#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace orvale
{

/** What a translucent view lies on: its ancestors up to the nearest opaque
    one, and their children beneath it. A card that bakes this into its own
    cached layer can call itself opaque, so a repaint of the view (thirty a
    second) copies one image instead of painting every ancestor and blending
    the card over them. Message thread. */
class BeneathPainter
{
public:
    /** Paints into g, in c's own coordinates, everything under c as a window
        would show it without c and what lies over it. */
    static void paint (juce::Component& c, juce::Graphics& g);

    /** Changes when what lies under c may look different: where c and its
        ancestors sit up to the opaque one, that one's size and its
        "backgroundVersion" property (which it bumps when its own background
        changes). The theme is the caller's to add. */
    static std::uint64_t key (const juce::Component& c);

    /** The property an opaque ancestor bumps when its background changes. */
    static void backgroundChanged (juce::Component& opaqueBase);
};

} // namespace orvale
