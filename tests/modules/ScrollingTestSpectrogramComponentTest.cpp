/*
 * Tests the scrolling spectrogram view, which draws columns from a column buffer into a wrapping
 * image. Rig gives a view a buffer of its own that a test can fill by hand. playInto wires the
 * view to a real processor's buffer, engine and sample rate and draws once per harness tick. Most
 * tests push columns, call renderColumnsToImage, then read the image back through the write
 * column, level indices, row intensities or hover text. Settings clamping, resize behaviour,
 * colour schemes and the docked layout are covered too.
 */
#include "modules/ScrollingTestSpectrogramComponent.h"
#include "ui/DrawnText.h"
#include "support/Screenshots.h"
#include "support/ViewHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using orvale::SpectrogramColourMap;
using orvale::Theme;
using vantor::test::Programme;
using vantor::test::ViewHarness;
using View = ScrollingTestSpectrogramComponent;

namespace
{
/** A view over a column buffer of its own. */
struct Rig
{
    // Declared before view, so it is built first and destroyed last, outliving the pointer the
    // view holds to it. Each column holds 16 values, matching push.
    orvale::SpectrogramColumnBuffer buffer { 64, 16 };
    View view;

    explicit Rig (int width = 200, int height = 120)
    {
        view.setSize (width, height);
        view.setColumnBuffer (&buffer);
    }

    // Pushes count identical columns. A failed push ends only this helper, not the calling test.
    void push (float value, int count = 1)
    {
        std::vector<float> column (16, value);

        for (int i = 0; i < count; ++i)
            ASSERT_TRUE (buffer.pushColumn (column.data(), 16));
    }
};

/** Plays a programme through a real processor into a view as the rack
    connects it, drawing every tick; the number of columns drawn. */
int playInto (View& view, ViewHarness& harness, const Programme& p, double seconds)
{
    auto& processor = harness.getProcessor();
    // The view reads the processor's own buffer and engine, the way the rack connects them.
    view.setColumnBuffer (processor.getSpectrogramColumns());
    view.setEngine (processor.getSpectrogramEngine());
    view.setSampleRate (processor.getPreparedSampleRate());
    int drawn = 0;
    harness.play (p, seconds, [&] (const orvale::UiSnapshot&)
    {
        // The engine works on its own thread: give it the tick's time.
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
        drawn += view.renderColumnsToImage();
    });
    // Leaves the view inactive after playback, before the harness that owns the processor goes
    // away.
    view.setActive (false);
    return drawn;
}

/** The image row holding the largest level index in the newest column. */
int loudestRow (const View& view)
{
    // The newest column is one to the left of the write column, wrapping: with a 190-wide image
    // and write column 0, x is 189.
    const int x = (view.getWriteColumn() + view.getImage().getWidth() - 1) % view.getImage().getWidth();
    int best = 0, row = 0;

    // The strict comparison keeps the topmost row on ties, and an all-zero column gives row 0.
    for (int y = 0; y < view.getImage().getHeight(); ++y)
        if (view.getLevelIndexAt (x, y) > best)
        {
            best = view.getLevelIndexAt (x, y);
            row = y;
        }

    return row;
}
} // namespace

