#include "modules/MetersDashboardView.h"
#include "support/Screenshots.h"
#include "support/ViewHarness.h"
#include "ui/ThemeManager.h"

#include <gtest/gtest.h>

#include <cmath>

using orvale::MetersDashboardView;
using orvale::Theme;
using vantor::test::Programme;
using vantor::test::ViewHarness;

namespace
{
const orvale::ThemeTokens& tokens() { return orvale::ThemeManager::instance().getTokens(); }

/** Lets the glide finish as the timer would, tick by tick. */
void settle (MetersDashboardView& view)
{
    for (int i = 0; i < 400 && view.isAnimating(); ++i)
        view.timerCallback();
}
} // namespace

TEST (MetersDashboardView, MinusTwentyThreeLufsSineReadsAsAUserSeesIt)
{
    ViewHarness harness;
    MetersDashboardView view;
    harness.play (Programme::sineAtMinus23(), 20.0, [&] (const orvale::UiSnapshot& s) { view.setReadouts (s.metering); });
    settle (view);

    const auto& shown = view.getDisplayed();
    EXPECT_EQ (MetersDashboardView::formatLufs (shown[1]), "-23.0");
    EXPECT_EQ (MetersDashboardView::formatLufs (shown[0]), "-23.0");
    EXPECT_EQ (MetersDashboardView::formatLufs (shown[2]), "-23.0");
    EXPECT_EQ (MetersDashboardView::formatLu (shown[3]), "0.0");
    EXPECT_EQ (MetersDashboardView::formatDb (shown[4]), "-23.0");
    EXPECT_NEAR (shown[5], -23.0f, 0.1f);
    EXPECT_NEAR (shown[6], -23.0f, 0.1f);

    orvale::ThemeManager::instance().setTheme (Theme::ProDark, false);
    EXPECT_EQ (MetersDashboardView::integratedColour (shown[1]), tokens().positive);

    const auto image = ViewHarness::paint (view, 260, 420, Theme::ProDark);
    vantor::test::saveScreenshot (image, "test-dashboard-sine-23");

    // The big number is drawn in the positive colour, in the card's upper half.
    const auto card = view.getLoudnessCardBounds();
    EXPECT_GT (vantor::test::fractionOfPixels (image, card.withTrimmedTop (26).withHeight (60), tokens().positive, 40), 0.01f);

    // Both bars reach up to the -23 dBFS position of the -50...0 scale.
    for (auto bar : { view.getLeftBarBounds(), view.getRightBarBounds() })
    {
        ASSERT_FALSE (bar.isEmpty());
        const float expectedTop = bar.getBottom() - (27.0f / 50.0f) * bar.getHeight();
        const int x = juce::roundToInt (bar.getCentreX());
        const auto accent = tokens().accent;
        int top = -1;

        for (int y = juce::roundToInt (bar.getY()); y < juce::roundToInt (bar.getBottom()); ++y)
        {
            const auto c = image.getPixelAt (x, y);

            // The marker line across the top of the fill is the accent itself.
            if (std::abs ((int) c.getRed() - accent.getRed()) < 40 && std::abs ((int) c.getGreen() - accent.getGreen()) < 40
                && std::abs ((int) c.getBlue() - accent.getBlue()) < 40)
            {
                top = y;
                break;
            }
        }

        EXPECT_NEAR ((float) top, expectedTop, 3.0f);
    }
}

TEST (MetersDashboardView, SilenceReadsMinusInf)
{
    ViewHarness harness;
    MetersDashboardView view;
    harness.play (Programme::silence(), 4.0, [&] (const orvale::UiSnapshot& s) { view.setReadouts (s.metering); });
    settle (view);

    for (int slot : { 0, 1, 2, 4, 5, 6 })
        EXPECT_EQ (MetersDashboardView::formatLufs (view.getDisplayed()[(size_t) slot]), "-Inf") << slot;

    EXPECT_EQ (MetersDashboardView::formatLu (view.getDisplayed()[3]), "0.0");
    vantor::test::saveScreenshot (ViewHarness::paint (view, 260, 420, Theme::ProDark), "test-dashboard-silence");
}

