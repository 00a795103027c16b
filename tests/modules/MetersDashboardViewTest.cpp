#include "arrangement/OfflineAnalyser.h"
#include "modules/MetersDashboardView.h"
#include "support/MouseEvents.h"
#include "support/Screenshots.h"
#include "support/ViewHarness.h"
#include "support/WavFiles.h"
#include "ui/ThemeManager.h"

#include "ui/ReadoutGlossary.h"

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
    EXPECT_EQ (MetersDashboardView::integratedColour (shown[1], juce::Range<double> (-23.5, -22.5)), tokens().positive);

    // Judged against EBU R 128's window the big number is drawn in the
    // positive colour, in the card's upper half; against a streaming
    // platform's -14 LUFS it is too quiet.
    view.setIntegratedWindow (juce::Range<double> (-23.5, -22.5));
    const auto image = ViewHarness::paint (view, 260, 420, Theme::ProDark);
    vantor::test::saveScreenshot (image, "test-dashboard-sine-23");
    const auto card = view.getLoudnessCardBounds();
    const auto number = card.withTrimmedTop (26).withHeight (60);

    // The programme's statistics of a steady sine: both maxima at its
    // loudness, its peaks at its loudness (PLR and PSR 0).
    EXPECT_TRUE (view.isShowingStatistics());
    const auto& statistics = view.getShownStatistics();
    EXPECT_NEAR (statistics[0], -23.0f, 0.1f);
    EXPECT_NEAR (statistics[1], -23.0f, 0.1f);
    EXPECT_NEAR (statistics[2], 0.0f, 0.1f);
    EXPECT_NEAR (statistics[3], 0.0f, 0.1f);
    EXPECT_GT (vantor::test::fractionOfPixels (image, number, tokens().positive, 40), 0.01f);

    view.setIntegratedWindow (juce::Range<double> (-15.0, -13.0));
    const auto quiet = ViewHarness::paint (view, 260, 420, Theme::ProDark);
    EXPECT_EQ (vantor::test::fractionOfPixels (quiet, number, tokens().positive, 40), 0.0f);
    EXPECT_GT (vantor::test::fractionOfPixels (quiet, number, tokens().warning, 40), 0.01f);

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
    // The chosen standard's window (-23 ±0.5), its edges judged as shown.
    const auto r128 = std::optional<juce::Range<double>> (juce::Range<double> (-23.5, -22.5));
    EXPECT_EQ (MetersDashboardView::integratedColour (-22.46f, r128), tokens().positive);
    EXPECT_EQ (MetersDashboardView::integratedColour (-22.4f, r128), tokens().negative);
    EXPECT_EQ (MetersDashboardView::integratedColour (-23.5f, r128), tokens().positive);
    EXPECT_EQ (MetersDashboardView::integratedColour (-23.6f, r128), tokens().warning);
    EXPECT_EQ (MetersDashboardView::integratedColour (-14.0f, std::nullopt), tokens().textPrimary);
    EXPECT_EQ (MetersDashboardView::integratedColour (-120.0f, r128), tokens().textSecondary);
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

TEST (MetersDashboardView, TheTrendLineKeepsItsPaceWhenReadoutsComeLessOften)
{
    // Readouts a tenth of a second apart (a resting editor) each stand for
    // the three drawing frames they span, as ten readouts a second would.
    MetersDashboardView view;
    orvale::MeteringSnapshot s;
    s.lufsShortTerm = -20.0f;
    view.setReadouts (s);

    for (int i = 0; i < 3; ++i)
    {
        juce::Thread::sleep (100);
        view.setReadouts (s);
    }

    EXPECT_GE (view.getHistoryCount(), 1 + 3 * 3);
    EXPECT_LE (view.getHistoryCount(), 1 + 3 * 4);
}

TEST (MetersDashboardView, CardHeightsFollowTheComponentHeight)
{
    MetersDashboardView view;

    struct Case { int height, card; };

    for (auto c : { Case { 200, 136 }, Case { 400, 214 }, Case { 300, 180 }, Case { 700, 284 }, Case { 1000, 407 } })
    {
        view.setBounds (0, 0, 260, c.height);
        EXPECT_EQ (view.getLoudnessCardBounds().getHeight(), std::min (c.card, c.height - 2)) << c.height;
        EXPECT_EQ (view.getPeaksCardBounds().getY(), view.getLoudnessCardBounds().getBottom() + 8) << c.height;
    }

    view.setBounds (0, 0, 1, 1);
    EXPECT_TRUE (view.getLoudnessCardBounds().isEmpty());
}

