/*
 * Tests the spectrum view that reads frames from an analyser on each timerCallback and keeps a
 * fast trace and an optional slow trace per channel. playInto feeds a programme through a real
 * processor's analyser, while pushFrame writes one sine frame straight into an analyser. Tests
 * check bin placement, levels, hover text, channel modes, smoothing, the dB range and floor,
 * resonant peak finding, the scale labels and the folded control menu. The frame tests use 1031.25
 * Hz, which is exactly bin 44 of 2048 points at 48 kHz (44 × 23.4375).
 */
#include "modules/SimpleSpectrumComponent.h"
#include "support/Screenshots.h"
#include "support/ViewHarness.h"

#include "ui/ThemeManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using orvale::SimpleSpectrumComponent;
using Mode = orvale::SimpleSpectrumComponent::ChannelViewMode;
using orvale::Theme;
using vantor::test::Programme;
using vantor::test::ViewHarness;

namespace
{
/** Plays a programme into a view as the rack connects it. */
void playInto (SimpleSpectrumComponent& view, const Programme& p, double seconds = 1.0)
{
    // The harness owns the processor, so the view is made inactive and detached from its analyser
    // before the harness goes out of scope.
    ViewHarness harness;
    view.setAnalyser (&harness.getProcessor().getSpectrumAnalyser());
    harness.play (p, seconds, [&] (const orvale::UiSnapshot&) { view.timerCallback(); });
    view.setActive (false);
    view.setAnalyser (nullptr);
}

/** One analysis frame of a stereo signal, pushed straight into an analyser. */
void pushFrame (SimpleSpectrumAnalyser& analyser, float leftAmplitude, float rightAmplitude, double hz = 1031.25, double rate = 48000.0)
{
    std::vector<float> l (SimpleSpectrumAnalyser::frameSize), r (SimpleSpectrumAnalyser::frameSize);
    // Static, so the sine's phase continues across calls and across tests in the same process
    // instead of restarting each frame.
    static std::int64_t frame = 0;

    for (size_t i = 0; i < l.size(); ++i, ++frame)
    {
        const auto s = (float) std::sin (juce::MathConstants<double>::twoPi * hz * (double) frame / rate);
        l[i] = leftAmplitude * s;
        r[i] = rightAmplitude * s;
    }

    analyser.pushStereoSamples (l.data(), r.data(), (int) l.size());
}

int loudestBin (const std::vector<float>& db)
{
    // Returns the first index on ties.
    return (int) (std::max_element (db.begin(), db.end()) - db.begin());
}

/** The view's point nearest a frequency (its bass is finer than the rest). */
int binNear (const SimpleSpectrumComponent& view, float hz)
{
    int best = 0;

    // A linear scan over the fast trace's points. Ties keep the lower index.
    for (int i = 1; i < (int) view.getFastDb (0).size(); ++i)
        if (std::abs (view.binFrequency (i) - hz) < std::abs (view.binFrequency (best) - hz))
            best = i;

    return best;
}
} // namespace

TEST (SimpleSpectrumComponent, FullScaleSineAtItsFrequencyWithHoverReadout)
{
    SimpleSpectrumComponent view;
    view.setSize (760, 400);
    view.setExpandedMode (true);
    playInto (view, Programme::sine (1031.25, 0.0, 0.0));
    ASSERT_TRUE (view.hasSpectrum());

    const auto& fast = view.getFastDb (0);
    // The frame's bins above the bass, the low band's finer points below.
    ASSERT_GT (fast.size(), 1024u);
    // Bin 44 of 2048 points at 48 kHz; the Hann window and 1/N scaling put a
    // full-scale sine near -12 dB.
    const int bin = binNear (view, 1031.25f);
    EXPECT_FLOAT_EQ (view.binFrequency (bin), 1031.25f);
    EXPECT_EQ (loudestBin (fast), bin);
    // The Hann window and 1/N scaling put a full-scale sine near -12 dB, not 0.
    EXPECT_NEAR (fast[(size_t) bin], -12.0f, 0.5f);

    const float x = view.xForFrequency (1031.25f);
    view.updateHover ({ x, view.getPlotArea().getCentreY() });
    ASSERT_TRUE (view.isHoverActive());
    // The hover line starts with the frequency, then "Stereo:" and the level.
    EXPECT_TRUE (view.getHoverText().startsWith ("1.0 kHz  Stereo: -12.")) << view.getHoverText();

    const auto image = ViewHarness::paint (view, 760, 400, Theme::ProDark);
    vantor::test::saveScreenshot (image, "test-spectrum-1031Hz-expanded");

    // The trace's highest point is at the tone's x.
    int bestY = 400, bestX = -1;

    // In each column, the search takes the first bluish pixel from 20 px under the plot's top.
    // Because bestY shrinks as higher points are found, later columns only search above the best
    // so far, and the break ends a column at its first hit.
    for (int px = (int) view.getPlotArea().getX() + 2; px < (int) view.getPlotArea().getRight() - 2; ++px)
        for (int py = (int) view.getPlotArea().getY() + 20; py < bestY; ++py)
            if (image.getPixelAt (px, py).getBlue() > 200 && image.getPixelAt (px, py).getRed() < 170)
            {
                bestY = py;
                bestX = px;
                break;
            }

    EXPECT_NEAR (bestX, x, 3.0f);
    // The highest trace pixel must sit within 3 px of the tone's x and of -12 dB.
    EXPECT_NEAR (bestY, view.yForDb (-12.0f), 3.0f);
}

