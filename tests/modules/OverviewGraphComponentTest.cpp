#include "modules/OverviewGraphComponent.h"
#include "support/MouseEvents.h"
#include "support/Screenshots.h"
#include "support/TestHost.h"
#include "support/ViewHarness.h"
#include "ui/ThemeManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using orvale::LoudnessHistory;
using orvale::OverviewGraphComponent;
using orvale::Theme;
using vantor::test::MouseDriver;
using vantor::test::Programme;
using vantor::test::ViewHarness;

namespace
{
/** seconds of points at one loudness (short-term at lufs, the rest around
    it), then optionally a gap of gapSeconds and more of the same. */
std::unique_ptr<LoudnessHistory> steadyHistory (double seconds, float lufs = -20.0f, double gapAt = -1.0, double gapSeconds = 0.0)
{
    // Points are spaced 0.1 s apart, so seconds × 10 of them, rounded; 6 s gives 60.
    auto store = std::make_unique<LoudnessHistory>();
    const auto points = (int) std::lround (seconds * 10.0);

    for (int i = 0; i < points; ++i)
    {
        const double t = i * 0.1;
        LoudnessHistory::Point p;
        // With lufs = -18 this gives -17, -18, -18.5, -10, -11 and 9, the numbers the hover test
        // expects to read back.
        p.values = { lufs + 1.0f, lufs, lufs - 0.5f, lufs + 8.0f, lufs + 7.0f, 9.0f };
        const bool inGap = gapAt >= 0.0 && t >= gapAt && t < gapAt + gapSeconds;
        // Inside the gap only the first point, the one at gapAt itself, carries stopMark, and the
        // rest have no flags. Every point outside the gap is measured.
        p.flags = inGap ? (t < gapAt + 0.05 ? LoudnessHistory::stopMark : 0) : LoudnessHistory::measured;
        store->append (p);
    }

    return store;
}

/** The row of the topmost pixel in column x whose colour is near c. */
int topRowOf (const juce::Image& image, int x, juce::Colour c, int tolerance = 30)
{
    for (int y = 0; y < image.getHeight(); ++y)
    {
        const auto p = image.getPixelAt (x, y);

        // Each channel must differ from c by strictly less than the tolerance; the search returns
        // -1 if no row in the column matches.
        if (std::abs ((int) p.getRed() - c.getRed()) < tolerance && std::abs ((int) p.getGreen() - c.getGreen()) < tolerance
            && std::abs ((int) p.getBlue() - c.getBlue()) < tolerance)
            return y;
    }

    return -1;
}

juce::MouseWheelDetails wheel (float deltaY)
{
    // A plain vertical step: not smooth, not inertial and not reversed, so each call is one
    // discrete zoom step.
    juce::MouseWheelDetails w;
    w.deltaX = 0.0f;
    w.deltaY = deltaY;
    w.isReversed = false;
    w.isSmooth = false;
    w.isInertial = false;
    return w;
}
} // namespace

TEST (OverviewGraphComponent, TheShortTermLineSitsAtTheProgrammesLoudnessOnTheLevelAxis)
{
    // Real audio through the processor, which keeps the history.
    ViewHarness harness;
    OverviewGraphComponent view;
    view.setBounds (0, 0, 640, 300);
    view.setHistory (&harness.getProcessor().getLoudnessHistory());
    harness.play (Programme::noiseAt (-14.0), 6.0, [&] (const orvale::UiSnapshot&) { view.refresh(); });

    // 58 points at ten per second is about 5.8 s of the 6 s played, and waiting for them lets the
    // processor catch up before painting.
    vantor::test::waitUntil ([&] { return harness.getProcessor().getLoudnessHistory().size() >= 58; });
    ASSERT_GE (harness.getProcessor().getLoudnessHistory().size(), 58);
    ASSERT_EQ (view.getEmptyStateTitle(), "");
    const auto image = ViewHarness::paint (view, 640, 300, Theme::ProDark);
    vantor::test::saveScreenshot (image, "test-graph-noise-14");

    const auto plot = view.getPlotArea();
    const auto range = OverviewGraphComponent::rangeOf (1);
    // The level axis maps linearly: the start of rangeOf(1) sits at the plot's bottom, and -14
    // LUFS sits at its fraction of the range's length above it.
    const float expected = plot.getBottom() - (-14.0f - range.getStart()) / range.getLength() * plot.getHeight();
    // The newest points are six seconds into a 45-second stretch that
    // starts at the session's start.
    const int x = juce::roundToInt (plot.getX() + plot.getWidth() * 5.5f / 45.0f);
    const int y = topRowOf (image, x, OverviewGraphComponent::colourOf (1));
    EXPECT_NEAR ((float) y, expected, 3.0f);
}

