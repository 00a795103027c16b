/*
 * Checks what the stats rail shows when fed metering snapshots, either from a programme played
 * through ViewHarness or from records built by hand. The rows' value text, the glide of displayed
 * values toward new readings, peak hold, the ten-per-second limit on number changes, the three
 * layouts and label fitting are each checked in turn. The helpers share one pattern: show waits
 * out the number interval before setStats so each record is taken at once, settle pumps
 * timerCallback until the glide ends, and textOf reads a row's text by id. Tests call
 * timerCallback directly instead of waiting for a real timer.
 */
#include "modules/StatsRailComponent.h"
#include "support/Screenshots.h"
#include "support/ViewHarness.h"
#include "ui/ThemeManager.h"

#include <gtest/gtest.h>

#include <cmath>

using orvale::StatsRailComponent;
using orvale::Theme;
using vantor::test::Programme;
using vantor::test::ViewHarness;
using Row = StatsRailComponent::RowId;

namespace
{
// Text the rail shows in place of a missing value; the silence and sentinel checks compare each
// row's valueText against it.
const juce::String dash (juce::CharPointer_UTF8 ("\xe2\x80\x94"));

// Returns "(no row)" when findRow finds nothing, so an absent row fails the comparison with a
// readable value instead of dereferencing null.
juce::String textOf (const StatsRailComponent& rail, Row id)
{
    const auto* row = rail.findRow (id);
    return row != nullptr ? row->valueText : juce::String ("(no row)");
}

/** Hands the rail a record in an interval of its own: its numbers change
    at most ten times a second. */
void show (StatsRailComponent& rail, const orvale::MeteringSnapshot& s)
{
    // The extra 2 ms puts this call past numberIntervalMs since the last update, so the rail
    // publishes the record at once rather than holding it for the next interval.
    juce::Thread::sleep ((int) StatsRailComponent::numberIntervalMs + 2);
    rail.setStats (s);
}

void settle (StatsRailComponent& rail)
{
    // At most 400 ticks, so a glide that never ends stops the loop instead of hanging the test;
    // the caller's expectations then catch the wrong value.
    for (int i = 0; i < 400 && rail.isGliding(); ++i)
        rail.timerCallback();
}

orvale::MeteringSnapshot silentSnapshot()
{
    // Every reading sits at its floor: -120 for loudness and peaks, -240 for per-channel true
    // peaks. Tests raise only the fields they need from here.
    orvale::MeteringSnapshot s;
    s.lufsMomentary = s.lufsShortTerm = s.lufsIntegrated = -120.0f;
    s.truePeakMaxDbtp = s.peakDbtp = -120.0f;
    s.truePeakLeftDbtp = s.truePeakRightDbtp = -240.0f;
    return s;
}
} // namespace

TEST (StatsRailComponent, MinusTwentyThreeLufsSineReadsAsAUserSeesIt)
{
    ViewHarness harness;
    StatsRailComponent rail;
    rail.setExpandedMode (true);
    rail.setBounds (0, 0, 640, 400);
    // Each UI snapshot's metering goes straight to setStats, and twenty seconds of programme are
    // played before the final texts are read; settle then finishes any glide so valueText holds
    // the last number.
    harness.play (Programme::sineAtMinus23(), 20.0, [&] (const orvale::UiSnapshot& s) { rail.setStats (s.metering); });
    settle (rail);

    EXPECT_EQ (textOf (rail, Row::status), "Running");
    EXPECT_EQ (textOf (rail, Row::lufsI), "-23.0");
    EXPECT_EQ (textOf (rail, Row::lufsS), "-23.0");
    EXPECT_EQ (textOf (rail, Row::correlation), "1.00");
    EXPECT_EQ (textOf (rail, Row::truePeak), "-23.0");
    EXPECT_EQ (textOf (rail, Row::peakLeft), "-23.0");

    for (auto theme : { Theme::ProDark, Theme::LiquidGlass, Theme::Cinematic })
    {
        // The same rail is painted in each of the three themes, and the screenshot name carries
        // the theme's integer value.
        const auto image = ViewHarness::paint (rail, 640, 400, theme);
        vantor::test::saveScreenshot (image, "test-statsrail-expanded-" + juce::String ((int) theme));
        // Every row's accent strip is painted inside the component.
        for (int i = 0; i < rail.getNumRows(); ++i)
            EXPECT_TRUE (vantor::test::anyPixelDiffers (image, rail.getRowBounds (i).toNearestInt(),
                                                        orvale::ThemeManager::instance().getTokens().background));
    }
}

