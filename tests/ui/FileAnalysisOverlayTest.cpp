/*
 * Tests FileAnalysisOverlay against real measurements and hand-made results: platform target rows
 * derived from an analysis, duration and figure text, what its dismissal callback reports in each
 * state, and the verdict against a chosen delivery standard. Test audio is written as WAV files
 * into one temporary folder and measured synchronously by an OfflineAnalyser over an
 * AnalysisCache, which each measuring test shuts down at its end.
 */
#include "arrangement/AnalysisCache.h"
#include "arrangement/OfflineAnalyser.h"
#include "support/TestHost.h"
#include "support/WavFiles.h"
#include "ui/FileAnalysisOverlay.h"

#include <gtest/gtest.h>

#include <cmath>

using orvale::FileAnalysisOverlay;

namespace
{
juce::File scratch (const juce::String& name)
{
    // The folder is made once per process under a fresh name; each test uses its own file names
    // within it.
    static const auto dir = []
    {
        auto d = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("file-analysis", {});
        d.createDirectory();
        return d;
    }();
    return dir.getChildFile (name);
}

const FileAnalysisOverlay::TargetRow& rowFor (const std::vector<FileAnalysisOverlay::TargetRow>& rows, const juce::String& platform)
{
    for (const auto& r : rows)
        if (r.platform == platform)
            return r;

    // A missing platform records a failure and returns a default row, so the caller's checks fail
    // on its fields instead of the test crashing.
    static const FileAnalysisOverlay::TargetRow none;
    ADD_FAILURE() << "no row for " << platform;
    return none;
}
} // namespace

TEST (FileAnalysisOverlay, HeadroomLimitsWhatSpotifyTurnsUp)
{
    // -20 LUFS with one short, smooth burst reaching -2 dBTP (a sine peak on
    // a sample, so true and sample peak agree): Spotify would add 6 dB to reach
    // -14 LUFS but stops at its -1 dBTP ceiling, 1 dB up.
    auto audio = vantor::test::stereoSine (-20.1, 20.0);
    // 480000 is a whole number of 48-sample periods, so centre lands on a positive sample peak.
    const int centre = 10 * 48000 + 12; // 1 kHz at 48 kHz peaks every 48 samples from 12
    const double burstGain = std::pow (10.0, -2.0 / 20.0);

    // A 481-sample raised-cosine crossfade: weight 1 at the centre and about 0.00004 at each end,
    // so the loud burst grows and fades without a step.
    for (int i = -240; i <= 240; ++i)
    {
        const double window = 0.5 * (1.0 + std::cos (juce::MathConstants<double>::pi * i / 241.0));
        // Burst and base use the same absolute sample index, so they stay in phase and the blend
        // only changes amplitude.
        const double burst = burstGain * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (centre + i) / 48000.0);

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto base = audio.getSample (ch, centre + i);
            audio.setSample (ch, centre + i, (float) ((1.0 - window) * base + window * burst));
        }
    }

    orvale::AnalysisCache cache;
    orvale::OfflineAnalyser analyser (cache);
    const auto r = analyser.analyseFileSync (vantor::test::writeWav (scratch ("minus20-peak-minus2.wav"), audio));
    ASSERT_TRUE (r.completed);
    ASSERT_NEAR (r.integratedLufs, -20.0, 0.1);
    ASSERT_NEAR (r.truePeakDbtp, -2.0, 0.04);

    const auto rows = FileAnalysisOverlay::targetRowsFor (r);
    EXPECT_EQ (rowFor (rows, "Spotify (Default)").change, "+1.0 dB");
    EXPECT_EQ (rowFor (rows, "Spotify (Default)").truePeakAfter, "-1.0 dBTP");
    EXPECT_EQ (rowFor (rows, "YouTube").change, "0.0 dB"); // YouTube only turns down

    analyser.shutdown();
}