TEST (OverviewGraphComponent, EmptyUntilThereArePoints)
{
    OverviewGraphComponent view;
    EXPECT_EQ (view.getEmptyStateTitle(), "Overview idle");
    LoudnessHistory empty;
    view.setHistory (&empty);
    EXPECT_EQ (view.getEmptyStateTitle(), "Overview idle");

    const auto store = steadyHistory (1.0);
    view.setHistory (store.get());
    EXPECT_EQ (view.getEmptyStateTitle(), "");
}

TEST (OverviewGraphComponent, AGapIsDrawnAsNothingAndItsStopAsATick)
{
    // Ten seconds, then twenty of nothing measured after a stop, then ten.
    const auto store = steadyHistory (40.0, -20.0f, 10.0, 20.0);
    OverviewGraphComponent view;
    view.setHistory (store.get());
    view.setTimeRangeSeconds (40.0f);
    const auto image = ViewHarness::paint (view, 800, 300, Theme::ProDark);
    vantor::test::saveScreenshot (image, "test-graph-gap");

    const auto plot = view.getPlotArea();
    const auto& columns = view.getColumns();
    // There is one column per pixel of plot width, and columnAt maps session seconds to a column
    // index over the 40 s shown.
    ASSERT_EQ ((int) columns.size(), (int) plot.getWidth());
    auto columnAt = [&] (double seconds) { return (size_t) (seconds / 40.0 * plot.getWidth()); };

    EXPECT_TRUE (columns[columnAt (5.0)].isMeasured());
    EXPECT_FALSE (columns[columnAt (20.0)].isMeasured());
    // An unmeasured column yields NaN for the short-term series, which the paint leaves blank.
    EXPECT_TRUE (std::isnan (OverviewGraphComponent::valueOf (1, columns[columnAt (20.0)])));
    EXPECT_TRUE (columns[columnAt (35.0)].isMeasured());

    // No short-term line in the middle of the gap, one on either side.
    const auto shortTerm = OverviewGraphComponent::colourOf (1);
    EXPECT_EQ (topRowOf (image, juce::roundToInt (plot.getX()) + (int) columnAt (20.0), shortTerm, 20), -1);
    EXPECT_GE (topRowOf (image, juce::roundToInt (plot.getX()) + (int) columnAt (5.0), shortTerm, 20), 0);
    EXPECT_GE (topRowOf (image, juce::roundToInt (plot.getX()) + (int) columnAt (35.0), shortTerm, 20), 0);

    // The stop's column carries its mark.
    bool stopMarked = false;

    // The stop at 10 s is searched for in a window around it, since rounding decides which column
    // it lands in.
    for (size_t x = columnAt (9.5); x <= columnAt (10.5); ++x)
        stopMarked = stopMarked || columns[x].has (LoudnessHistory::stopMark);

    EXPECT_TRUE (stopMarked);
}

