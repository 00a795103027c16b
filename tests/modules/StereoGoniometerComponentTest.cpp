/*
 * Plays a generated stereo sine through ViewHarness into the goniometer view and checks what comes
 * out. The view reads the processor's stereo tap and is ticked once per UI snapshot; afterwards
 * the tests inspect painted pixels, readout texts and the engine's figures. whiteDots and isLit
 * find the bright trace in a painted image and measure where it lies relative to the scope's
 * centre. Further checks cover display modes and their menu ids, scale and smoothing settings,
 * sample-rate clamping, auto-gain and the balance text.
 */
#include "modules/StereoGoniometerComponent.h"
#include "support/Screenshots.h"
#include "support/ViewHarness.h"
#include "ui/ThemeManager.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using orvale::StereoGoniometerComponent;
using orvale::Theme;
using vantor::test::Programme;
using vantor::test::ViewHarness;
using Mode = StereoGoniometerComponent::DisplayMode;

namespace
{
/** A stereo sine with its own gain per channel (a negative gain inverts). */
Programme stereoSine (float left, float right, double frequency = 997.0, double rightPhase = 0.0)
{
    return { "stereo", [=] (juce::AudioBuffer<float>& block, std::int64_t frame, double rate)
             {
                 for (int i = 0; i < block.getNumSamples(); ++i)
                 {
                     // The phase is taken from the absolute frame index, so successive blocks join
                     // without a jump; rightPhase shifts only the right channel.
                     const double w = juce::MathConstants<double>::twoPi * frequency * (double) (frame + i) / rate;
                     block.setSample (0, i, left * (float) std::sin (w));
                     block.setSample (1, i, right * (float) std::sin (w + rightPhase));
                 }
             } };
}

/** Plays the programme with the view ticking as the rack's timer would. */
void playInto (StereoGoniometerComponent& view, const Programme& p, double seconds = 1.5, double rate = 48000.0)
{
    ViewHarness harness (rate);
    // The tap belongs to the local harness, so the pointer is set for the run and cleared at the
    // end, before the harness goes out of scope.
    view.setTapBuffer (&harness.getProcessor().getStereoTap());
    view.setActive (true);
    harness.play (p, seconds, [&] (const orvale::UiSnapshot& s)
    {
        // Each snapshot is handed over and then ticked, in the order the rack's timer would
        // follow.
        view.setSnapshot (s);
        view.timerCallback();
    });
    view.setTapBuffer (nullptr);
}

struct Spread
{
    // Sums of each dot's offset from the centre, then turned into means; all stay zero when no dot
    // is found.
    float meanAbsX = 0, meanAbsY = 0, meanX = 0, meanY = 0;
    int dots = 0;
};

/** Where the white dots lie, relative to the scope's centre. */
Spread whiteDots (const juce::Image& image, juce::Rectangle<float> scope)
{
    Spread s;
    // The centre is taken from the scope shrunk by 3 px on each side, and only the part of the
    // scope inside the image is scanned, so getPixelAt never reads outside it.
    const auto c = scope.reduced (3.0f).getCentre();
    const auto area = scope.toNearestInt().getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);

            // Only near-white pixels count, above 235 in every channel, so grid lines and glow are
            // left out.
            if (p.getRed() > 235 && p.getGreen() > 235 && p.getBlue() > 235)
            {
                const float dx = (float) x - c.x, dy = (float) y - c.y;
                s.meanAbsX += std::abs (dx);
                s.meanAbsY += std::abs (dy);
                s.meanX += dx;
                s.meanY += dy;
                ++s.dots;
            }
        }
    }

    // With no dots the sums stay at zero rather than being divided by zero.
    if (s.dots > 0)
    {
        s.meanAbsX /= (float) s.dots;
        s.meanAbsY /= (float) s.dots;
        s.meanX /= (float) s.dots;
        s.meanY /= (float) s.dots;
    }

    return s;
}
} // namespace

