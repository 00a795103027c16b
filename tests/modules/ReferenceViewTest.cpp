/*
 * Tests the loudness reference view and the platform report functions beneath it. Snapshots reach
 * the view either from a harness that plays a programme or from hand-built snapshots, and each
 * call to setSnapshot advances a played-time clock. That clock decides when an estimate becomes
 * valid and when the per-platform rows stop showing dashes. The remaining tests call
 * PlatformTargets::makeReport and its formatters directly, checking the change, status, warning
 * and post-normalisation peak texts against worked numbers.
 */
#include "modules/ReferenceView.h"
#include "support/Screenshots.h"
#include "support/ViewHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using orvale::PlatformTargets;
using orvale::ReferenceView;
using orvale::Theme;
using vantor::test::Programme;
using vantor::test::ViewHarness;

namespace
{
// Finds a preset by id. When nothing matches, it records a non-fatal failure and returns the first
// preset, so the caller still gets a valid reference and the test runs on.
const PlatformTargets::Preset& preset (const char* id)
{
    for (const auto& p : PlatformTargets::presets())
        if (p.id == id)
            return p;

    ADD_FAILURE() << id;
    return PlatformTargets::presets().front();
}

// Finds a view row by its platform label. A missing label is handled like a missing preset: a
// non-fatal failure, then the first row.
const ReferenceView::Row& row (const ReferenceView& view, const char* label)
{
    for (const auto& r : view.getRows())
        if (r.platform == label)
            return r;

    ADD_FAILURE() << label;
    return view.getRows().front();
}

// Sets all three loudness readings to lufs and both peak fields 10 dB above it, so -14 LUFS gives
// peaks of -4. A blockSize of 0 makes a snapshot that carries no audio block.
orvale::UiSnapshot snapshotAt (double seconds, bool playing, float lufs, std::int64_t blockSize = 512)
{
    orvale::UiSnapshot s;
    s.timeSeconds = seconds;
    s.isPlaying = playing;
    s.blockSize = blockSize;
    s.metering.lufsIntegrated = s.metering.lufsMomentary = s.metering.lufsShortTerm = lufs;
    s.metering.samplePeakDbfs = s.metering.truePeakMaxDbtp = lufs + 10.0f;
    return s;
}
} // namespace

TEST (ReferenceView, NoiseAtMinusTenLufsAfterTenSeconds)
{
    ViewHarness harness;
    ReferenceView view;
    view.setBounds (0, 0, 760, 560);
    // Starts true and is ANDed on every early tick, so a single row showing anything but "--"
    // before 7.9 played seconds makes it false for good.
    bool sawDashesBeforeEightSeconds = true;

    harness.play (Programme::noiseAt (-10.0), 10.5, [&] (const orvale::UiSnapshot& s)
    {
        view.setSnapshot (s);

        // Only ticks under 7.9 played seconds are checked; rows on later ticks may already show
        // readings.
        if (view.getPlayedSeconds() < 7.9)
            for (const auto& r : view.getRows())
                sawDashesBeforeEightSeconds = sawDashesBeforeEightSeconds && r.change == "--" && r.status == "--";
    });

    EXPECT_TRUE (sawDashesBeforeEightSeconds);
    EXPECT_NEAR (view.getPlayedSeconds(), 10.5, 0.1);
    ASSERT_TRUE (view.hasValidEstimate());
    // Noise at -10 LUFS comes out turned down by 4 dB on the YouTube row.
    EXPECT_EQ (row (view, "YouTube").change, "-4.0 dB");
    EXPECT_EQ (row (view, "YouTube").status, "Will be turned down 4.0 dB");
    // SoundCloud has no target, so every cell reads N/A or "No normalization" instead of a level.
    EXPECT_EQ (row (view, "SoundCloud").target, "N/A");
    EXPECT_EQ (row (view, "SoundCloud").change, "N/A");
    EXPECT_EQ (row (view, "SoundCloud").status, "No normalization");
    // Pandora's target is shown with a leading "~".
    EXPECT_EQ (row (view, "Pandora").target, "~-14.0");

    vantor::test::saveScreenshot (ViewHarness::paint (view, 760, 560, Theme::ProDark), "test-reference-noise-10");
}