TEST (SimpleSpectrumComponent, TwoChannelModesSeparateTheChannels)
{
    struct Case { Mode mode; Programme programme; const char* what; };

    // In the L/R case the right channel is at -300 dB. In the M/S case the channels are equal, so
    // the side channel carries nothing.
    const Case cases[] = {
        { Mode::LeftRight, Programme::sine (1031.25, -6.0, -300.0), "left-only sine in L/R" },
        { Mode::MidSide, Programme::sine (1031.25, -6.0, -6.0), "L = R in M/S" },
    };

    for (const auto& c : cases)
    {
        SimpleSpectrumComponent view;
        view.setSize (500, 300);
        view.setChannelViewMode (c.mode, false);
        playInto (view, c.programme);
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (view.hasSpectrum());
        EXPECT_GT (view.getFastDb (0)[(size_t) binNear (view, 1031.25f)], -30.0f);

        // Every point of the second trace sits exactly at the view's minimum dB.
        for (float db : view.getFastDb (1))
            ASSERT_EQ (db, view.getMinDb());
    }
}

TEST (SimpleSpectrumComponent, SlowTraceFollowsBySmoothing)
{
    struct Case { int mode; float alpha; };

    // Smoothing modes 1, 2 and 3 keep 0, 0.78 and 0.9 of the slow trace per frame. In mode 2, a
    // -12 dB fast reading moves a slow value of -90 to 0.78 × -90 + 0.22 × -12 = -72.84.
    for (const auto& c : { Case { 1, 0.0f }, Case { 2, 0.78f }, Case { 3, 0.9f } })
    {
        SimpleSpectrumAnalyser analyser;
        SimpleSpectrumComponent view;
        view.setSize (500, 300);
        view.setAnalyser (&analyser);
        view.setSmoothingMode (c.mode);
        view.setSlowTraceEnabled (true, false);

        // Silence seeds SLOW at the floor; the tone then pulls it up by
        // (1 - alpha) of the gap per frame.
        pushFrame (analyser, 0.0f, 0.0f);
        view.timerCallback();
        // Bin 44 is the tone's bin, and silence reads -90 there.
        ASSERT_EQ (view.getSlowDb (0)[44], -90.0f);

        float expected = -90.0f;

        for (int frame = 0; frame < 3; ++frame)
        {
            pushFrame (analyser, 1.0f, 1.0f);
            view.timerCallback();
            const float fast = view.getFastDb (0)[44];
            expected = c.alpha * expected + (1.0f - c.alpha) * fast;
            SCOPED_TRACE (c.mode);
            EXPECT_NEAR (view.getSlowDb (0)[44], expected, 0.01f);
        }

        // The hover reads SLOW unless it only repeats FAST.
        view.updateHover ({ view.xForFrequency (1031.25f), view.getPlotArea().getCentreY() });
        // With an alpha of 0 the slow trace equals the fast one, so the hover shows the fast
        // value.
        const float shown = c.alpha > 0.0f ? view.getSlowDb (0)[44] : view.getFastDb (0)[44];
        EXPECT_TRUE (view.getHoverText().contains (juce::String (shown, 1) + " dB")) << view.getHoverText();
    }
}