TEST (ScrollingTestSpectrogramComponent, SettingsAreClamped)
{
    View view;
    // The floor is clamped to -20 at the top and -120 at the bottom.
    view.setFloorDb (-10.0f);
    EXPECT_EQ (view.getFloorDb(), -20.0f);
    view.setFloorDb (-130.0f);
    EXPECT_EQ (view.getFloorDb(), -120.0f);

    View raised;
    // Raising the floor to -30 over a -40 ceiling pushes the ceiling up to -24, 6 dB above the
    // floor.
    raised.setCeilingDb (-40.0f);
    raised.setFloorDb (-30.0f);
    EXPECT_EQ (raised.getCeilingDb(), -24.0f);

    view.setGamma (5.0f);
    EXPECT_EQ (view.getGamma(), 3.0f);
    view.setGamma (2.0f);
    // With gamma 2, table entry 64 reads 128; with gamma 1 the table is the identity, so entry 64
    // reads 64.
    EXPECT_EQ (view.getGammaTable()[64], 128);
    view.setGamma (1.0f);
    EXPECT_EQ (view.getGammaTable()[64], 64);

    // The update rate is clamped to 15..120 Hz, and at 120 Hz repaints run at 60.
    view.setUiUpdateRateHz (200);
    EXPECT_EQ (view.getUiUpdateRateHz(), 120);
    EXPECT_EQ (view.getRepaintRateHz(), 60);
    view.setUiUpdateRateHz (10);
    EXPECT_EQ (view.getUiUpdateRateHz(), 15);

    // A 500 Hz rate is refused, and the view falls back to 48000.
    view.setSampleRate (500.0);
    EXPECT_EQ (view.getSampleRate(), 48000.0);
    view.setSampleRate (44100.0);
    EXPECT_EQ (view.getSampleRate(), 44100.0);
}

TEST (ScrollingTestSpectrogramComponent, ReleaseIsSmoothedAndRisesAreInstant)
{
    Rig rig;
    rig.push (1.0f);
    rig.view.renderColumnsToImage();
    // A rise to 1.0 shows at once.
    EXPECT_NEAR (rig.view.getRowIntensity (10), 1.0f, 1e-6f);
    rig.push (0.0f);
    rig.view.renderColumnsToImage();
    // Falling to 0 keeps 0.16 of the previous intensity per tick: 1.0 becomes 0.16, then 0.16 ×
    // 0.16 = 0.0256.
    EXPECT_NEAR (rig.view.getRowIntensity (10), 0.16f, 1e-6f);
    rig.push (0.0f);
    rig.view.renderColumnsToImage();
    EXPECT_NEAR (rig.view.getRowIntensity (10), 0.0256f, 1e-6f);
}

TEST (ScrollingTestSpectrogramComponent, BacklogDrawsTheCapThenTheNewest)
{
    Rig rig;
    // Speed 1 (1.8 after its scaling) rounds to 2 columns a tick.
    ASSERT_EQ (rig.view.getColumnCap(), 2);

    for (int i = 0; i < 30; ++i)
        rig.push ((float) i / 40.0f);

    const int before = rig.view.getWriteColumn();
    // Thirty waiting columns give three draws, the cap of two plus the newest, and the buffer is
    // drained so the backlog does not carry over to the next tick.
    EXPECT_EQ (rig.view.renderColumnsToImage(), 3);
    EXPECT_EQ (rig.buffer.getNumWaiting(), 0);
    EXPECT_EQ (rig.view.getWriteColumn(), (before + 3) % rig.view.getImage().getWidth());
    // The last column drawn is the newest one (29 / 40).
    const int x = (rig.view.getWriteColumn() + rig.view.getImage().getWidth() - 1) % rig.view.getImage().getWidth();
    // The newest column held 29/40; at 255 levels that rounds to 185.
    EXPECT_NEAR (rig.view.getLevelIndexAt (x, 5), juce::roundToInt (29.0f / 40.0f * 255.0f), 1);
}

TEST (ScrollingTestSpectrogramComponent, OnePixelResizeKeepsTheImageTwoRebuildIt)
{
    Rig rig (200, 120);
    rig.push (0.5f);
    rig.view.renderColumnsToImage();
    const auto original = rig.view.getImage();

    rig.view.setSize (201, 121);
    // Growing by one pixel keeps the existing image.
    EXPECT_EQ (rig.view.getImage(), original);
    rig.view.setSize (202, 120);
    // Growing the width by two rebuilds it, and the image is 10 pixels narrower than the view.
    EXPECT_NE (rig.view.getImage(), original);
    EXPECT_EQ (rig.view.getImage().getWidth(), 202 - 10);
}

