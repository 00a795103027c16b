/*
 * Test drives an OscPanel with generated audio and checks what it paints, using pixel colour as
 * the only evidence. playInto wires a fresh ViewHarness processor's ring buffer and stereo tap to
 * a VisualizerEngine and the panel, plays a Programme, then detaches both so nothing points into
 * the harness once it is gone. Each snapshot goes into the engine before the scope's timer is
 * ticked by hand, so the scope always reads fresh data. traceOf reduces a painted image to a few
 * statistics of its bright pixels, which the Lissajous cases then compare against the shape each
 * stereo signal should draw.
 */
#include "modules/OscPanel.h"
#include "ui/DrawnText.h"
#include "support/Screenshots.h"
#include "support/ViewHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using orvale::OscPanel;
using orvale::Theme;
using vantor::test::Programme;
using vantor::test::ViewHarness;

namespace
{
// Builds a two-channel Programme from two functions of time in seconds, left into channel 0 and
// right into channel 1.
Programme stereo (std::function<float (double)> left, std::function<float (double)> right)
{
    return { "stereo", [=] (juce::AudioBuffer<float>& block, std::int64_t frame, double rate)
             {
                 for (int i = 0; i < block.getNumSamples(); ++i)
                 {
                     // Time comes from the absolute frame index, not the index within the block,
                     // so the waveform stays continuous across blocks.
                     const double t = (double) (frame + i) / rate;
                     block.setSample (0, i, left (t));
                     block.setSample (1, i, right (t));
                 }
             } };
}

/** Plays into a panel as the rack and the editor feed it. */
void playInto (OscPanel& panel, orvale::VisualizerEngine& engine, const Programme& p, double seconds = 1.0)
{
    ViewHarness harness;
    engine.setRingBuffer (&harness.getProcessor().getAudioRing());
    panel.setVisualizerEngine (&engine);
    panel.setStereoTap (&harness.getProcessor().getStereoTap());
    panel.setActive (true);
    // Ingesting the snapshot before calling timerCallback lets each tick draw from the data just
    // played.
    harness.play (p, seconds, [&] (const orvale::UiSnapshot& s)
    {
        engine.ingestSnapshot (s);
        panel.getScope().timerCallback();
    });
    // The harness is local to this function, so both pointers into its processor are cleared
    // before it is destroyed.
    panel.setStereoTap (nullptr);
    engine.setRingBuffer (nullptr);
}

struct Trace
{
    // slope is the least-squares slope of a line through the centre, xy / xx; radiusSpread is the
    // mean absolute deviation of the radii from meanRadius.
    float meanAbsX = 0, meanAbsY = 0, meanRadius = 0, radiusSpread = 0, slope = 0;
    int pixels = 0;
};

/** The trace's bright pixels relative to the panel's centre (y up). */
Trace traceOf (const juce::Image& image)
{
    Trace t;
    const float cx = image.getWidth() * 0.5f, cy = image.getHeight() * 0.5f;
    std::vector<float> radii;
    double xy = 0, xx = 0;

    // A pixel counts as trace when its blue channel exceeds 200.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getBlue() > 200)
            {
                // dy is flipped so that positive values point up, as in the plotted signal.
                const float dx = x - cx, dy = cy - y;
                t.meanAbsX += std::abs (dx);
                t.meanAbsY += std::abs (dy);
                radii.push_back (std::hypot (dx, dy));
                xy += dx * dy;
                xx += dx * dx;
                ++t.pixels;
            }

    // With no bright pixels every field stays 0, which also avoids dividing by zero.
    if (t.pixels == 0)
        return t;

    t.meanAbsX /= t.pixels;
    t.meanAbsY /= t.pixels;

    for (float r : radii)
        t.meanRadius += r / t.pixels;

    for (float r : radii)
        t.radiusSpread += std::abs (r - t.meanRadius) / t.pixels;

    t.slope = xx > 0 ? (float) (xy / xx) : 0.0f;
    return t;
}
} // namespace

TEST (OscPanel, TwoMillisecondsOfAOneKilohertzSineAreTwoPeriods)
{
    OscPanel panel;
    orvale::VisualizerEngine engine;
    playInto (panel, engine, Programme::sine (1000.0, -6.0, -6.0));

    auto& scope = panel.getScope();
    scope.setTimebaseMs (2.0);
    // 96 samples for 2 ms is 48 samples per millisecond, and 10 ms gives 480 at the same rate.
    EXPECT_EQ (scope.getWaveformSampleCount(), 96);
    scope.setTimebaseMs (10.0);
    EXPECT_EQ (scope.getWaveformSampleCount(), 480);
    scope.setTimebaseMs (50.0);
    // Timebases outside the range are clamped: 50 ms becomes 20 ms (960 samples) and 0.1 ms
    // becomes 0.2 ms.
    EXPECT_EQ (scope.getTimebaseMs(), 20.0);
    EXPECT_EQ (scope.getWaveformSampleCount(), 960);
    scope.setTimebaseMs (0.1);
    EXPECT_EQ (scope.getTimebaseMs(), 0.2);

    // The trace crosses the centre line four times in two periods.
    scope.setTimebaseMs (2.0);
    const auto image = ViewHarness::paint (panel, 400, 200, Theme::ProDark);
    vantor::test::saveScreenshot (image, "test-osc-1k-2ms");
    int crossings = 0;
    int previous = 0;

    // Two columns at each edge are skipped. Each remaining column is put above or below row 100,
    // the middle of the 200-pixel image, by its topmost bright pixel, and every change of side
    // counts as a crossing.
    for (int x = 2; x < 398; ++x)
    {
        int top = -1;

        for (int y = 0; y < 200 && top < 0; ++y)
            if (image.getPixelAt (x, y).getBlue() > 200)
                top = y;

        if (top < 0)
            continue;

        const int side = top < 100 ? 1 : -1;

        if (previous != 0 && side != previous)
            ++crossings;

        previous = side;
    }

    // A tolerance of one allows for a crossing that falls right at an edge of the scanned columns.
    EXPECT_NEAR (crossings, 4, 1);
}