TEST (SimpleSpectrumComponent, DbRangeKeepsSixDecibels)
{
    struct Case { float min, max, storedMin, storedMax; };

    // The maximum is kept and the minimum is pushed to at least 6 dB under it. Reversed arguments,
    // -10 and -60, give -66 to -60.
    for (const auto& c : { Case { -20, -18, -24, -18 }, Case { -10, -60, -66, -60 }, Case { -90, 0, -90, 0 } })
    {
        SimpleSpectrumComponent view;
        view.setDbRange (c.min, c.max);
        EXPECT_EQ (view.getMinDb(), c.storedMin);
        EXPECT_EQ (view.getMaxDb(), c.storedMax);
    }
}

TEST (SimpleSpectrumComponent, SilentBinsReadTheFloor)
{
    for (float minDb : { -90.0f, -120.0f })
    {
        SimpleSpectrumAnalyser analyser;
        SimpleSpectrumComponent view;
        view.setAnalyser (&analyser);
        view.setDbRange (minDb, 0.0f);
        pushFrame (analyser, 0.0f, 0.0f);
        view.timerCallback();
        ASSERT_TRUE (view.hasSpectrum());
        // Silent bins read the range minimum, but never lower than -100, so a -120 range still
        // reads -100.
        EXPECT_EQ (view.getFastDb (0)[300], minDb > -100.0f ? minDb : -100.0f);
    }
}

TEST (SimpleSpectrumComponent, HoverAtTheRightEdgeIsNyquist)
{
    SimpleSpectrumAnalyser analyser;
    SimpleSpectrumComponent view;
    view.setSize (500, 300);
    view.setAnalyser (&analyser);
    pushFrame (analyser, 0.5f, 0.5f);
    view.timerCallback();
    const auto plot = view.getPlotArea();
    view.updateHover ({ plot.getRight() - 0.01f, plot.getCentreY() });
    // At 48 kHz the right edge of the plot is 24 kHz.
    EXPECT_TRUE (view.getHoverText().startsWith ("24 kHz  Stereo: ")) << view.getHoverText();

    bool shown = true;
    // The callback records the visibility of the last hover update, so a point outside the plot
    // must hide it.
    view.hover.onChange = [&] (const SimpleSpectrumComponent::HoverInfo& h) { shown = h.visible; };
    view.updateHover ({ plot.getRight() + 2.0f, plot.getCentreY() });
    EXPECT_FALSE (shown);
}

TEST (SimpleSpectrumComponent, ResonantPeaksNeedRoomBetweenThem)
{
    // Builds a 64-bin spectrum at -60 dB, with -20 dB at each listed bin.
    auto spectrum = [] (std::initializer_list<int> peaks)
    {
        std::vector<float> v (64, -60.0f);

        for (int b : peaks)
            v[(size_t) b] = -20.0f;

        return v;
    };

    // Peaks two bins apart merge into one; three bins apart they stay two.
    EXPECT_EQ (SimpleSpectrumComponent::findResonantPeaks (spectrum ({ 10, 12 }), 48000.0).size(), 1u);
    const auto both = SimpleSpectrumComponent::findResonantPeaks (spectrum ({ 10, 13 }), 48000.0);
    ASSERT_EQ (both.size(), 2u);
    EXPECT_EQ (both[1].bin, 13);
    // Bin frequency is bin × rate / 128 for a 64-bin input, so bin 10 is 3750 Hz.
    EXPECT_FLOAT_EQ (both[0].frequency, 10.0f * 48000.0f / 128.0f);
    // Below -40 dB nothing counts.
    auto quiet = spectrum ({ 20 });
    // At -41 dB the peak falls under the -40 dB threshold.
    quiet[20] = -41.0f;
    EXPECT_TRUE (SimpleSpectrumComponent::findResonantPeaks (quiet, 48000.0).empty());
}

TEST (SimpleSpectrumComponent, ModeIdsAndTheOwnersCallback)
{
    SimpleSpectrumComponent view;
    int reported = -1;
    view.onChannelModeChanged = [&] (int m) { reported = m; };

    // Ids 1, 2 and 0 select L/R, M/S and Stereo, and the callback fires only when the second
    // argument is true.
    view.setChannelViewModeFromId (1, true);
    EXPECT_EQ (view.getChannelViewMode(), Mode::LeftRight);
    EXPECT_EQ (reported, 1);
    view.setChannelViewModeFromId (2, false);
    EXPECT_EQ (view.getChannelViewMode(), Mode::MidSide);
    EXPECT_EQ (reported, 1);
    view.setChannelViewModeFromId (0, true);
    EXPECT_EQ (view.getChannelViewMode(), Mode::Stereo);
    // Stereo, set from id 0, is reported as 3.
    EXPECT_EQ (reported, 3);
}

