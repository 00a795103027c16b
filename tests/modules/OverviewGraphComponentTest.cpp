#include "modules/OverviewGraphComponent.h"
#include "support/Screenshots.h"
#include "support/TestHost.h"
#include "support/ViewHarness.h"
#include "ui/ThemeManager.h"

#include <gtest/gtest.h>

#include <cmath>

using orvale::OverviewGraphComponent;
using orvale::Theme;
using vantor::test::Programme;
using vantor::test::ViewHarness;

namespace
{
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> p)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &c, &c, now, p.toFloat(), now, 1, false };
}

orvale::UiSnapshot at (std::int64_t samplePosition, std::int64_t blockSize = 512, float lufs = -20.0f)
{
    orvale::UiSnapshot s;
    s.sampleRate = 48000.0;
    s.samplePosition = samplePosition;
    s.blockSize = blockSize;
    s.metering.lufsMomentary = s.metering.lufsShortTerm = s.metering.lufsIntegrated = lufs;
    s.metering.truePeakMaxDbtp = s.metering.peakDbtp = lufs + 8.0f;
    return s;
}

/** The row of the topmost pixel in column x whose colour is near c. */
int topRowOf (const juce::Image& image, int x, juce::Colour c, int tolerance = 30)
{
    for (int y = 0; y < image.getHeight(); ++y)
    {
        const auto p = image.getPixelAt (x, y);

        if (std::abs ((int) p.getRed() - c.getRed()) < tolerance && std::abs ((int) p.getGreen() - c.getGreen()) < tolerance
            && std::abs ((int) p.getBlue() - c.getBlue()) < tolerance)
            return y;
    }

    return -1;
}
} // namespace

TEST (OverviewGraphComponent, ShortTermLineSitsAtTheProgrammesLoudness)
{
    ViewHarness harness;
    OverviewGraphComponent view;
    view.setBounds (0, 0, 640, 300);
    harness.play (Programme::noiseAt (-14.0), 6.0, [&] (const orvale::UiSnapshot& s) { view.pushSnapshot (s); });

    ASSERT_EQ (view.getEmptyStateTitle(), "");
    const auto image = ViewHarness::paint (view, 640, 300, Theme::ProDark);
    vantor::test::saveScreenshot (image, "test-graph-noise-14");

    const auto plot = view.getPlotArea();
    const float expected = plot.getBottom() - (46.0f / 60.0f) * plot.getHeight();
    const int x = juce::roundToInt (plot.getRight()) - 6;
    const int y = topRowOf (image, x, OverviewGraphComponent::colourOf (1));
    EXPECT_NEAR ((float) y, expected, 3.0f);
}

TEST (OverviewGraphComponent, EmptyStates)
{
    OverviewGraphComponent view;
    EXPECT_EQ (view.getEmptyStateTitle(), "Overview idle");

    ViewHarness harness;
    harness.play (Programme::silence(), 1.0, [&] (const orvale::UiSnapshot& s) { view.pushSnapshot (s); });
    EXPECT_EQ (view.getEmptyStateTitle(), "No signal");
    vantor::test::saveScreenshot (ViewHarness::paint (view, 640, 300, Theme::ProDark), "test-graph-silence");
}

TEST (OverviewGraphComponent, TransportBuiltSnapshotsNeverWipeTheTimeline)
{
    OverviewGraphComponent view;

    // Each editor tick: a drained snapshot, then one built from the transport
    // that counts from its own origin.
    for (int tick = 0; tick < 120; ++tick)
    {
        view.pushSnapshot (at (48000 + tick * 800));
        view.pushSnapshot (at (tick * 800, 0));
    }

    EXPECT_EQ (view.getHistory().size(), 120u);

    // A real jump back (a drained snapshot earlier by more than 1 ms) does.
    view.pushSnapshot (at (48000 + 119 * 800 - 97));
    EXPECT_EQ (view.getHistory().size(), 1u);
    view.pushSnapshot (at (48000 + 119 * 800 - 97 - 24));
    EXPECT_EQ (view.getHistory().size(), 2u) << "0.5 ms back is not a jump";
}