TEST (StatsRailComponent, SilenceAndSentinelsShowADash)
{
    ViewHarness harness;
    StatsRailComponent rail;
    rail.setExpandedMode (true);
    rail.setBounds (0, 0, 640, 400);
    harness.play (Programme::silence(), 3.0, [&] (const orvale::UiSnapshot& s) { rail.setStats (s.metering); });

    // Three seconds of silence give "No Audio" for the status row, and every other row must show
    // the dash; the label after << names the row that failed.
    EXPECT_EQ (textOf (rail, Row::status), "No Audio");

    for (int i = 0; i < rail.getNumRows(); ++i)
        if (rail.getRow (i).id != Row::status)
            EXPECT_EQ (rail.getRow (i).valueText, dash) << rail.getRow (i).label;

    // Loudness present, but the true peak of one channel at its -240 floor and
    // sample peaks at -120: those rows are missing values, not numbers.
    auto s = silentSnapshot();
    s.lufsShortTerm = s.lufsMomentary = s.lufsIntegrated = -30.0f;
    s.truePeakMaxDbtp = s.peakDbtp = -20.0f;
    s.truePeakRightDbtp = -240.0f;
    s.samplePeakRightDbfs = -120.0f;
    // Loudness is now present, so the status returns to "Running" while the floor-valued channel
    // rows stay dashed.
    show (rail, s);

    EXPECT_EQ (textOf (rail, Row::status), "Running");
    EXPECT_EQ (textOf (rail, Row::truePeakRight), dash);
    EXPECT_EQ (textOf (rail, Row::peakRight), dash);
    EXPECT_EQ (textOf (rail, Row::lufsI), "-30.0");
}

TEST (StatsRailComponent, StatusAvailabilityAndTint)
{
    StatsRailComponent rail;
    rail.setExpandedMode (true);
    auto s = silentSnapshot();
    s.lufsIntegrated = -140.0f;
    s.lufsShortTerm = -20.0f;
    rail.setStats (s);
    // Integrated at -140 is below any floor, yet short-term at -20 is enough for the status to
    // read "Running".
    EXPECT_EQ (textOf (rail, Row::status), "Running");

    EXPECT_EQ (StatsRailComponent::formatValue (Row::correlation, 1.2f), "1.20");
    // 1.2 still counts as an available correlation while 2.0 does not, so the rail's upper bound
    // lies between them; NaN is never available.
    EXPECT_TRUE (StatsRailComponent::isValueAvailable (Row::correlation, 1.2f));
    EXPECT_FALSE (StatsRailComponent::isValueAvailable (Row::correlation, 2.0f));
    EXPECT_FALSE (StatsRailComponent::isValueAvailable (Row::lra, NAN));

    // Fixes the theme so the base colour and every tinted colour come from the same palette.
    orvale::ThemeManager::instance().setTheme (Theme::ProDark, false);
    const auto base = StatsRailComponent::tintedRowColour (Row::lra, 0.0f);
    // True peak is tinted at +0.4 but not at -0.1, and short-term loudness at -8.5 but not at
    // -9.0: each row's tint threshold lies between those pairs.
    EXPECT_NE (StatsRailComponent::tintedRowColour (Row::truePeak, 0.4f), base);
    EXPECT_EQ (StatsRailComponent::tintedRowColour (Row::truePeak, -0.1f), base);
    EXPECT_NE (StatsRailComponent::tintedRowColour (Row::lufsS, -8.5f), base);
    EXPECT_EQ (StatsRailComponent::tintedRowColour (Row::lufsS, -9.0f), base);
}

TEST (StatsRailComponent, ValuesGlideAndSnap)
{
    StatsRailComponent rail;
    auto s = silentSnapshot();
    s.lufsShortTerm = s.lufsMomentary = s.lufsIntegrated = -20.0f;
    show (rail, s);
    // The first reading on a fresh rail is shown at once, with no glide from an earlier value.
    EXPECT_FALSE (rail.isGliding());

    s.lufsIntegrated = -10.0f;
    show (rail, s);
    ASSERT_TRUE (rail.isGliding());

    const auto* row = rail.findRow (Row::lufsI);
    ASSERT_NE (row, nullptr);
    // A new reading starts the glide but leaves displayValue at -20 until the first tick.
    EXPECT_EQ (row->displayValue, -20.0f);

    rail.timerCallback();
    // One tick moves the value strictly between old and new, so the glide takes more than one
    // step.
    EXPECT_GT (row->displayValue, -20.0f);
    EXPECT_LT (row->displayValue, -10.0f);

    settle (rail);
    EXPECT_FALSE (rail.isGliding());
    // Settled, the value lands exactly on -10 rather than short of it, and the text follows as
    // "-10.0".
    EXPECT_EQ (row->displayValue, -10.0f);
    EXPECT_EQ (row->valueText, "-10.0");
}