TEST (ScrollingTestSpectrogramComponent, OnePixelHighPlotDrawsValidPixels)
{
    // A plot one pixel high (an image of one row) must not divide by zero.
    Rig rig (200, 11);
    ASSERT_EQ (rig.view.getImage().getHeight(), 1);
    rig.push (0.5f);
    rig.push (0.5f);
    EXPECT_GT (rig.view.renderColumnsToImage(), 0);
    EXPECT_TRUE (std::isfinite (rig.view.getRowIntensity (0)));
    // A value of 0.5 maps to level 128 of 255.
    EXPECT_NEAR (rig.view.getLevelIndexAt (0, 0), 128, 1);
}

TEST (ScrollingTestSpectrogramComponent, ToneIsABandAtItsFrequencyAndHoverReadsItsLevel)
{
    ViewHarness harness;
    View view;
    view.setSize (760, 420);
    view.setExpandedMode (true);
    // ice_fire is bright over most of its upper half: a level read back from
    // brightness would sit near the ceiling.
    view.setColourScheme (SpectrogramColourMap::Scheme::IceFire);
    playInto (view, harness, Programme::sine (1000.0, -20.0, -20.0), 3.0);

    const auto& image = view.getImage();
    const int row = loudestRow (view);
    const auto plot = view.getPlotArea();
    // The centre of the loudest row is converted to a fraction up from the plot's bottom, then to
    // a frequency on the view's log axis up to 24 kHz. The band must lie within 0.1 octave of 1
    // kHz.
    const float y = plot.getY() + ((float) row + 0.5f) / (float) image.getHeight() * plot.getHeight();
    const float t = (plot.getBottom() - y) / plot.getHeight();
    const float hz = std::pow (10.0f, 1.30103f + t * (std::log10 (24000.0f) - 1.30103f));
    EXPECT_NEAR (std::log2 (hz / 1000.0f), 0.0f, 0.1f) << hz;

    // The engine's Hann window and 1/N scaling put a sine 12 dB under its
    // peak level: -20 dBFS reads -32 dB.
    view.updateHover ({ plot.getRight() - 20.0f, y });
    ASSERT_TRUE (view.isHoverActive());
    const auto text = view.getHoverText();
    // The level is read from the text between the two spaces and " dB", so the test depends on
    // that layout of the hover string.
    const float level = text.fromFirstOccurrenceOf ("  ", false, false).upToFirstOccurrenceOf (" dB", false, false).getFloatValue();
    EXPECT_NEAR (level, -32.0f, 3.0f) << text;
    // The row centre may fall just under 1 kHz, which prints as a 9xx Hz reading.
    EXPECT_TRUE (text.startsWith ("1.0 kHz") || text.startsWith ("9")) << text;

    const auto shot = ViewHarness::paint (view, 760, 420, Theme::ProDark);
    vantor::test::saveScreenshot (shot, "test-spectrogram-1k-icefire-expanded");
}

TEST (ScrollingTestSpectrogramComponent, SilencePaintsTheFirstColourOfTheTable)
{
    ViewHarness harness;
    View view;
    view.setSize (380, 260);
    ASSERT_GT (playInto (view, harness, Programme::silence(), 1.0), 0);

    const auto& image = view.getImage();
    const auto first = view.getColourTableEntry (0);
    const int x = (view.getWriteColumn() + image.getWidth() - 1) % image.getWidth();

    // Below the shade over the top of the plot.
    for (int y = image.getHeight() * 2 / 5; y < image.getHeight(); ++y)
        ASSERT_EQ (image.getPixelAt (x, y).getARGB(), juce::Colour (first.getNativeARGB()).getARGB()) << y;
}