TEST (OverviewGraphComponent, TheWheelZoomsTheTimeAxisAndADragScrollsBack)
{
    // Ten minutes of session.
    const auto store = steadyHistory (600.0);
    OverviewGraphComponent view;
    view.setHistory (store.get());
    ViewHarness::paint (view, 900, 300, Theme::ProDark);
    const auto plot = view.getPlotArea();
    MouseDriver mouse (view);

    // It follows the present, 45 s wide.
    EXPECT_TRUE (view.getTimeWindow().isFollowing());
    // By default the view follows the newest point with a 45 s window, here ending at the 600 s
    // mark.
    EXPECT_NEAR (view.getShownRange().getEnd(), 600.0, 1.0e-6);
    EXPECT_NEAR (view.getShownRange().getLength(), 45.0, 1.0e-6);

    // The wheel towards the screen shows less time, down to ten seconds,
    // and keeps following.
    for (int i = 0; i < 20; ++i)
        view.mouseWheelMove (mouse.event (view, plot.getCentre()), wheel (0.25f));

    EXPECT_NEAR (view.getShownRange().getLength(), 10.0, 1.0e-6);
    EXPECT_NEAR (view.getShownRange().getEnd(), 600.0, 1.0e-6);

    // Away from it, more, up to the whole session.
    for (int i = 0; i < 40; ++i)
        view.mouseWheelMove (mouse.event (view, plot.getCentre()), wheel (-0.25f));

    EXPECT_NEAR (view.getShownRange().getStart(), 0.0, 1.0e-6);
    EXPECT_NEAR (view.getShownRange().getEnd(), 600.0, 1.0e-6);

    // Back to a minute, then a drag to the right by a quarter of the plot
    // moves the stretch fifteen seconds back and stops following.
    view.setTimeRangeSeconds (60.0f);
    ViewHarness::paint (view, 900, 300, Theme::ProDark);
    const auto from = plot.getCentre();
    mouse.press (view, from);
    // Dragging a quarter of the width of a 60 s window moves it 15 s back, so the end lands at 585
    // s. The drag is done in two moves, and the stretch follows the pointer from the press.
    mouse.drag (view, from + juce::Point<float> (plot.getWidth() * 0.125f, 0.0f));
    mouse.drag (view, from + juce::Point<float> (plot.getWidth() * 0.25f, 0.0f));
    mouse.release (view, from + juce::Point<float> (plot.getWidth() * 0.25f, 0.0f));
    EXPECT_FALSE (view.getTimeWindow().isFollowing());
    EXPECT_NEAR (view.getShownRange().getEnd(), 585.0, 0.2);
    EXPECT_NEAR (view.getShownRange().getLength(), 60.0, 1.0e-6);
    EXPECT_TRUE (view.getNowButton().isVisible());

    // Zooming now keeps the moment under the pointer in place.
    const auto before = view.getShownRange();
    const auto anchor = plot.getX() + plot.getWidth() * 0.25f;
    // The moment a quarter of the way across must stay a quarter of the way across after the zoom,
    // within 0.01 s.
    const double moment = before.getStart() + 0.25 * before.getLength();
    view.mouseWheelMove (mouse.event (view, { anchor, plot.getCentreY() }), wheel (0.25f));
    const auto after = view.getShownRange();
    EXPECT_LT (after.getLength(), before.getLength());
    EXPECT_NEAR (after.getStart() + 0.25 * after.getLength(), moment, 0.01);

    // A double-click follows the present again.
    mouse.doubleClick (view, plot.getCentre());
    EXPECT_TRUE (view.getTimeWindow().isFollowing());
    EXPECT_NEAR (view.getShownRange().getEnd(), 600.0, 1.0e-6);
    EXPECT_FALSE (view.getNowButton().isVisible());
}

TEST (OverviewGraphComponent, ExpandedThePointerReadsEverySeriesAtItsMoment)
{
    const auto store = steadyHistory (60.0, -18.0f);
    OverviewGraphComponent view;
    view.setHistory (store.get());
    view.setExpandedMode (true);
    ViewHarness::paint (view, 900, 400, Theme::ProDark);
    const auto plot = view.getPlotArea();

    // Over the middle of the last 45 s: about 37.5 s into the session.
    view.mouseMove (MouseDriver (view).event (view, plot.getCentre(), {}));
    const auto text = view.getHoverText();
    EXPECT_TRUE (text.startsWith ("0:37.")) << text;

    // With values -17, -18, -18.5, -10, -11 and 9, Crest is TP minus S, -10 - (-18) = 8, and DR
    // reads the sixth value, 9.
    for (auto part : { "M -17.0", "S -18.0", "I -18.5", "TP -10.0", "DR 9.0", "Crest 8.0" })
        EXPECT_TRUE (text.contains (part)) << part << " in " << text;

    // Not in the tile.
    view.setExpandedMode (false);
    view.mouseMove (MouseDriver (view).event (view, plot.getCentre(), {}));
    EXPECT_TRUE (view.getHoverText().isEmpty());
}