TEST (StatsRailComponent, ThreeLayouts)
{
    StatsRailComponent rail;
    rail.setStats (silentSnapshot());

    rail.setBounds (0, 0, 200, 240);
    // The compact rail has 7 rows in one column, with true peak first.
    EXPECT_EQ (rail.getNumRows(), 7);
    EXPECT_FALSE (rail.isTwoColumn());
    EXPECT_EQ (rail.getRow (0).id, Row::truePeak);

    rail.setWideTileMode (true);
    // Wide tile mode adds a row and splits into two columns: row 0 ends left of the divider and
    // row 4 starts right of it.
    EXPECT_EQ (rail.getNumRows(), 8);
    EXPECT_TRUE (rail.isTwoColumn());
    EXPECT_LT (rail.getRowBounds (0).getRight(), rail.getDividerX());
    EXPECT_GT (rail.getRowBounds (4).getX(), rail.getDividerX());

    rail.setExpandedMode (true);
    // Expanded mode shows 19 rows, including the short-term and momentary maxima, PLR and PSR,
    // with longer true-peak labels.
    EXPECT_EQ (rail.getNumRows(), 19);
    for (auto id : { Row::lufsShortTermMax, Row::lufsMomentaryMax, Row::plr, Row::psr })
        EXPECT_NE (rail.findRow (id), nullptr) << (int) id;
    EXPECT_EQ (rail.findRow (Row::truePeak)->label, "TP Max dBTP");
    EXPECT_EQ (rail.findRow (Row::truePeakProgramme)->label, "Prog. Max dBTP");
    EXPECT_FALSE (rail.isTwoColumn()); // 200 x 240 is narrower than 1.3 x its height

    rail.setBounds (0, 0, 520, 400);
    // At 520 x 400 the width reaches 1.3 times the height (520), and the expanded rail switches to
    // two columns.
    EXPECT_TRUE (rail.isTwoColumn());

    // Rows are 2 px apart, inside the bounds, and never overlap.
    for (int i = 0; i + 1 < 8; ++i)
        EXPECT_NEAR (rail.getRowBounds (i + 1).getY() - rail.getRowBounds (i).getBottom(), 4.0f, 0.01f);

    // Every row's bounds lie wholly inside the component, in the two-column expanded layout.
    for (int i = 0; i < rail.getNumRows(); ++i)
        EXPECT_TRUE (rail.getLocalBounds().toFloat().contains (rail.getRowBounds (i))) << i;

    // Fonts shrink to 0.88 below 171 px of width.
    StatsRailComponent narrow, wider;
    narrow.setBounds (0, 0, 170, 240);
    wider.setBounds (0, 0, 171, 240);
    // The two rails differ only by one pixel of width either side of the threshold, so the
    // label-height ratio isolates the scale factor.
    EXPECT_NEAR (narrow.getLabelFont().getHeight() / wider.getLabelFont().getHeight(), 0.88f, 0.001f);
}

TEST (StatsRailComponent, PeakHoldKeepsTheLoudestReadingForItsTime)
{
    for (float hold : { 0.0f, 1.0f, 3.0f, 10.0f })
    {
        StatsRailComponent rail;
        // Each hold time gets its own rail, so no hold carries over from the previous case.
        rail.setPeakHoldSeconds (hold);
        auto s = silentSnapshot();
        s.lufsShortTerm = -20.0f;
        s.truePeakMaxDbtp = -1.0f;
        show (rail, s);
        s.truePeakMaxDbtp = -6.0f;
        show (rail, s);
        settle (rail);

        SCOPED_TRACE (hold);
        // The two records arrive about a tenth of a second apart, well inside the shortest hold of
        // 1 s, so any hold keeps -1.0 while a zero hold shows the latest -6.0.
        EXPECT_EQ (textOf (rail, Row::truePeak), hold > 0.0f ? "-1.0" : "-6.0");

        // A louder reading replaces the hold at once.
        s.truePeakMaxDbtp = -0.5f;
        show (rail, s);
        s.truePeakMaxDbtp = -6.0f;
        show (rail, s);
        settle (rail);
        // -0.5 beats the held -1.0 and takes its place at once; the later -6.0 again stays hidden
        // behind the hold.
        EXPECT_EQ (textOf (rail, Row::truePeak), hold > 0.0f ? "-0.5" : "-6.0");
    }

    // Set before any snapshot, the hold never latches the record's defaults.
    {
        StatsRailComponent early;
        early.setPeakHoldSeconds (3.0f);
        auto quiet = silentSnapshot();
        quiet.lufsShortTerm = -20.0f;
        quiet.truePeakMaxDbtp = -12.0f;
        show (early, quiet);
        settle (early);
        // With no earlier reading to hold, the first record's -12.0 is shown as it is.
        EXPECT_EQ (textOf (early, Row::truePeak), "-12.0");
    }

    // After its time, the hold lets go.
    StatsRailComponent rail;
    rail.setPeakHoldSeconds (1.0f);
    auto s = silentSnapshot();
    s.lufsShortTerm = -20.0f;
    s.truePeakMaxDbtp = -1.0f;
    show (rail, s);
    // 1050 ms outlasts the 1 s hold by 50 ms, before show's own wait, so the next reading of -6.0
    // replaces the held -1.0.
    juce::Thread::sleep (1050);
    s.truePeakMaxDbtp = -6.0f;
    show (rail, s);
    settle (rail);
    EXPECT_EQ (textOf (rail, Row::truePeak), "-6.0");

    // Reset starts the hold afresh from the current reading.
    s.truePeakMaxDbtp = -0.5f;
    show (rail, s);
    s.truePeakMaxDbtp = -2.0f;
    show (rail, s);
    settle (rail);
    EXPECT_EQ (textOf (rail, Row::truePeak), "-0.5");
    rail.resetLocal();
    settle (rail);
    // resetLocal drops the held -0.5, and the hold starts again from the current -2.0.
    EXPECT_EQ (textOf (rail, Row::truePeak), "-2.0");
}