namespace
{
/** Waits until the analysis worker has made two passes (the second began
    after everything pushed so far was queued). */
void waitForTwoPasses (OrvaleAudioProcessor& p)
{
    const auto& analysis = p.getRealTimeAnalyser().getSnapshot();
    const auto target = analysis.frameCounter.load() + 2;
    const auto deadline = juce::Time::getMillisecondCounter() + 2000;

    while (analysis.frameCounter.load() < target && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (1);
}

/** Drains the UI ring as the editor does: the newest record, with the peaks
    of every drained record folded in. */
bool drainLikeTheEditor (OrvaleAudioProcessor& p, orvale::UiSnapshot& delivered)
{
    orvale::UiSnapshot s;
    bool any = false;

    while (p.getUiSnapshotRing().pop (s))
    {
        if (any)
            s.metering.foldEarlierPeaks (delivered.metering);

        delivered = s;
        any = true;
    }

    return any;
}
} // namespace

TEST (MetersDashboardView, EveryClickReachesThePeakReadoutOfItsInterval)
{
    // Single-sample clicks at -1 dBFS every 250 ms (30 ms into each quarter,
    // so none falls on an interval's edge), shown as the editor shows them:
    // every 100 ms (the numbers' rate) the records drained since the last
    // showing reach the view.
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    const auto click = juce::Decibels::decibelsToGain (-1.0f);
    ViewHarness harness (rate, blockSize);
    auto& processor = harness.getProcessor();
    MetersDashboardView view;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::int64_t frame = 0;
    int intervalsWithClicks = 0;

    auto push = [&] (std::int64_t upTo)
    {
        while (frame < upTo)
        {
            const int n = (int) std::min<std::int64_t> (blockSize, upTo - frame);
            buffer.setSize (2, n, false, false, true);
            buffer.clear();

            for (int i = 0; i < n; ++i)
                if ((frame + i - (std::int64_t) (0.03 * rate)) % (std::int64_t) (0.25 * rate) == 0)
                    for (int c = 0; c < 2; ++c)
                        buffer.setSample (c, i, click);

            processor.processBlock (buffer, midi);
            frame += n;
        }
    };

    for (int interval = 0; interval < 30; ++interval)
    {
        const auto start = (std::int64_t) (interval * 0.1 * rate), end = (std::int64_t) ((interval + 1) * 0.1 * rate);
        push (end);
        waitForTwoPasses (processor);
        // The next callback (one frame, never a click) publishes what the
        // worker found: the true peak follows the analysis, the sample peak
        // is each block's own.
        push (frame + 1);
        juce::Thread::sleep ((int) MetersDashboardView::numberIntervalMs + 2);

        orvale::UiSnapshot delivered;
        ASSERT_TRUE (drainLikeTheEditor (processor, delivered));
        view.setReadouts (delivered.metering);

        bool holdsClick = false;

        for (auto f = start; f < end; ++f)
            holdsClick = holdsClick || (f - (std::int64_t) (0.03 * rate)) % (std::int64_t) (0.25 * rate) == 0;

        intervalsWithClicks += holdsClick ? 1 : 0;
        SCOPED_TRACE (interval);

        if (holdsClick)
        {
            EXPECT_NEAR (delivered.metering.samplePeakDbfs, -1.0f, 0.1f);
            EXPECT_EQ (view.getShownText (5), "-1.0");
            EXPECT_EQ (view.getShownText (6), "-1.0");
            // The true peak of a lone sample lies at the sample itself.
            EXPECT_NEAR (delivered.metering.truePeakRecentDbtp, -1.0f, 0.3f);
        }
        else
        {
            EXPECT_EQ (view.getShownText (5), "-Inf");
        }
    }

    EXPECT_EQ (intervalsWithClicks, 12);
    // Held on the bar and below the over threshold.
    EXPECT_NEAR (view.getHeldPeak (0), -1.0f, 0.1f);
    EXPECT_FALSE (view.isOverLit (0));
}

TEST (MetersDashboardView, OverLightsStayLitUntilClickedOrReset)
{
    struct Case { const char* what; float samplePeak, truePeak; bool lit; };

    for (auto c : { Case { "below both", -0.5f, -1.0f, false }, Case { "true peak above -1", -1.5f, -0.9f, true },
                    Case { "sample peak at 0 dBFS", 0.0f, 0.1f, true } })
    {
        SCOPED_TRACE (c.what);
        MetersDashboardView view;
        orvale::MeteringSnapshot s;
        s.samplePeakLeftDbfs = c.samplePeak;
        s.truePeakLeftDbtp = c.truePeak;
        view.setReadouts (s);
        EXPECT_EQ (view.isOverLit (0), c.lit);
        EXPECT_FALSE (view.isOverLit (1));

        // Quiet again: the light stays until somebody clears it.
        s.samplePeakLeftDbfs = s.truePeakLeftDbtp = -30.0f;
        view.setReadouts (s);
        EXPECT_EQ (view.isOverLit (0), c.lit);
    }

    MetersDashboardView view;
    orvale::MeteringSnapshot s;
    s.samplePeakLeftDbfs = s.samplePeakRightDbfs = 0.2f;
    view.setReadouts (s);
    ViewHarness::paint (view, 260, 420, Theme::ProDark);
    const auto light = view.getOverLightBounds (0);
    ASSERT_FALSE (light.isEmpty());
    vantor::test::MouseDriver (view).press (view, light.getCentre());
    EXPECT_FALSE (view.isOverLit (0));
    EXPECT_TRUE (view.isOverLit (1));
    view.showReset();
    EXPECT_FALSE (view.isOverLit (1));

    // A ceiling set lower lights it sooner.
    view.setTruePeakCeiling (-2.0f);
    s = {};
    s.truePeakRightDbtp = -1.5f;
    view.setReadouts (s);
    EXPECT_TRUE (view.isOverLit (1));
}

TEST (MetersDashboardView, ProgrammeTruePeakAboveTheCeilingSaysOver)
{
    EXPECT_EQ (MetersDashboardView::formatProgrammeTruePeak (0.4f, -1.0f, true), "Max 0.4 over");
    EXPECT_EQ (MetersDashboardView::formatProgrammeTruePeak (0.4f, -1.0f, false), "Max 0.4");
    EXPECT_EQ (MetersDashboardView::formatProgrammeTruePeak (-1.0f, -1.0f, true), "Max -1.0");
    EXPECT_EQ (MetersDashboardView::formatProgrammeTruePeak (-120.0f, -1.0f, true), "Max -Inf");

    MetersDashboardView view;
    orvale::MeteringSnapshot s;
    s.truePeakProgrammeDbtp = 0.4f;
    view.setReadouts (s);
    orvale::ThemeManager::instance().setTheme (Theme::ProDark, false);
    const auto image = ViewHarness::paint (view, 260, 420, Theme::ProDark);
    vantor::test::saveScreenshot (image, "test-dashboard-programme-over");
    // The note under the true peak is drawn in the warning colour.
    const auto card = view.getLoudnessCardBounds();
    const auto tpTile = card.withTrimmedLeft (card.getWidth() / 2).withTrimmedTop (card.getHeight() - 24).withTrimmedBottom (8);
    EXPECT_GT (vantor::test::fractionOfPixels (image, tpTile, tokens().warning, 40), 0.01f);
}

TEST (MetersDashboardView, PausesLeaveIntegratedLoudnessAndRangeAlone)
{
    // 15 s of music, then 15 s of a pause: integrated loudness and range
    // describe the programme since the reset and are gated precisely so that
    // pauses do not change them.
    struct Case { const char* what; Programme pause; };
    auto quietNoise = Programme::noiseAt (-75.0);
    quietNoise.name = "noise at -75";

    for (const auto& c : { Case { "digital silence", Programme::silence() }, Case { "noise at -75 LUFS", quietNoise } })
    {
        SCOPED_TRACE (c.what);
        ViewHarness harness;
        MetersDashboardView view;
        orvale::MeteringSnapshot afterMusic;
        harness.play (Programme::loudMaster(), 15.0, [&] (const orvale::UiSnapshot& s) { afterMusic = s.metering; });
        ASSERT_GT (afterMusic.lufsIntegrated, -15.0f);
        ASSERT_GT (afterMusic.loudnessRangeLu, 0.0f);

        double pauseSeconds = 0.0;
        float rangeOnceSettled = -1.0f, integratedOnceSettled = 0.0f;
        int ticks = 0;

        harness.play (c.pause, 15.0, [&] (const orvale::UiSnapshot& s)
        {
            pauseSeconds += 1.0 / ViewHarness::ticksPerSecond;
            ++ticks;

            // The last gating blocks that reach into the music still count
            // (a tenth of a dB at most); from then on nothing moves it.
            ASSERT_NEAR (s.metering.lufsIntegrated, afterMusic.lufsIntegrated, 0.1f) << pauseSeconds;

            if (pauseSeconds > 0.6)
            {
                if (integratedOnceSettled == 0.0f)
                    integratedOnceSettled = s.metering.lufsIntegrated;

                ASSERT_NEAR (s.metering.lufsIntegrated, integratedOnceSettled, 0.05f) << pauseSeconds;
            }

            // The range's 3 s windows that straddle the end of the music
            // belong to the programme; after them nothing moves it.
            if (pauseSeconds > 4.0)
            {
                if (rangeOnceSettled < 0.0f)
                    rangeOnceSettled = s.metering.loudnessRangeLu;

                ASSERT_NEAR (s.metering.loudnessRangeLu, rangeOnceSettled, 0.01f) << pauseSeconds;
                ASSERT_GT (s.metering.loudnessRangeLu, 0.0f);
            }

            view.setReadouts (s.metering);
        });

        EXPECT_GT (ticks, 800);
        juce::Thread::sleep ((int) MetersDashboardView::numberIntervalMs + 2);
        view.timerCallback();
        EXPECT_EQ (view.getShownText (1), MetersDashboardView::formatLufs (harness.getLastSnapshot().metering.lufsIntegrated));
        EXPECT_NE (view.getShownText (1), "-Inf");

        // The live path agrees with the offline analyser on the same audio.
        juce::AudioBuffer<float> audio (2, 30 * 48000);
        juce::AudioBuffer<float> music (audio.getArrayOfWritePointers(), 2, 0, 15 * 48000);
        juce::AudioBuffer<float> pause (audio.getArrayOfWritePointers(), 2, 15 * 48000, 15 * 48000);
        Programme::loudMaster().fill (music, 0, 48000.0);
        c.pause.fill (pause, 15 * 48000, 48000.0);
        const auto file = juce::File::createTempFile (".wav");
        vantor::test::writeWav (file, audio);
        orvale::AnalysisCache cache;
        const auto offline = orvale::OfflineAnalyser (cache).analyseFileSync (file);
        file.deleteFile();
        ASSERT_TRUE (offline.completed);
        EXPECT_NEAR (harness.getLastSnapshot().metering.lufsIntegrated, offline.integratedLufs, 0.05);
        EXPECT_NEAR (harness.getLastSnapshot().metering.loudnessRangeLu, offline.loudnessRangeLu, 0.1);
    }
}

TEST (MetersDashboardView, QuietMusicShowsItsShortWindows)
{
    // Music at about -62 dBFS RMS is a pianissimo, not silence.
    const auto music = Programme::loudMaster();
    const auto gain = juce::Decibels::decibelsToGain (-51.5f);
    Programme quiet { "quiet music", [music, gain] (juce::AudioBuffer<float>& b, std::int64_t frame, double rate)
                      {
                          music.fill (b, frame, rate);
                          b.applyGain (gain);
                      } };

    orvale::MeteringSnapshot loud, soft;
    {
        ViewHarness harness;
        harness.play (music, 5.0, [&] (const orvale::UiSnapshot& s) { loud = s.metering; });
    }
    ViewHarness harness;
    MetersDashboardView view;
    harness.play (quiet, 5.0, [&] (const orvale::UiSnapshot& s) { soft = s.metering; view.setReadouts (s.metering); });

    EXPECT_NEAR (soft.lufsMomentary, loud.lufsMomentary - 51.5f, 1.0f);
    EXPECT_NEAR (soft.lufsShortTerm, loud.lufsShortTerm - 51.5f, 1.0f);
    EXPECT_NEAR (soft.lufsIntegrated, loud.lufsIntegrated - 51.5f, 0.1f);
    EXPECT_NEAR (soft.samplePeakDbfs, loud.samplePeakDbfs - 51.5f, 0.5f);
    juce::Thread::sleep ((int) MetersDashboardView::numberIntervalMs + 2);
    view.timerCallback();
    EXPECT_NE (view.getShownText (0), "-Inf");
    EXPECT_NE (view.getShownText (2), "-Inf");
}

TEST (MetersDashboardView, AResetBlanksTheShortWindowsUntilTheyAreFull)
{
    // Right after a reset a partial window reads low and ramps up (a -9 LUFS
    // programme read -19.8 short-term): momentary shows nothing for 400 ms of
    // audio, short-term nothing for 3 s.
    ViewHarness harness;
    harness.play (Programme::loudMaster(), 5.0, {});
    harness.getProcessor().resetLoudnessIntegrators();

    const double framesPerTick = 48000.0 / ViewHarness::ticksPerSecond;
    int tick = 0;
    bool momentaryBack = false, shortTermBack = false;

    harness.play (Programme::loudMaster(), 4.0, [&] (const orvale::UiSnapshot& s)
    {
        ++tick;
        // The records of a tick carry at most its own audio since the reset.
        const double seconds = tick * framesPerTick / 48000.0;
        const bool momentary = s.metering.lufsMomentary > -119.9f, shortTerm = s.metering.lufsShortTerm > -119.9f;

        if (seconds < 0.4 - 1.0e-6)
        {
            EXPECT_FALSE (momentary) << seconds << " s: " << s.metering.lufsMomentary;
        }

        if (seconds < 3.0 - 1.0e-6)
        {
            EXPECT_FALSE (shortTerm) << seconds << " s: " << s.metering.lufsShortTerm;
        }

        if (momentary)
        {
            momentaryBack = true;
            EXPECT_GT (s.metering.lufsMomentary, -14.0f) << "a partial window";
        }

        if (shortTerm)
        {
            shortTermBack = true;
            EXPECT_GT (s.metering.lufsShortTerm, -14.0f) << "a partial window";
        }

        if (seconds > 1.0)
        {
            EXPECT_TRUE (momentaryBack) << seconds;
        }
    });

    EXPECT_TRUE (shortTermBack);
}

TEST (MetersDashboardView, EveryCaptionFigureAndLightExplainsItself)
{
    using R = orvale::ReadoutGlossary::Reading;
    MetersDashboardView view;
    ViewHarness::paint (view, 260, 620, Theme::ProDark);
    ASSERT_TRUE (view.isShowingStatistics());
    const auto& tips = view.getTooltipRegions();
    const auto loudness = view.getLoudnessCardBounds().toFloat();

    struct Case { const char* what; juce::Point<float> at; R reading; };

    const Case cases[] {
        { "the integrated figure", { loudness.getCentreX(), loudness.getY() + 50.0f }, R::integrated },
        { "the left bar", view.getLeftBarBounds().getCentre(), R::samplePeak },
        { "the right over light", view.getOverLightBounds (1).getCentre(), R::over },
        { "short-term, left of the first tile row", { loudness.getX() + 20.0f, loudness.getY() + 26.0f + 13.0f + 60.0f }, R::shortTerm },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (tips.at (c.at).contains (orvale::ReadoutGlossary::explain (c.reading).fromFirstOccurrenceOf (": ", false, false).upToFirstOccurrenceOf (" (", false, false)))
            << c.what << ": \"" << tips.at (c.at) << "\"";

    // Between the cards nothing is explained.
    EXPECT_TRUE (tips.at ({ 2.0f, view.getPeaksCardBounds().toFloat().getY() - 2.0f }).isEmpty());
}