TEST (ReferenceView, SilenceIsNeverAReading)
{
    ViewHarness harness;
    ReferenceView view;
    view.setBounds (0, 0, 760, 560);
    harness.play (Programme::silence(), 10.0, [&] (const orvale::UiSnapshot& s) { view.setSnapshot (s); });

    // At most the first tick, whose snapshot predates the first analysis
    // pass and carries the analyser's reset values.
    EXPECT_LT (view.getPlayedSeconds(), 0.05);
    // Silence never yields a valid estimate, so every row keeps its dashes, including the
    // post-normalisation true peak.
    EXPECT_FALSE (view.hasValidEstimate());

    for (const auto& r : view.getRows())
    {
        EXPECT_EQ (r.change, "--") << r.platform;
        EXPECT_EQ (r.status, "--") << r.platform;
        EXPECT_EQ (r.postNormTruePeak, "--") << r.platform;
    }

    // The formatters dash out readings at the floor: -120 LUFS and -119.9 dB both read "--", while
    // -119.8 is printed.
    EXPECT_EQ (PlatformTargets::formatLufs (-120.0f), "--");
    EXPECT_EQ (PlatformTargets::formatDb (-119.9f), "--");
    EXPECT_EQ (PlatformTargets::formatDb (-119.8f), "-119.8");
}

TEST (ReferenceView, TransportBuiltSnapshotsDoNotAdvanceTheClock)
{
    // Each editor tick: one drained snapshot, then one built from the
    // transport with the same time and no block.
    ReferenceView view;
    // The time starts at 1.0, and the 180 ticks carry it to 4.0.
    double t = 1.0;

    for (int tick = 0; tick < 180; ++tick)
    {
        t += 1.0 / 60.0;
        view.setSnapshot (snapshotAt (t, true, -14.0f));
        view.setSnapshot (snapshotAt (t, true, -14.0f, 0));
    }

    // 179 steps of 1/60 s are counted, so the first snapshot adds no time. The block-less twin of
    // each tick adds nothing either; if it did, the total would double.
    EXPECT_NEAR (view.getPlayedSeconds(), 3.0 - 1.0 / 60.0, 0.01);
    EXPECT_FALSE (view.hasValidEstimate());

    // Without any usable time, a snapshot counts one 30 Hz frame.
    view.setSnapshot (snapshotAt (NAN, true, -14.0f));
    EXPECT_NEAR (view.getPlayedSeconds(), 3.0 - 1.0 / 60.0 + 1.0 / 30.0, 0.01);
}

TEST (ReferenceView, PlaybackClockRestartsWithTheIntegration)
{
    struct Case { const char* what; double nextTime; bool nextPlaying; };

    // After the 600 ticks t is 11.0. The "stop" case therefore keeps the same time and changes
    // only isPlaying, while the other two cases move the time backwards.
    for (auto c : { Case { "stop", 11.0, false }, Case { "jump back", 3.0, true }, Case { "start of the timeline", 0.05, true } })
    {
        ReferenceView view;
        double t = 1.0;

        for (int tick = 0; tick < 600; ++tick)
            view.setSnapshot (snapshotAt (t += 1.0 / 60.0, true, -14.0f));

        ASSERT_TRUE (view.hasValidEstimate()) << c.what;
        view.setSnapshot (snapshotAt (c.nextTime, c.nextPlaying, -14.0f));
        EXPECT_LT (view.getPlayedSeconds(), 0.1) << c.what;
        EXPECT_FALSE (view.hasValidEstimate()) << c.what;
    }

    // A forward locate adds at most half a second.
    ReferenceView view;
    view.setSnapshot (snapshotAt (2.0, true, -14.0f));
    view.setSnapshot (snapshotAt (40.0, true, -14.0f));
    // The jump from 2 s to 40 s is counted as exactly 0.5 s and not as 38 s.
    EXPECT_NEAR (view.getPlayedSeconds(), 0.5, 1.0e-9);
}