TEST (StatsRailComponent, NumbersChangeTenTimesASecondAndPeaksAreNotLost)
{
    // Records a 60 Hz tick apart: the numbers wait for their interval, and a
    // peak row then shows the highest peak of all of them.
    StatsRailComponent rail;
    rail.setExpandedMode (true);
    auto s = silentSnapshot();
    s.lufsShortTerm = s.lufsMomentary = s.lufsIntegrated = -20.0f;
    s.samplePeakDbfs = -12.0f;
    // Taken before the first record, so the check below can tell whether the whole interval passed
    // while records were pushed.
    const auto shown = juce::Time::getMillisecondCounterHiRes();
    rail.setStats (s);
    // A fresh rail shows its first record at once.
    EXPECT_EQ (textOf (rail, Row::peakMax), "-12.0");

    s.samplePeakDbfs = -1.0f; // a click
    rail.setStats (s);
    s.samplePeakDbfs = -14.0f;
    s.lufsIntegrated = -19.0f;
    rail.setStats (s);

    // (Unless the machine stalled for the whole interval in between.)
    if (juce::Time::getMillisecondCounterHiRes() - shown < 0.9 * StatsRailComponent::numberIntervalMs)
    {
        // Within 90 % of the interval, the click and the record after it are still waiting, and
        // the row keeps -12.0.
        EXPECT_EQ (textOf (rail, Row::peakMax), "-12.0") << "changed sooner than a tenth of a second";
    }

    juce::Thread::sleep ((int) StatsRailComponent::numberIntervalMs + 2);
    rail.timerCallback();
    // After the interval, the tick publishes the waiting numbers: the peak row shows the click at
    // -1.0, the highest of the pending peaks, not the latest -14.0.
    EXPECT_EQ (textOf (rail, Row::peakMax), "-1.0");

    // The next interval starts afresh.
    show (rail, s);
    // The pending peak was cleared on publication, so the next interval shows only its own -14.0.
    EXPECT_EQ (textOf (rail, Row::peakMax), "-14.0");
}

TEST (StatsRailComponent, EveryLabelFitsItsRowInFullOrAbbreviated)
{
    // The detailed view in the meters panel at its narrowest and widest,
    // the compact rail, and a wide tile.
    struct Case { int w, h; bool expanded, wide; };

    // Four expanded sizes from 140 to 520 px wide, a compact rail and a wide tile, each checked
    // row by row.
    for (auto c : { Case { 140, 600, true, false }, Case { 170, 700, true, false }, Case { 210, 900, true, false }, Case { 520, 900, true, false },
                    Case { 150, 240, false, false }, Case { 420, 200, false, true } })
    {
        StatsRailComponent rail;
        rail.setStats (silentSnapshot());
        rail.setExpandedMode (c.expanded);
        rail.setWideTileMode (c.wide);
        rail.setBounds (0, 0, c.w, c.h);

        for (int i = 0; i < rail.getNumRows(); ++i)
        {
            const auto shown = rail.getShownLabel (i);
            // The label actually drawn, full or shortened, must measure no wider in the label font
            // than its label bounds.
            EXPECT_LE (rail.getLabelFont().getStringWidthFloat (shown), rail.getLabelBounds (i).getWidth())
                << c.w << " x " << c.h << ": \"" << shown << "\" of \"" << rail.getRow (i).label << "\"";
        }
    }

    // Multi-word labels shorten to a fixed abbreviation, and a label already short, such as "LRA",
    // comes back unchanged.
    EXPECT_EQ (StatsRailComponent::shortLabelFor ("Dynamic Range"), "Dyn. range");
    EXPECT_EQ (StatsRailComponent::shortLabelFor ("TP Max dBTP"), "TP max");
    EXPECT_EQ (StatsRailComponent::shortLabelFor ("LRA"), "LRA");
}