TEST (OverviewGraphComponent, LegendChipFadesASeriesInWithAPointingHand)
{
    const auto store = steadyHistory (6.0);
    OverviewGraphComponent view;
    view.setHistory (store.get());
    ViewHarness::paint (view, 640, 300, Theme::ProDark);
    const auto chip = view.getChipBounds (0);
    ASSERT_FALSE (chip.isEmpty());
    // Series 0 starts hidden; a click toggles its visibility at once, while its drawn weight fades
    // over time.
    EXPECT_FALSE (view.isSeriesVisible (0));
    MouseDriver mouse (view);

    view.mouseMove (mouse.event (view, chip.getCentre().toFloat(), {}));
    EXPECT_EQ (view.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    mouse.press (view, chip.getCentre().toFloat());
    mouse.release (view, chip.getCentre().toFloat(), false);
    EXPECT_TRUE (view.isSeriesVisible (0));
    ASSERT_TRUE (vantor::test::waitUntil ([&] { return ! view.isFading(); }, 2000));
    const auto took = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_EQ (view.getSeriesWeight (0), 1.0f);
    // The fade is expected to take between 90 and 400 ms of wall-clock time, measured from the
    // press.
    EXPECT_GT (took, 90.0);
    EXPECT_LT (took, 400.0);

    mouse.press (view, chip.getCentre().toFloat());
    mouse.release (view, chip.getCentre().toFloat(), false);
    ASSERT_TRUE (vantor::test::waitUntil ([&] { return ! view.isFading(); }, 2000));
    EXPECT_EQ (view.getSeriesWeight (0), 0.0f);
}

TEST (OverviewGraphComponent, MissingReadingsAreGapsAndCrestNeedsBothReadings)
{
    LoudnessHistory::Point p;
    p.flags = LoudnessHistory::measured;
    p.values.fill (std::numeric_limits<float>::quiet_NaN());

    for (int series = 0; series < OverviewGraphComponent::numSeries; ++series)
        EXPECT_TRUE (std::isnan (OverviewGraphComponent::valueOf (series, p))) << series;

    p.values = { -71.0f, -20.0f, -22.0f, -3.0f, -4.0f, 12.0f };
    EXPECT_EQ (OverviewGraphComponent::valueOf (0, p), -71.0f);
    EXPECT_EQ (OverviewGraphComponent::valueOf (3, p), -3.0f);
    // Series 5 is the fourth value minus the second, -3 - (-20) = 17, so it is NaN whenever either
    // of them is missing.
    EXPECT_EQ (OverviewGraphComponent::valueOf (5, p), 17.0f);

    // A point in a gap has no value at all.
    p.flags = 0;
    EXPECT_TRUE (std::isnan (OverviewGraphComponent::valueOf (1, p)));
}

TEST (OverviewGraphComponent, TimeLabelsReadAsSessionTime)
{
    struct Case { double seconds; bool tenths; const char* text; };

    // Without tenths the time rounds to the nearest second, so 59.6 s reads 1:00; past an hour an
    // hours field appears. With tenths, 83.47 s reads 1:23.4.
    for (auto c : { Case { 0.0, false, "0:00" }, Case { 59.6, false, "1:00" }, Case { 754.0, false, "12:34" }, Case { 3600.0, false, "1:00:00" },
                    Case { 10921.0, false, "3:02:01" }, Case { 83.47, true, "1:23.4" } })
        EXPECT_EQ (OverviewGraphComponent::formatTime (c.seconds, c.tenths), c.text) << c.seconds;

    // Labels at least 80 px apart: a minute over 900 px takes ten-second steps.
    EXPECT_EQ (OverviewGraphComponent::timeStepFor (60.0, 900.0f, 80.0f), 10.0);
    // Over three hours, 900 s steps would also land 75 px apart, so the step is 1800 s; over 10 s,
    // 1 s steps give 90 px.
    EXPECT_EQ (OverviewGraphComponent::timeStepFor (10800.0, 900.0f, 80.0f), 1800.0);
    EXPECT_EQ (OverviewGraphComponent::timeStepFor (10.0, 900.0f, 80.0f), 1.0);
}

TEST (OverviewGraphComponent, APauseMovesThePictureOnceASecondAndSoundAtOnce)
{
    auto store = steadyHistory (5.0);
    OverviewGraphComponent view;
    view.setSize (860, 190);
    view.setHistory (store.get());
    view.refresh();
    // Five seconds at ten points per second is 50 points followed.
    EXPECT_EQ (view.getPointsFollowed(), 50);

    auto append = [&] (bool measured, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            LoudnessHistory::Point p;
            p.values = { -20.0f, -20.0f, -20.0f, -12.0f, -13.0f, 9.0f };
            p.flags = measured ? LoudnessHistory::measured : 0;
            store->append (p);
        }

        view.refresh();
    };

    append (false, 1); // the pause begins: shown at once
    EXPECT_EQ (view.getPointsFollowed(), 51);
    append (false, 4);
    // Further unmeasured points are held back until a whole second, ten points, has built up
    // beyond the one shown.
    EXPECT_EQ (view.getPointsFollowed(), 51);
    append (false, 5);
    EXPECT_EQ (view.getPointsFollowed(), 51);
    append (false, 1); // a second of pause: the picture follows
    // After eleven unmeasured points (1 + 4 + 5 + 1) the picture jumps by ten, to 61.
    EXPECT_EQ (view.getPointsFollowed(), 61);
    append (false, 3);
    EXPECT_EQ (view.getPointsFollowed(), 61);
    append (true, 1); // sound again: at once
    // A measured point is shown at once, and with it the three unmeasured points still held back:
    // 61 + 3 + 1 = 65.
    EXPECT_EQ (view.getPointsFollowed(), 65);
    append (true, 1);
    EXPECT_EQ (view.getPointsFollowed(), 66);
}