TEST (MetersDashboardView, FormattingAndNormalisation)
{
    struct Case { float value; const char* lufs; const char* lu; };

    for (auto c : { Case { -119.9f, "-Inf", "0.0" }, Case { -119.8f, "-119.8", "0.0" }, Case { NAN, "-Inf", "0.0" },
                    Case { -23.04f, "-23.0", "0.0" }, Case { 4.26f, "4.3", "4.3" }, Case { INFINITY, "-Inf", "0.0" } })
    {
        EXPECT_EQ (MetersDashboardView::formatLufs (c.value), c.lufs) << c.value;
        EXPECT_EQ (MetersDashboardView::formatLu (c.value), c.lu) << c.value;
    }

    EXPECT_FLOAT_EQ (MetersDashboardView::meterNormFromDb (-50.1f), 0.0f);
    EXPECT_FLOAT_EQ (MetersDashboardView::meterNormFromDb (-25.0f), 0.5f);
    EXPECT_FLOAT_EQ (MetersDashboardView::meterNormFromDb (3.0f), 1.0f);
    EXPECT_FLOAT_EQ (MetersDashboardView::loudnessNormFromLufs (-30.0f), 0.5f);
    EXPECT_FLOAT_EQ (MetersDashboardView::smooth (-20.0f, NAN, 0.5f), -20.0f);

    orvale::ThemeManager::instance().setTheme (Theme::ProDark, false);
    EXPECT_EQ (MetersDashboardView::barColour (-1.0f), tokens().warning);
    EXPECT_EQ (MetersDashboardView::barColour (-1.01f), tokens().accent);
    EXPECT_EQ (MetersDashboardView::barColour (0.0f), tokens().negative);
    EXPECT_EQ (MetersDashboardView::integratedColour (-8.9f), tokens().negative);
    EXPECT_EQ (MetersDashboardView::integratedColour (-11.0f), tokens().warning);
    EXPECT_EQ (MetersDashboardView::integratedColour (-13.0f), tokens().textPrimary);
    EXPECT_EQ (MetersDashboardView::integratedColour (-120.0f), tokens().textSecondary);
}

TEST (MetersDashboardView, GlideCoversTwentyPercentPerFrameAndStopsWhenSettled)
{
    EXPECT_NEAR (MetersDashboardView::alphaForInterval (MetersDashboardView::frameIntervalMs), 0.2f, 1.0e-5f);
    EXPECT_NEAR (MetersDashboardView::alphaForInterval (100.0), 1.0f - std::pow (0.8f, 6.0f), 1.0e-4f);
    // A tick right after the previous one still moves a quarter frame's worth.
    EXPECT_NEAR (MetersDashboardView::alphaForInterval (0.0), 1.0f - std::pow (0.8f, 0.25f), 1.0e-5f);

    MetersDashboardView view;
    orvale::MeteringSnapshot s;
    s.lufsShortTerm = -20.0f;
    s.lufsIntegrated = -20.0f;
    s.lufsMomentary = -20.0f;
    view.setReadouts (s);
    EXPECT_TRUE (view.isAnimating());

    view.stepDisplayValues (0.2f);
    EXPECT_NEAR (view.getDisplayed()[1], -60.0f + 0.2f * 40.0f, 1.0e-4f);

    settle (view);
    EXPECT_FALSE (view.isAnimating());
    EXPECT_EQ (view.getDisplayed()[1], -20.0f);

    // The same readouts again: nothing to animate.
    view.setReadouts (s);
    EXPECT_FALSE (view.isAnimating());
}

TEST (MetersDashboardView, HistoryClampsAndKeepsTargetsOnMissingValues)
{
    MetersDashboardView view;
    orvale::MeteringSnapshot s;
    s.lufsShortTerm = -80.0f;
    view.setReadouts (s);
    s.lufsShortTerm = 3.0f;
    view.setReadouts (s);
    s.lufsShortTerm = NAN;
    s.lufsIntegrated = NAN;
    view.setReadouts (s);

    ASSERT_EQ (view.getHistoryCount(), 3);
    EXPECT_EQ (view.getHistoryEntry (0), -60.0f);
    EXPECT_EQ (view.getHistoryEntry (1), 0.0f);
    EXPECT_EQ (view.getHistoryEntry (2), 0.0f);
    EXPECT_EQ (view.getTargets()[0], 3.0f);

    for (int i = 0; i < 200; ++i)
        view.setReadouts (s);

    EXPECT_EQ (view.getHistoryCount(), MetersDashboardView::historySize);
}

TEST (MetersDashboardView, CardHeightsFollowTheComponentHeight)
{
    MetersDashboardView view;

    struct Case { int height, card; };

    for (auto c : { Case { 200, 136 }, Case { 400, 184 }, Case { 300, 180 } })
    {
        view.setBounds (0, 0, 260, c.height);
        EXPECT_EQ (view.getLoudnessCardBounds().getHeight(), std::min (c.card, c.height - 2)) << c.height;
        EXPECT_EQ (view.getPeaksCardBounds().getY(), view.getLoudnessCardBounds().getBottom() + 8) << c.height;
    }

    view.setBounds (0, 0, 1, 1);
    EXPECT_TRUE (view.getLoudnessCardBounds().isEmpty());
}
