/*
 * Checks that BeneathPainter reproduces, in a target's own coordinates, what its ancestors and
 * earlier siblings draw under it without asking the target or later siblings to paint. It also
 * checks that its key changes with positions, the parent's size and a background change but not
 * with what lies above, and that a parentless component gets nothing painted.
 */
#include "ui/BeneathPainter.h"

#include <gtest/gtest.h>

using orvale::BeneathPainter;

namespace
{
/** Fills its bounds, or one area of them, with a colour. */
struct Fill : juce::Component
{
    // An empty area means the whole local bounds; the opaque flag lets the base alone be marked
    // opaque.
    Fill (juce::Colour c, bool opaque, juce::Rectangle<int> a = {}) : colour (c), area (a) { setOpaque (opaque); }

    void paint (juce::Graphics& g) override
    {
        // Counting paints lets a test prove a component was never asked to draw.
        ++paints;
        g.setColour (colour);
        g.fillRect (area.isEmpty() ? getLocalBounds() : area);
    }

    juce::Colour colour;
    juce::Rectangle<int> area;
    int paints = 0;
};

/** An opaque base (red) holding a translucent panel that paints a blue
    strip; in the panel, a sibling under the target (green), the target, and
    a sibling over it (yellow). */
struct Scene
{
    // The target sits at (30, 20) in the panel, which sits at (20, 10), so its origin is (50, 30)
    // in the base; under covers its top-left 30 x 20 pixels and over its bottom-right 30 x 40.
    Scene()
    {
        base.setBounds (0, 0, 200, 150);
        base.addAndMakeVisible (panel);
        panel.setBounds (20, 10, 160, 120);
        panel.addAndMakeVisible (under);
        panel.addAndMakeVisible (target);
        panel.addAndMakeVisible (over);
        under.setBounds (0, 0, 60, 40);
        target.setBounds (30, 20, 100, 80);
        over.setBounds (100, 60, 60, 60);
    }

    juce::Image paintBeneath()
    {
        juce::Image image (juce::Image::RGB, target.getWidth(), target.getHeight(), true);
        juce::Graphics g (image);
        BeneathPainter::paint (target, g);
        return image;
    }

    Fill base { juce::Colours::red, true };
    // The panel's strip runs along panel rows 50 to 59, which are target rows 30 to 39.
    Fill panel { juce::Colours::blue, false, { 0, 50, 160, 10 } };
    Fill under { juce::Colours::lime, false };
    Fill target { juce::Colours::white, false };
    Fill over { juce::Colours::yellow, false };
};
} // namespace

TEST (BeneathPainter, PaintsTheAncestorsAndTheSiblingsUnderneathOnly)
{
    Scene scene;
    const auto image = scene.paintBeneath();

    struct Case
    {
        int x, y;
        juce::Colour expected;
        const char* what;
    };

    // Target pixels; the target sits at (50, 30) in the base.
    const Case cases[] = {
        { 5, 5, juce::Colours::lime, "the earlier sibling" },
        { 40, 5, juce::Colours::red, "the opaque base" },
        { 40, 32, juce::Colours::blue, "the panel's own paint" },
        { 90, 70, juce::Colours::red, "the base, under the later sibling" },
    };

    // Traced: (40, 32) is panel (70, 52), inside the strip, so blue; (90, 70) is panel (120, 80),
    // covered only by over, which is skipped, and outside the strip, so the base's red shows.
    for (const auto& c : cases)
        EXPECT_EQ (image.getPixelAt (c.x, c.y).getARGB(), c.expected.getARGB()) << c.what;

    EXPECT_EQ (scene.target.paints, 0);
    EXPECT_EQ (scene.over.paints, 0);
}

TEST (BeneathPainter, KeyFollowsWhereThingsSitAndTheBaseVersion)
{
    Scene scene;
    const auto first = BeneathPainter::key (scene.target);
    EXPECT_EQ (BeneathPainter::key (scene.target), first);

    scene.target.setTopLeftPosition (31, 20);
    const auto moved = BeneathPainter::key (scene.target);
    EXPECT_NE (moved, first);

    scene.panel.setBounds (20, 10, 170, 120);
    const auto panelResized = BeneathPainter::key (scene.target);
    EXPECT_NE (panelResized, moved);

    BeneathPainter::backgroundChanged (scene.base);
    EXPECT_NE (BeneathPainter::key (scene.target), panelResized);

    // What lies over the target does not matter.
    const auto now = BeneathPainter::key (scene.target);
    scene.over.setBounds (90, 50, 60, 60);
    EXPECT_EQ (BeneathPainter::key (scene.target), now);
}

TEST (BeneathPainter, WithoutAParentPaintsNothing)
{
    Fill alone { juce::Colours::white, false };
    alone.setBounds (0, 0, 10, 10);
    juce::Image image (juce::Image::RGB, 10, 10, true);
    image.clear (image.getBounds(), juce::Colours::black);
    {
        juce::Graphics g (image);
        BeneathPainter::paint (alone, g);
    }
    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), juce::Colours::black.getARGB());
}