TEST (StereoGoniometerComponent, VectorscopeShowsMidUpAndEachChannelOnItsOwnSide)
{
    struct Case { const char* what; float left, right; };

    for (auto c : { Case { "L = R", 0.5f, 0.5f }, Case { "R = -L", 0.5f, -0.5f }, Case { "left only", 0.5f, 0.0f },
                    Case { "right only", 0.0f, 0.5f } })
    {
        StereoGoniometerComponent view;
        playInto (view, stereoSine (c.left, c.right));
        const auto image = ViewHarness::paint (view, 420, 300, Theme::ProDark);
        // Spaces are removed and "=" becomes "-" in the file name, so "L = R" is saved as
        // test-goniometer-L-R.
        vantor::test::saveScreenshot (image, juce::String ("test-goniometer-") + juce::String (c.what).replace (" ", "").replace ("=", "-"));
        const auto d = whiteDots (image, view.getScopeArea());
        SCOPED_TRACE (c.what);
        // More than 50 bright pixels are needed before the shape measures mean anything.
        ASSERT_GT (d.dots, 50);

        if (c.left == c.right)
        {
            // Equal channels form a vertical line: the mean sideways offset stays under a tenth of
            // the mean vertical one.
            EXPECT_LT (d.meanAbsX, 0.1f * d.meanAbsY); // vertical
        }
        else if (c.left == -c.right)
        {
            // Opposite channels form a horizontal line, with the same one-tenth bound turned on
            // its side.
            EXPECT_LT (d.meanAbsY, 0.1f * d.meanAbsX); // horizontal
        }
        else
        {
            // A diagonal: as far across as up and down, leaning to the
            // channel's own side at the top (screen y grows downwards).
            EXPECT_NEAR (d.meanAbsX, d.meanAbsY, 0.15f * d.meanAbsY);
            // A positive excursion on one channel alone lies above the centre (negative y), and on
            // the left of centre exactly when it is the left channel.
            const auto p = StereoGoniometerComponent::vectorscopePosition (c.left, c.right);
            EXPECT_LT (p.y, 0.0f);
            EXPECT_EQ (p.x < 0.0f, c.left > 0.0f) << "positive excursion lies on the wrong side";
        }
    }
}

TEST (StereoGoniometerComponent, ReadoutsForMonoLeftOnlyAndAntiPhase)
{
    {
        StereoGoniometerComponent view;
        playInto (view, stereoSine (0.5f, 0.5f));
        const auto texts = view.getReadoutTexts();
        // Identical channels read as full correlation, zero width and no mono loss; texts[1]
        // follows the engine's width, which is 100 % for one channel alone.
        EXPECT_EQ (texts[0], "1.00");
        EXPECT_EQ (texts[1], "0.0 %");
        EXPECT_EQ (texts[4], "0.0 dB");
    }
    for (float right : { 0.49f, 0.495f, 0.4999f })
    {
        // Nearly mono: a loss of a few thousandths of a dB reads 0.0, not -0.0.
        StereoGoniometerComponent view;
        playInto (view, stereoSine (0.5f, right));
        EXPECT_LT (std::abs (view.getEngine().monoDeltaDb), 0.05f) << right;
        EXPECT_EQ (view.getReadoutTexts()[4], "0.0 dB") << right;
    }
    {
        StereoGoniometerComponent view;
        playInto (view, stereoSine (0.5f, 0.0f));
        const auto texts = view.getReadoutTexts();
        EXPECT_EQ (texts[1], "100.0 %");
        EXPECT_EQ (texts[2], "L 18.0 dB"); // pinned at the bar's left end, and says which side
        // The engine's balance goes past 18 dB, but the text stops at 18.
        EXPECT_GT (view.getEngine().balanceDb, 18.0f);
    }
    {
        StereoGoniometerComponent view;
        view.setDisplayMode (Mode::Field, false);
        playInto (view, stereoSine (0.5f, -0.5f));
        // After 1.5 s the smoothed figures have converged to full anti-phase: correlation -1 and
        // width 200.
        EXPECT_NEAR (view.getEngine().smoothedCorrelation, -1.0f, 0.01f);
        EXPECT_NEAR (view.getEngine().smoothedWidth, 200.0f, 0.5f);
        vantor::test::saveScreenshot (ViewHarness::paint (view, 420, 300, Theme::ProDark), "test-goniometer-field-antiphase");
    }
    {
        StereoGoniometerComponent view;
        view.setDisplayMode (Mode::MidSide, false);
        playInto (view, stereoSine (0.5f, 0.5f));
        // Mid/side mode on identical channels: the side level is essentially zero while the mid
        // level stays clearly above 0.3.
        EXPECT_LT (view.getEngine().rms.side, 1.0e-6f);
        EXPECT_GT (view.getEngine().rms.mid, 0.3f);
        vantor::test::saveScreenshot (ViewHarness::paint (view, 420, 300, Theme::ProDark), "test-goniometer-ms-mono");
    }
}