// Each case gives a preset, the integrated loudness, an optional true peak, and the change text,
// status text and warning flag expected back.
TEST (ReferenceView, ReportsFromTheTable)
{
    struct Case { const char* id; float lufs; float tp; bool withTp; const char* change; const char* status; bool warning; };

    for (auto c : {
             // Spotify at -20 LUFS with a -2 dBTP peak gets +1.0 dB instead of +6.0, leaving a
             // post-normalisation peak of -1.0. A 0.5 dBTP peak leaves no headroom at all, so it
             // gets no change and a warning. CD at -12 LUFS sits 3 dB under -9, and its peak lands
             // at +1.0, which is 1.1 dB over -0.1. Gaps of 0.02 and 0.04 dB round to 0.0.
             Case { "youtube", -10.0f, 0, false, "-4.0 dB", "Will be turned down 4.0 dB", false },
             Case { "youtube", -20.0f, 0, false, "0.0 dB", "No change", false },
             Case { "spotify_default", -20.0f, 0, false, "+6.0 dB", "Will be turned up 6.0 dB", false },
             // Raised only until the true peak meets the ceiling.
             Case { "spotify_default", -20.0f, -2.0f, true, "+1.0 dB", "Will be turned up 1.0 dB", false },
             Case { "spotify_default", -20.0f, -5.0f, true, "+4.0 dB", "Will be turned up 4.0 dB", false },
             Case { "spotify_default", -20.0f, 0.5f, true, "0.0 dB", "No change", true },
             // Reference targets keep the plain difference and the warning,
             // and speak of the reference level, not of normalisation.
             Case { "cd", -12.0f, -2.0f, true, "+3.0 dB", "3.0 dB below the -9 LUFS reference", true },
             Case { "club", -4.0f, -8.0f, true, "-2.0 dB", "2.0 dB above the -6 LUFS reference", false },
             Case { "cd", -9.02f, -12.0f, true, "0.0 dB", "At the -9 LUFS reference", false },
             Case { "spotify_default", -13.96f, 0, false, "0.0 dB", "No change", false },
             Case { "soundcloud", -20.0f, -2.0f, true, "N/A", "No normalization", false } })
    {
        // When withTp is false the peak is passed as nullopt, so a report must be possible without
        // one.
        const auto r = PlatformTargets::makeReport (preset (c.id), c.lufs, c.withTp ? std::optional<float> (c.tp) : std::nullopt, true);
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.lufs) + " " + juce::String (c.tp));
        EXPECT_EQ (r.changeText, c.change);
        EXPECT_EQ (r.statusText, c.status);
        EXPECT_EQ (r.warningText.isNotEmpty(), c.warning) << r.warningText;
    }

    const auto spotify = PlatformTargets::makeReport (preset ("spotify_default"), -20.0f, -2.0f, true);
    EXPECT_NEAR (spotify.postNormTruePeak, -1.0, 1.0e-9);

    const auto cd = PlatformTargets::makeReport (preset ("cd"), -12.0f, -2.0f, true);
    EXPECT_EQ (cd.warningText, "True peak 1.1 dB over -0.1 dBTP there");

    // Passing false as the last argument gives dashes even when the loudness is plausible.
    const auto invalid = PlatformTargets::makeReport (preset ("youtube"), -10.0f, std::nullopt, false);
    EXPECT_EQ (invalid.changeText, "--");
    EXPECT_EQ (invalid.statusText, "--");

    // formatChangeDb rounds 0.04 to 0.0 dB and dashes out NaN; formatAmountDb shows -3.0 as 0.0.
    EXPECT_EQ (PlatformTargets::formatChangeDb (0.04), "0.0 dB");
    EXPECT_EQ (PlatformTargets::formatChangeDb (NAN), "--");
    EXPECT_EQ (PlatformTargets::formatAmountDb (-3.0), "0.0");
}

TEST (ReferenceView, ReportUsesTheTracksPeakNotTheDecayingHold)
{
    // A loud chorus, then a quiet outro: the snapshot's held true peak decays
    // towards the outro, but the track still peaked in the chorus.
    ViewHarness harness;
    ReferenceView view;
    view.setBounds (0, 0, 760, 560);
    const auto feed = [&] (const orvale::UiSnapshot& s) { view.setSnapshot (s); };
    harness.play (Programme::loudMaster(), 6.0, feed);
    // Taken after the loud section, before the quiet tone lowers the held meter.
    const float chorusPeak = view.getTrackTruePeak();
    harness.play (Programme::sine (1000.0, -30.0, -30.0), 8.0, feed);

    EXPECT_GT (chorusPeak, -3.0f);
    // The held meter has fallen more than 3 dB below the chorus peak, while the track peak is
    // unchanged.
    EXPECT_LT (view.getMetering().truePeakMaxDbtp, chorusPeak - 3.0f);
    EXPECT_EQ (view.getTrackTruePeak(), chorusPeak);

    ASSERT_TRUE (view.hasValidEstimate());
    const auto report = PlatformTargets::makeReport (preset ("youtube"), view.getMetering().lufsIntegrated, chorusPeak, true);
    // The row's post-normalisation peak must equal a report built from the track peak, printed
    // with one decimal and " dBTP".
    EXPECT_EQ (row (view, "YouTube").postNormTruePeak, juce::String (report.postNormTruePeak, 1) + " dBTP");
}