TEST (OscPanel, LissajousPlotsLeftAgainstRight)
{
    constexpr double f = 441.0;
    const auto w = juce::MathConstants<double>::twoPi * f;

    struct Case { const char* what; Programme p; };

    // With equal amplitudes, sin against cos draws a circle, L = R a line of slope 1, L = -R a
    // line of slope -1, and left only a horizontal line.
    const Case cases[] = {
        { "circle", stereo ([=] (double t) { return 0.7f * (float) std::sin (w * t); }, [=] (double t) { return 0.7f * (float) std::cos (w * t); }) },
        { "L = R", stereo ([=] (double t) { return 0.7f * (float) std::sin (w * t); }, [=] (double t) { return 0.7f * (float) std::sin (w * t); }) },
        { "L = -R", stereo ([=] (double t) { return 0.7f * (float) std::sin (w * t); }, [=] (double t) { return -0.7f * (float) std::sin (w * t); }) },
        { "left only", stereo ([=] (double t) { return 0.7f * (float) std::sin (w * t); }, [] (double) { return 0.0f; }) },
    };

    for (const auto& c : cases)
    {
        OscPanel panel;
        orvale::VisualizerEngine engine;
        // Mode 2 is the Lissajous figure; the labels test below removes that title along with
        // "Waveform" for mode 1.
        panel.setDisplayMode (2);
        playInto (panel, engine, c.p);
        const auto image = ViewHarness::paint (panel, 300, 300, Theme::ProDark);
        vantor::test::saveScreenshot (image, juce::String ("test-osc-lissajous-") + juce::String (c.what).replace (" ", "").replace ("=", "-"));
        const auto t = traceOf (image);
        SCOPED_TRACE (c.what);
        ASSERT_GT (t.pixels, 100);

        const juce::String what (c.what);

        if (what == "circle")
        {
            // An amplitude of 0.7 on a 300-pixel square should give a radius of 0.7 × 150 = 105
            // pixels.
            EXPECT_NEAR (t.meanRadius, 0.7f * 150.0f, 8.0f);
            EXPECT_LT (t.radiusSpread, 4.0f);
        }
        else if (what == "L = R")
        {
            EXPECT_NEAR (t.slope, 1.0f, 0.05f);
        }
        else if (what == "L = -R")
        {
            EXPECT_NEAR (t.slope, -1.0f, 0.05f);
        }
        else
        {
            EXPECT_LT (t.meanAbsY, 0.05f * t.meanAbsX); // horizontal
        }
    }
}

TEST (OscPanel, TheWaveformReadsItsTimeAtEachQuarterAndTheFigureHasNone)
{
    OscPanel panel;
    orvale::VisualizerEngine engine;
    playInto (panel, engine, Programme::sine (1000.0, -6.0, -6.0));
    auto& scope = panel.getScope();

    struct Case { int mode; double timebase; int width, height; juce::StringArray labels; };

    // At a 2 ms timebase the quarters read 0.50, 1.0 and 1.5 ms, and at 20 ms 5.0, 10 and 15 ms. A
    // 120 × 60 scope and the Lissajous mode are expected to draw no time labels.
    for (const auto& c : { Case { 1, 2.0, 400, 200, { "0.50 ms", "1.0 ms", "1.5 ms" } }, Case { 1, 20.0, 400, 200, { "5.0 ms", "10 ms", "15 ms" } },
                           Case { 1, 2.0, 120, 60, {} }, Case { 2, 2.0, 400, 200, {} } })
    {
        scope.setDisplayMode (c.mode);
        scope.setTimebaseMs (c.timebase);
        juce::StringArray drawn;
        {
            // The watcher records every string drawn while it exists, and the inner block ends it
            // right after the paint.
            orvale::DrawnText::Watcher watcher ([&] (const orvale::DrawnText::Drawn& d) { drawn.add (d.text); });
            ViewHarness::paint (scope, c.width, c.height, Theme::ProDark);
        }

        drawn.removeString ("Waveform");
        drawn.removeString ("Lissajous");
        EXPECT_EQ (drawn, c.labels) << c.mode << " " << c.timebase << " at " << c.width << ": " << drawn.joinIntoString ("|");
    }
}