TEST (ScrollingTestSpectrogramComponent, TimeLabelFollowsTheRealScrollRate)
{
    ViewHarness harness;
    View view;
    view.setSize (380, 260);
    const double seconds = 4.0;
    const int drawn = playInto (view, harness, Programme::sine (1000.0, -20.0, -20.0), seconds);

    // Standard quality at 48 kHz: a column every 512 samples.
    const double engineRate = 48000.0 / (double) harness.getProcessor().getSpectrogramEngine()->getHop()
                              / harness.getProcessor().getSpectrogramEngine()->getColumnDecimation();
    view.setActive (true);
    EXPECT_NEAR (view.getColumnsPerSecond(), engineRate, 1e-9);
    // Columns actually drawn per second must be within 10% of that rate.
    EXPECT_NEAR (drawn / seconds, engineRate, 0.1 * engineRate);
    // The time window is the image width divided by the column rate.
    EXPECT_NEAR (view.getTimeWindowSeconds(), view.getImage().getWidth() / engineRate, 1e-9);

    // When the engine outruns what the ticks can draw, the ticks set the pace.
    view.setSpeedMul (0.25f);
    view.setTimeZoom (8.0f);
    view.setUiUpdateRateHz (15);
    // With these settings each tick draws one column, so the tick interval, about 66 ms at 15 Hz,
    // sets the column rate instead of the engine.
    ASSERT_EQ (view.getColumnCap(), 1);
    EXPECT_NEAR (view.getColumnsPerSecond(), 2.0 * 1000.0 / 66.0, 1e-9);
}

TEST (ScrollingTestSpectrogramComponent, EveryColourSchemeRenders)
{
    for (int s = 0; s < SpectrogramColourMap::numSchemes; ++s)
    {
        Rig rig (200, 120);
        rig.view.setColourScheme ((SpectrogramColourMap::Scheme) s);

        for (int i = 0; i < 40; ++i)
        {
            // Values cycle through ten steps from 0 to 1, so every scheme draws a range of levels.
            rig.push ((float) (i % 10) / 9.0f);
            rig.view.renderColumnsToImage();
        }

        const auto image = ViewHarness::paint (rig.view, 200, 120, Theme::ProDark);
        SCOPED_TRACE (SpectrogramColourMap::getSchemeId ((SpectrogramColourMap::Scheme) s));
        // The two ends of each colour table must differ.
        EXPECT_NE (rig.view.getColourTableEntry (0).getNativeARGB(), rig.view.getColourTableEntry (255).getNativeARGB());
        // The forty columns drawn are the newest, at the right.
        EXPECT_TRUE (vantor::test::anyPixelDiffers (image, { 166, 20, 28, 80 }, image.getPixelAt (170, 22), 30));
    }
}

TEST (ScrollingTestSpectrogramComponent, TheDockShowsItsAxesLegendAndHoverWhereThePictureKeepsMostOfTheView)
{
    struct Case { int width, height; bool scales; };

    // The two tall cases show scales. The narrow case and the short case hide them.
    for (const auto c : { Case { 165, 340, true }, Case { 230, 900, true }, Case { 100, 300, false }, Case { 200, 100, false } })
    {
        Rig rig (c.width, c.height);
        rig.push (0.8f, 40);
        rig.view.renderColumnsToImage();
        ASSERT_FALSE (rig.view.isExpanded());
        EXPECT_EQ (rig.view.scalesShown(), c.scales) << c.width << "x" << c.height;

        const auto plot = rig.view.getPlotArea();
        // The plot keeps at least 60% of the view's area whether or not the scales are shown.
        EXPECT_GE (plot.getWidth() * plot.getHeight(), 0.6f * (float) (c.width * c.height)) << c.width << "x" << c.height;

        juce::StringArray drawn;
        {
            // The watcher is scoped to this block, so only text drawn during this paint is
            // collected.
            orvale::DrawnText::Watcher watcher ([&] (const orvale::DrawnText::Drawn& d) { drawn.add (d.text); });
            ViewHarness::paint (rig.view, c.width, c.height, Theme::ProDark);
        }

        // Frequencies on the left, the time under the picture, the colour
        // legend's range at the right.
        for (const char* label : { "100", "Now", "-90 dB" })
            EXPECT_EQ (drawn.contains (label), c.scales) << label << " at " << c.width << "x" << c.height << ": " << drawn.joinIntoString ("|");

        rig.view.updateHover (plot.getCentre());
        // Hover works only where the scales are shown, and it is cleared before the next case.
        EXPECT_EQ (rig.view.isHoverActive(), c.scales);
        rig.view.clearHover();
    }
}