TEST (OverviewGraphComponent, TimeRangeKeepsTheRightNumberOfPoints)
{
    struct Case { float requested, stored; int maximum; };

    for (auto c : { Case { 5.0f, 10.0f, 900 }, Case { 200.0f, 120.0f, 10800 }, Case { 30.0f, 30.0f, 2700 }, Case { 90.0f, 90.0f, 8100 } })
    {
        OverviewGraphComponent view;
        view.setTimeRangeSeconds (c.requested);
        EXPECT_EQ (view.getTimeRangeSeconds(), c.stored);
        EXPECT_EQ (view.getMaximumSampleCount(), c.maximum);

        // Thirty snapshots a second for twice the range: only the range stays.
        const int total = (int) (2 * c.stored * 30);

        for (int i = 0; i < total; ++i)
            view.pushSnapshot (at ((std::int64_t) i * 1600));

        EXPECT_NEAR ((double) view.getHistory().size(), c.stored * 30.0 + 1.0, 1.0) << c.requested;
    }
}

TEST (OverviewGraphComponent, LegendChipFadesASeriesInWithAPointingHand)
{
    OverviewGraphComponent view;
    view.setBounds (0, 0, 640, 300);

    for (int i = 0; i < 60; ++i)
        view.pushSnapshot (at (i * 800));

    ViewHarness::paint (view, 640, 300, Theme::ProDark);
    const auto chip = view.getChipBounds (0);
    ASSERT_FALSE (chip.isEmpty());
    EXPECT_FALSE (view.isSeriesVisible (0));

    view.mouseMove (mouseAt (view, chip.getCentre()));
    EXPECT_EQ (view.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    view.mouseUp (mouseAt (view, chip.getCentre()));
    EXPECT_TRUE (view.isSeriesVisible (0));
    ASSERT_TRUE (vantor::test::waitUntil ([&] { return ! view.isFading(); }, 2000));
    const auto took = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_EQ (view.getSeriesWeight (0), 1.0f);
    EXPECT_GT (took, 90.0);
    EXPECT_LT (took, 400.0);

    view.mouseUp (mouseAt (view, chip.getCentre()));
    ASSERT_TRUE (vantor::test::waitUntil ([&] { return ! view.isFading(); }, 2000));
    EXPECT_EQ (view.getSeriesWeight (0), 0.0f);
}

TEST (OverviewGraphComponent, HoverOnlyWhenExpandedAndTheOlderSampleWinsATie)
{
    OverviewGraphComponent view;
    view.setBounds (0, 0, 640, 300);
    view.setTimeRangeSeconds (10.0f);
    int calls = 0;
    juce::String text;
    view.hover.onChange = [&] (const orvale::HoverReadout::Info& h)
    {
        ++calls;
        text = h.visible ? h.text : juce::String();
    };

    // Two samples 10 s apart: the middle of the plot is exactly between them.
    view.pushSnapshot (at (0, 512, -30.0f));
    view.pushSnapshot (at (480000, 512, -10.0f));
    ViewHarness::paint (view, 640, 300, Theme::ProDark);
    const auto middle = view.getPlotArea().getCentre().toInt();

    view.mouseMove (mouseAt (view, middle));
    EXPECT_EQ (calls, 0);

    view.setExpandedMode (true);
    ViewHarness::paint (view, 640, 300, Theme::ProDark);
    const auto plot = view.getPlotArea();
    const juce::Point<int> exactMiddle (juce::roundToInt (plot.getX() + plot.getWidth() * 0.5f), juce::roundToInt (plot.getCentreY()));
    view.mouseMove (mouseAt (view, exactMiddle));
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (view.getHoveredIndex(), 0);
    EXPECT_EQ (text, "LUFS M -30.0  LUFS S -30.0  TP -22.0");

    view.mouseExit (mouseAt (view, { 0, 0 }));
    EXPECT_EQ (calls, 2);
    EXPECT_EQ (view.getHoveredIndex(), -1);
}

TEST (OverviewGraphComponent, MissingReadingsAreGapsNotLinesAtTheFloor)
{
    // After a reset the short windows read nothing (-120) until they are
    // full; drawn at the bottom of the scale they looked like a dip.
    orvale::MeteringSnapshot m;
    m.lufsMomentary = m.lufsShortTerm = m.peakDbtp = -120.0f;

    for (int series : { 0, 1, 2, 4 })
        EXPECT_TRUE (std::isnan (OverviewGraphComponent::valueOf (series, m))) << series;

    m.lufsMomentary = -71.0f;
    m.lufsShortTerm = -20.0f;
    m.peakDbtp = -3.0f;
    EXPECT_EQ (OverviewGraphComponent::valueOf (0, m), -71.0f);
    EXPECT_EQ (OverviewGraphComponent::valueOf (1, m), -20.0f);
    EXPECT_EQ (OverviewGraphComponent::valueOf (4, m), 17.0f);
}