TEST (FileAnalysisOverlay, FiguresAndDurations)
{
    struct Case { double seconds; const char* text; };

    // The tenths are rounded before minutes are taken, since 59.96 shows as 1:00.0 rather than
    // 0:60.0; NaN and negative lengths both show as --.
    for (auto c : { Case { 0.0, "0:00.0" }, Case { 20.0, "0:20.0" }, Case { 59.96, "1:00.0" }, Case { 754.34, "12:34.3" },
                    Case { std::nan (""), "--" }, Case { -1.0, "--" } })
        EXPECT_EQ (FileAnalysisOverlay::formatDuration (c.seconds), c.text) << c.seconds;

    // A result built by hand: -23.04 and -22.96 both round to -23.0 at one decimal.
    orvale::AnalysisResult r;
    r.integratedLufs = -23.04;
    r.loudnessRangeLu = 0.0;
    r.truePeakDbtp = -22.96;
    r.durationSeconds = 20.0;
    r.completed = true;
    FileAnalysisOverlay card;
    // The last argument marks the result as cached, which isFromCache then reports.
    card.showResult ("case1.wav", r, true);
    EXPECT_EQ (card.getFigureTexts(), (juce::StringArray { "-23.0 LUFS", "0.0 LU", "-23.0 dBTP", "--", "0:20.0" }));
    EXPECT_TRUE (card.isFromCache());
}

TEST (FileAnalysisOverlay, DismissingSaysWhetherAnAnalysisWasRunning)
{
    FileAnalysisOverlay card;
    card.setBounds (0, 0, 700, 450);
    std::vector<bool> dismissed;
    card.onDismissed = [&] (bool wasAnalysing) { dismissed.push_back (wasAnalysing); };

    // Escape while analysing is consumed, hides the card and reports true to onDismissed.
    card.showAnalysing ("long.wav");
    card.setProgress (0.4f);
    EXPECT_FLOAT_EQ (card.getProgress(), 0.4f);
    EXPECT_EQ (card.getCloseButton().getButtonText(), "Cancel");
    EXPECT_TRUE (card.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (card.getState(), FileAnalysisOverlay::State::Hidden);

    card.showFailure ("bad.wav", "unsupported: 20294 channels (at most 64)");
    EXPECT_EQ (card.getCloseButton().getButtonText(), "Close");
    // triggerClick delivers its click through the message queue, so pending messages are
    // dispatched before the state is read.
    card.getCloseButton().triggerClick();
    vantor::test::dispatchPendingMessages();
    EXPECT_EQ (card.getState(), FileAnalysisOverlay::State::Hidden);
    EXPECT_EQ (dismissed, (std::vector<bool> { true, false }));
}

TEST (FileAnalysisOverlay, AMeasuredFileIsJudgedByTheChosenStandardAndShowsItsStatistics)
{
    // EBU Tech 3341 case 1: -23.0 LUFS, -23 dBTP, a steady sine (PLR and PSR 0).
    orvale::AnalysisCache cache;
    orvale::OfflineAnalyser analyser (cache);
    // A 20 s stereo 1 kHz sine at -23 dBFS, written at 48 kHz.
    const auto r = analyser.analyseFileSync (vantor::test::writeWav (scratch ("case1-standards.wav"), vantor::test::stereoSine (-23.0, 20.0)));
    ASSERT_TRUE (r.completed);

    FileAnalysisOverlay card;
    card.setSize (900, 700);
    card.setStandard (orvale::DeliveryStandards::find ("ebu-r128"));
    card.showResult ("case1.wav", r, false);
    ASSERT_TRUE (card.getVerdict().has_value());
    EXPECT_EQ (card.getVerdict()->overall, orvale::DeliveryStandards::Outcome::pass);
    EXPECT_EQ (card.getStatisticTexts(), juce::StringArray ({ "-23.0 LUFS", "-23.0 LUFS", "0.0 dB", "0.0 dB" }));

    // The same measurement fails the podcast standard, so the verdict depends on the chosen
    // standard and not only on the file.
    card.setStandard (orvale::DeliveryStandards::find ("podcast"));
    card.showResult ("case1.wav", r, false);
    EXPECT_EQ (card.getVerdict()->overall, orvale::DeliveryStandards::Outcome::fail);

    // No standard chosen: the card judges nothing.
    card.setStandard (std::nullopt);
    card.showResult ("case1.wav", r, false);
    EXPECT_FALSE (card.getVerdict().has_value());
    card.dismiss();
    analyser.shutdown();
}