TEST (StereoGoniometerComponent, TakesTheSampleRateFromItsSnapshots)
{
    StereoGoniometerComponent view;
    playInto (view, stereoSine (0.5f, 0.5f), 0.5, 96000.0);
    // The rate comes from the snapshots, not from any setter called by the test.
    EXPECT_EQ (view.getEngine().sampleRate, 96000.0);
    // At 96 kHz the 0.3 s window would be 14400 tap samples, limited to the 8192 copied.
    EXPECT_EQ (view.getEngine().windowFor (8192), 8192);
}

TEST (StereoGoniometerComponent, SilenceShowsNoSignalAndGainRelaxes)
{
    StereoGoniometerComponent view;
    playInto (view, stereoSine (0.05f, 0.05f), 1.0);
    // A sine at 0.05 gain is raised by the auto gain to more than 1.5.
    EXPECT_GT (view.getAutoGain(), 1.5f); // a quiet signal is raised

    const float before = view.getAutoGain();
    playInto (view, Programme::silence(), 0.5);
    EXPECT_FALSE (view.hasSignal());
    EXPECT_LT (view.getAutoGain(), before);
    // After half a second of silence the gain has fallen but not yet reached 1.0, so it relaxes
    // gradually rather than being reset.
    EXPECT_GT (view.getAutoGain(), 1.0f);
}

TEST (StereoGoniometerComponent, ModesAndSettings)
{
    StereoGoniometerComponent view;
    int notified = 0;
    view.onDisplayModeChanged = [&] (int m) { notified = m; };

    for (auto [id, mode] : { std::pair { 0, Mode::Vectorscope }, std::pair { 7, Mode::Vectorscope }, std::pair { 2, Mode::Field },
                             std::pair { 3, Mode::MidSide } })
    {
        // Id 7 matches no mode and falls back to the vectorscope; ids 2 and 3 select field and
        // mid/side.
        view.setDisplayModeFromId (id, false);
        EXPECT_EQ (view.getDisplayMode(), mode) << id;
    }

    view.handleMenuResult (102);
    EXPECT_EQ (view.getDisplayMode(), Mode::Field);
    // Menu result 102 selects field mode, and the callback receives 2, the same id
    // setDisplayModeFromId takes for it.
    EXPECT_EQ (notified, 2);

    view.setScaleMode (2);
    EXPECT_FALSE (view.isAutoGainEnabled());
    // Scale mode 2 turns auto gain off and puts the gain back to exactly 1.0.
    EXPECT_EQ (view.getAutoGain(), 1.0f);
    view.setScaleMode (1);
    EXPECT_TRUE (view.isAutoGainEnabled());

    view.setSampleRateHz (4000.0);
    // 4000 Hz is raised to the engine's 8000 Hz minimum.
    EXPECT_EQ (view.getEngine().sampleRate, 8000.0);

    view.handleMenuResult (303);
    // Menu result 303 selects the slow smoothing preset, whose alpha is 0.12.
    EXPECT_EQ (view.getEngine().alpha, 0.12f);
}

namespace
{
// The trace's white core, anti-aliased on slopes.
bool isLit (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200; }
} // namespace