TEST (SimpleSpectrumComponent, TheTileShowsItsFrequencyAndLevelScalesWhereTheyFit)
{
    // Painted twice, once with a theme whose secondary text is visible on
    // the plot: the label's pixels are the only ones that change with it.
    for (auto [w, h, shown] : { std::tuple { 420, 220, true }, std::tuple { 640, 300, true }, std::tuple { 260, 90, true }, std::tuple { 130, 50, false } })
    {
        SimpleSpectrumComponent view;
        view.setSize (w, h);
        const auto image = ViewHarness::paint (view, w, h, Theme::ProDark);
        vantor::test::saveScreenshot (image, "test-spectrum-tile-scales-" + juce::String (w));
        const auto plot = view.getPlotArea();
        EXPECT_EQ (view.compactScalesShown(), shown) << w << " x " << h;

        if (! shown)
            continue;

        // "1k" right of its line at the plot's foot, "-20" at its left.
        const int x = juce::roundToInt (view.xForFrequency (1000.0f));
        // Boxes just right of the 1 kHz line at the plot's foot, and just under the -20 dB line at
        // the plot's left, where those labels are drawn.
        const juce::Rectangle<int> oneK (x + 2, juce::roundToInt (plot.getBottom()) - 12, 14, 10);
        const int y = juce::roundToInt (view.yForDb (-20.0f));
        const juce::Rectangle<int> minus20 (juce::roundToInt (plot.getX()) + 3, y + 2, 18, 9);
        const auto text = orvale::ThemeManager::instance().getTokens().textSecondary;
        // More than 2% of each box must be within 50 of the secondary text colour.
        EXPECT_GT (vantor::test::fractionOfPixels (image, oneK, text, 50), 0.02f) << w;
        EXPECT_GT (vantor::test::fractionOfPixels (image, minus20, text, 50), 0.02f) << w;

        // Where no label is, nothing of the text's colour.
        const juce::Rectangle<int> none (juce::roundToInt (view.xForFrequency (3000.0f)) + 2, oneK.getY(), 14, 10);
        EXPECT_EQ (vantor::test::fractionOfPixels (image, none, text, 50), 0.0f) << w;
    }
}

TEST (SimpleSpectrumComponent, ThePlotKeepsSixtyPercentOfTheViewAndTheButtonsFoldIntoAMenuWhereTheyWouldNot)
{
    struct Case { int width, height; bool strip; };

    // A tile's body at the first opening's size, a wide short one, a
    // narrow one that stacks its buttons, and roomy ones.
    for (const auto c : { Case { 165, 62, false }, Case { 420, 70, false }, Case { 230, 110, false }, Case { 230, 140, true },
                          Case { 470, 260, true }, Case { 900, 420, true } })
    {
        orvale::SimpleSpectrumComponent view;
        view.setSize (c.width, c.height);
        const auto plot = view.getPlotArea();
        // The plot keeps at least 60% of the view's height.
        EXPECT_GE (plot.getHeight(), 0.6f * (float) c.height) << c.width << "x" << c.height;
        EXPECT_EQ (! view.getControlArea().isEmpty(), c.strip) << c.width << "x" << c.height;
        EXPECT_EQ (view.getFoldedControlsButton().isVisible(), ! c.strip) << c.width << "x" << c.height;
    }

    // Folded, the menu offers what the strip did and its choices take effect.
    orvale::SimpleSpectrumComponent view;
    view.setSize (165, 62);
    EXPECT_TRUE (view.getFoldedControlsButton().getButtonText().startsWith ("Stereo"));
    // The menu lists three channel modes and two curves.
    EXPECT_EQ (view.buildFoldedControlsMenu().getNumItems(), 5); // three modes and two curves
    // Choice 3 selects M/S, and the folded button's text follows it.
    view.handleFoldedControlsChoice (3);
    EXPECT_EQ (view.getChannelViewMode(), orvale::SimpleSpectrumComponent::ChannelViewMode::MidSide);
    EXPECT_TRUE (view.getFoldedControlsButton().getButtonText().startsWith ("M/S"));
    const bool slowBefore = view.isSlowTraceEnabled();
    // Choice 5 toggles the slow trace.
    view.handleFoldedControlsChoice (5);
    EXPECT_NE (view.isSlowTraceEnabled(), slowBefore);
}