TEST (StereoGoniometerComponent, SteadySineDrawsItsWholeFigureAtEveryRate)
{
    // Drawn from every second sample of a 1 kHz sine at 48 kHz, the trace
    // used to show three dots: the points it plotted aliased with the period.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);

        {
            StereoGoniometerComponent view;
            playInto (view, stereoSine (0.5f, 0.5f, 1000.0), 1.0, rate);
            const auto image = ViewHarness::paint (view, 420, 300, Theme::ProDark);
            const auto scope = view.getScopeArea().toNearestInt().getIntersection (image.getBounds());
            // Identical channels draw a vertical line through the centre column, so the scan
            // follows that column.
            const int cx = juce::roundToInt (scope.toFloat().reduced (3.0f).getCentreX());
            int first = -1, last = -1, largestGap = 0, previous = -1;

            for (int y = scope.getY(); y < scope.getBottom(); ++y)
            {
                // A row counts as lit if any of the five pixels around the centre column is lit,
                // which allows for rounding and anti-aliasing.
                bool lit = false;

                for (int x = cx - 2; x <= cx + 2; ++x)
                    lit = lit || isLit (image.getPixelAt (x, y));

                if (! lit)
                    continue;

                // The run of unlit rows between two lit ones is a gap in the line.
                if (previous >= 0)
                    largestGap = std::max (largestGap, y - previous - 1);

                first = first < 0 ? y : first;
                last = previous = y;
            }

            ASSERT_GE (first, 0);
            // The line must cover more than a third of the scope's height and have no gap wider
            // than 2 px, so it reads as a line, not a few dots.
            EXPECT_GT (last - first, scope.getHeight() / 3) << "the line spans the sine's excursion";
            EXPECT_LE (largestGap, 2);
        }

        {
            // L = sin, R = cos: a circle, lit all the way round.
            StereoGoniometerComponent view;
            // A right channel shifted by a quarter period makes L = sin and R = cos.
            playInto (view, stereoSine (0.5f, 0.5f, 1000.0, juce::MathConstants<double>::halfPi), 1.0, rate);
            const auto image = ViewHarness::paint (view, 420, 300, Theme::ProDark);
            vantor::test::saveScreenshot (image, "test-goniometer-circle-" + juce::String ((int) rate));
            const auto c = view.getScopeArea().reduced (3.0f).getCentre();
            const auto scope = view.getScopeArea().toNearestInt().getIntersection (image.getBounds());
            std::array<int, 36> sectors {};
            double sum = 0.0, sumSquares = 0.0;
            int n = 0;

            for (int y = scope.getY(); y < scope.getBottom(); ++y)
                for (int x = scope.getX(); x < scope.getRight(); ++x)
                    if (isLit (image.getPixelAt (x, y)))
                    {
                        const double dx = x - c.x, dy = y - c.y, d = std::hypot (dx, dy);
                        // atan2 returns -pi..pi; adding pi maps it to 0..2pi. For example, a pixel
                        // straight right of the centre (dy = 0, dx > 0) gives pi, which lands in
                        // sector 18 of the 36.
                        const double angle = std::atan2 (dy, dx) + juce::MathConstants<double>::pi;
                        // jlimit keeps an angle of exactly 2pi, which would give 36, inside the
                        // last sector.
                        ++sectors[(size_t) juce::jlimit (0, 35, (int) (angle / juce::MathConstants<double>::twoPi * 36.0))];
                        sum += d;
                        sumSquares += d * d;
                        ++n;
                    }

            ASSERT_GT (n, 100);
            // Mean radius and standard deviation of the lit pixels; max guards against a small
            // negative value from rounding.
            const double mean = sum / n, spread = std::sqrt (std::max (0.0, sumSquares / n - mean * mean));
            EXPECT_GT (mean, 20.0);
            // A radius over 20 px with a spread under a tenth of it means a thin ring, not a
            // filled disc or scattered dots.
            EXPECT_LT (spread, 0.1 * mean);

            // Each 10-degree sector must hold some trace, so the circle has no missing arc.
            for (size_t k = 0; k < sectors.size(); ++k)
                EXPECT_GT (sectors[k], 0) << "no trace in sector " << k;
        }
    }
}

TEST (StereoGoniometerComponent, BalanceNamesItsSide)
{
    struct Case { float db; const char* text; };

    // Positive decibels name the left side and negative ones the right; beyond 18 dB the text is
    // pinned at 18, while 0.04 dB and NaN read as centred.
    for (auto c : { Case { 18.0f, "L 18.0 dB" }, Case { 40.0f, "L 18.0 dB" }, Case { -3.2f, "R 3.2 dB" }, Case { 0.0f, "C" },
                    Case { 0.04f, "C" }, Case { NAN, "C" } })
        EXPECT_EQ (StereoGoniometerComponent::formatBalance (c.db), c.text) << c.db;

    // A louder left reads as left in the view's own readout.
    StereoGoniometerComponent view;
    playInto (view, stereoSine (0.5f, 0.25f));
    // Left at 0.5 and right at 0.25: 20 * log10(2) is about 6.02 dB, shown as "L 6.0 dB".
    EXPECT_EQ (view.getReadoutTexts()[2], "L 6.0 dB");
}
