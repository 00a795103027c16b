/*
 * Drives a WaveformLivePanel in two ways. A Rig feeds hand-made level and band records straight
 * into FIFOs the test owns, while playInto runs a programme through the harness's processor. Every
 * feed or tick ends in refreshEnvelopeHistory, which drains the FIFOs into the raw, smoothed and
 * colour histories that the tests read back or paint. The cases pin how many points the history
 * holds and how much time they cover across widths, windows, block sizes and sample rates, and how
 * hiding, stopping, freezing or a rate change discards old audio. The painted cases check column
 * height, palette colour, clip colour and time labels by sampling pixels.
 */
#include "modules/WaveformLivePanel.h"
#include "support/Screenshots.h"
#include "support/ViewHarness.h"

#include "ui/ThemeManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using orvale::EnvelopePoint;
using orvale::Theme;
using orvale::WaveColourSample;
using orvale::WaveformLivePanel;
using vantor::test::Programme;
using vantor::test::ViewHarness;

namespace
{
/** A panel reading FIFOs of its own, fed block records directly. */
struct Rig
{
    // Heap-held so the pointers handed to setFifos stay valid for the Rig's whole life; a test
    // pushes into them and reads getNumReady directly.
    std::unique_ptr<WaveformLivePanel::LevelFifo> level = std::make_unique<WaveformLivePanel::LevelFifo>();
    std::unique_ptr<WaveformLivePanel::BandFifo> band = std::make_unique<WaveformLivePanel::BandFifo>();
    WaveformLivePanel panel;

    // The panel is made visible here, since RecordsReadWhileHiddenStartAFreshHistory shows that
    // records read while hidden never reach the history; the height stays at 200 and only the
    // width varies.
    explicit Rig (int width = 600, double rate = 48000.0)
    {
        panel.setVisible (true);
        panel.setSize (width, 200);
        orvale::UiSnapshot s;
        s.sampleRate = rate;
        panel.setSnapshot (s);
        panel.setFifos (level.get(), band.get());
        // The first tick learns the rate.
        panel.refreshEnvelopeHistory();
    }

    /** seconds of blocks of one peak level, read at 60 ticks a second. */
    void feed (double seconds, int blockSize, float peak, double rate = 48000.0, bool clip = false)
    {
        // The block count is rounded, so one second at 48 kHz in 512-sample blocks is llround
        // (93.75) = 94 blocks, 48128 samples.
        const auto blocks = (std::int64_t) std::llround (seconds * rate / blockSize);
        // This is the number of blocks per 60 Hz tick, at least one. 48000 / 60 / 512 = 1.56
        // truncates to 1, so 512-sample blocks refresh after every block, while 32-sample blocks
        // refresh after every 25.
        const auto perTick = std::max<std::int64_t> (1, (std::int64_t) (rate / 60.0 / blockSize));

        for (std::int64_t b = 0; b < blocks; ++b)
        {
            level->push ({ peak, peak, peak, 0.0f, blockSize });
            // The band record holds four equal band levels, then a clip ratio of 1 and a true flag
            // when clip is set, else 0 and false.
            band->push ({ 0.2f, 0.2f, 0.2f, 0.2f, clip ? 1.0f : 0.0f, blockSize, clip });

            if ((b + 1) % perTick == 0)
                panel.refreshEnvelopeHistory();
        }

        // A last refresh drains the blocks pushed after the final whole tick.
        panel.refreshEnvelopeHistory();
    }

    /** History points holding audio (newest last). */
    std::size_t filledPoints() const
    {
        // Counts non-zero raw left values; silence and never-written points both read 0, so fed
        // silence does not count as filled.
        std::size_t n = 0;

        for (float v : panel.getRawLeft())
            n += v > 0.0f ? 1 : 0;

        return n;
    }
};

Programme square (float amplitude)
{
    // Alternates +amplitude and -amplitude every 24 frames, a 48-frame period, on every channel;
    // the phase comes from the absolute frame, so it runs on across blocks.
    return { "square", [=] (juce::AudioBuffer<float>& block, std::int64_t frame, double)
             {
                 for (int i = 0; i < block.getNumSamples(); ++i)
                     for (int ch = 0; ch < block.getNumChannels(); ++ch)
                         block.setSample (ch, i, ((frame + i) / 24) % 2 == 0 ? amplitude : -amplitude);
             } };
}

/** A sine of seconds then silence, both channels at one level. */
Programme burst (double seconds, double dbfs)
{
    // Gain for the level: -6.02 dBFS gives about 0.5.
    const float a = juce::Decibels::decibelsToGain ((float) dbfs);
    return { "burst", [=] (juce::AudioBuffer<float>& block, std::int64_t frame, double rate)
             {
                 for (int i = 0; i < block.getNumSamples(); ++i)
                 {
                     // Time comes from the absolute frame, so the cut-off at seconds lands on the
                     // same sample whatever the block size; only channels 0 and 1 are written.
                     const double t = (double) (frame + i) / rate;
                     const float v = t < seconds ? a * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * t) : 0.0f;
                     block.setSample (0, i, v);
                     block.setSample (1, i, v);
                 }
             } };
}

/** Plays a programme into a panel as the rack feeds it. */
void playInto (WaveformLivePanel& panel, ViewHarness& harness, const Programme& p, double seconds, int width = 420, int height = 220)
{
    // Wires the panel as the rack does, to the processor's sample-rate feed and its level and band
    // FIFOs; each snapshot the harness produces is applied and then followed by exactly one
    // refresh.
    auto& processor = harness.getProcessor();
    panel.setVisible (true);
    panel.setSize (width, height);
    panel.setSampleRateSource (processor.getEditorFeeds().sampleRate);
    panel.setFifos (&processor.getLevelFifo(), &processor.getBandFifo());
    harness.play (p, seconds, [&] (const orvale::UiSnapshot& s)
    {
        panel.setSnapshot (s);
        panel.refreshEnvelopeHistory();
    });
}

// Expected column colour for a peak: its dBFS (0.5 gives about -6.02) goes through the unclipped
// palette, then the unclipped visible-band adjustment.
juce::Colour columnColourFor (float peak) { return WaveformLivePanel::visibleBandColour (WaveformLivePanel::paletteColour (20.0f * std::log10 (peak), false), false); }
} // namespace

// The cases expect width × window / 10 s points: 600 px at 60 s holds 3600 and at 5 s holds 300,
// while 1 s still holds 300 rather than 60, and a 1 px panel holds one point. The smoothed and
// colour histories must match that length.
TEST (WaveformLivePanel, HistoryLengthFollowsWidthAndWindow)
{
    struct Case { int width; double window; std::size_t points; };

    for (const auto& c : { Case { 600, 10.0, 600 }, Case { 600, 60.0, 3600 }, Case { 600, 5.0, 300 }, Case { 600, 1.0, 300 }, Case { 1, 10.0, 1 } })
    {
        Rig rig (c.width);
        rig.panel.setWindowSeconds (c.window);
        rig.feed (0.5, 512, 0.5f);
        SCOPED_TRACE (c.window);
        EXPECT_EQ (rig.panel.getHistoryLength(), c.points);
        EXPECT_EQ (rig.panel.getSmoothedLeft().size(), c.points);
        EXPECT_EQ (rig.panel.getColourHistory().size(), c.points);
    }
}

TEST (WaveformLivePanel, AWindowDragKeepsTheHistoryInPlaceWithoutWideningIt)
{
    // One second of audio, then three of silence, in a ten-second window.
    Rig rig (600);
    rig.feed (1.0, 512, 0.5f);
    rig.feed (3.0, 512, 0.0f);
    // At 800 samples a point (48000 × 10 / 600), the 48128 samples of the first second fill about
    // 60 points; the silence only adds zeros.
    const auto before = rig.filledPoints();
    ASSERT_NEAR ((double) before, 60.0, 3.0);

    // A drag resizes the panel forty times, a few pixels at a time, wider
    // and narrower, and ends where it started.
    for (int step = 0; step < 40; ++step)
    {
        // Widths run from 560 to 672, because (step × 37) mod 113 covers 0 to 112 before the 40 is
        // taken off.
        rig.panel.setSize (600 + ((step * 37) % 113) - 40, 200);
        rig.panel.refreshEnvelopeHistory();
    }

    rig.panel.setSize (600, 200);
    rig.panel.refreshEnvelopeHistory();
    EXPECT_NEAR ((double) rig.filledPoints(), (double) before, 3.0);

    // And the second of audio is still three to four seconds old.
    const auto& raw = rig.panel.getRawLeft();
    // Searches backwards for the last positive value; base() - 1 turns the match into a forward
    // index, with 599 as the newest point.
    const auto newestFilled = std::distance (raw.begin(), std::find_if (raw.rbegin(), raw.rend(), [] (float v) { return v > 0.0f; }).base()) - 1;
    // Three seconds of silence at 60 points a second leave 180 points between the newest audio and
    // the newest point.
    EXPECT_NEAR ((double) (599 - newestFilled), 180.0, 4.0);
}

TEST (WaveformLivePanel, HistoryCoversTheSameTimeAtEveryBlockSize)
{
    // Four seconds into a ten-second window fill 40 % of it, however the host
    // cuts the audio into blocks.
    for (int blockSize : { 32, 64, 480, 1024, 4096 })
    {
        // At 800 samples a point, 4 s is 240 of the 600 points. 4096-sample blocks give 47 blocks,
        // 192512 samples, about 240.6 points; 32-sample blocks give 6000 blocks drained 25 per
        // tick.
        Rig rig (600);
        rig.feed (4.0, blockSize, 0.5f);
        SCOPED_TRACE (blockSize);
        EXPECT_NEAR ((double) rig.filledPoints(), 240.0, 3.0);
    }
}

TEST (WaveformLivePanel, HoverReadsSecondsFromTheNewestPoint)
{
    Rig rig (610);
    rig.panel.setExpandedMode (true);
    // Twelve seconds overfill the ten-second window, so every column holds audio at 0.5, about
    // -6.0 dBFS.
    rig.feed (12.0, 128, 0.5f);
    // Content is inset by 5: its 600 pixel columns run from the oldest point
    // to the newest.
    struct Case { float x; juce::String text; };

    // Columns span 599 steps. x = 304.5 is (304.5 - 5) / 599 = 0.5 of the way, hence -5.00 s, and
    // x = 5 is the oldest point at -10 s.
    for (const auto& c : { Case { 604.0f, "0.00 s  -6.0 dBFS" }, Case { 5.0f, "-10.00 s  -6.0 dBFS" }, Case { 304.5f, "-5.00 s  -6.0 dBFS" } })
    {
        rig.panel.updateHover ({ c.x, 100.0f });
        EXPECT_TRUE (rig.panel.isHoverActive());
        EXPECT_EQ (rig.panel.getHoverText(), c.text);
    }

    bool shown = true;
    // shown starts true, so the false checked below can only come from this callback.
    rig.panel.hover.onChange = [&] (const orvale::HoverReadout::Info& h) { shown = h.visible; };
    // x = 2 lies in the 5 px inset, outside the content, so the readout hides.
    rig.panel.updateHover ({ 2.0f, 100.0f });
    EXPECT_FALSE (shown);
    EXPECT_FALSE (rig.panel.isHoverActive());

    rig.panel.setExpandedMode (false);
    // Outside expanded mode the hover never activates, even over content.
    rig.panel.updateHover ({ 300.0f, 100.0f });
    EXPECT_FALSE (rig.panel.isHoverActive());
}

TEST (WaveformLivePanel, ResizingKeepsThePictureInTime)
{
    Rig rig (600);
    rig.feed (4.0, 512, 0.5f);
    ASSERT_NEAR ((double) rig.filledPoints(), 240.0, 3.0);

    // At 300 px the ten-second window holds 300 points, 30 a second. The 4 s already shown become
    // about 120 points, and the new second adds 30, giving 150.
    rig.panel.setSize (300, 200);
    rig.feed (1.0, 512, 0.5f);
    EXPECT_EQ (rig.panel.getHistoryLength(), 300u);
    EXPECT_NEAR ((double) rig.filledPoints(), 150.0, 3.0);
}

TEST (WaveformLivePanel, PaletteSteps)
{
    struct Case { float peak; bool clipped; juce::uint32 argb; };

    // Peaks go in as dBFS, 20 log10 (peak): 0.5 is about -6 dB, 0.05 about -26 dB and 0.001 is -60
    // dB. An unclipped full-scale peak and a clipped 0.3 expect one and the same colour.
    for (const auto& c : { Case { 0.5f, false, 0xFFFFD34D }, Case { 0.05f, false, 0xFF6A5CFF }, Case { 1.0f, false, 0xFFFF3B30 },
                           Case { 0.3f, true, 0xFFFF3B30 }, Case { 0.9f, false, 0xFFFF6A00 }, Case { 0.001f, false, 0xFF2B2F3A } })
    {
        SCOPED_TRACE (c.peak);
        EXPECT_EQ (WaveformLivePanel::paletteColour (20.0f * std::log10 (c.peak), c.clipped).getARGB(), c.argb);
    }

    // When clipped, any band colour becomes that same clip colour; when unclipped, white comes
    // back with brightness 0.76 or less.
    EXPECT_EQ (WaveformLivePanel::visibleBandColour (juce::Colour (0xFF7CFF6B), true).getARGB(), 0xFFFF3B30u);
    EXPECT_LE (WaveformLivePanel::visibleBandColour (juce::Colour (0xFFFFFFFF), false).getBrightness(), 0.76f);
}

TEST (WaveformLivePanel, ColumnsClipOnFullScaleOrBandClips)
{
    struct Case { const char* what; float peak; float clipRatio; bool flag; bool clipped; };

    const Case cases[] = {
        { "below full scale", 0.9f, 0.0f, false, false },
        { "full scale peak", 1.0f, 0.0f, false, true },
        { "clip ratio", 0.5f, 0.01f, false, true },
        { "clip flag", 0.5f, 0.0f, true, true },
    };

    for (const auto& c : cases)
    {
        Rig rig (400);
        // Five seconds at 0.2 leave the oldest half of the window empty, so the first column is
        // unclipped in every case.
        rig.feed (5.0, 512, 0.2f);

        // Twenty 512-sample blocks, 10240 samples, reach only the newest few points: about 8.5 at
        // the 1200 samples a point of a 400 px panel.
        for (int b = 0; b < 20; ++b)
        {
            rig.level->push ({ c.peak, c.peak, c.peak, 0.0f, 512 });
            rig.band->push ({ 0.1f, 0.1f, 0.1f, 0.1f, c.clipRatio, 512, c.flag });
        }

        rig.panel.refreshEnvelopeHistory();
        // 390 columns: the 400 px panel less the 5 px inset on each side.
        const auto& cols = rig.panel.buildWaveColumns (390);
        SCOPED_TRACE (c.what);
        // A peak of 0.9 stays below full scale; a peak of 1.0, any non-zero clip ratio or the clip
        // flag marks the newest column clipped.
        EXPECT_EQ (cols.back().clipped, c.clipped);
        EXPECT_FALSE (cols.front().clipped);
    }
}

TEST (WaveformLivePanel, MinusSixDbBurstIsHalfHeightInItsPaletteColour)
{
    // A 1 kHz sine's band level (four times its RMS) saturates, but the column
    // follows its peak.
    ViewHarness harness;
    WaveformLivePanel panel;
    playInto (panel, harness, burst (7.0, -6.02), 8.0);
    const auto image = ViewHarness::paint (panel, 420, 220, Theme::ProDark);
    vantor::test::saveScreenshot (image, "test-waveform-burst-minus6");

    // Content 410 x 210 from (5, 5): centre 110, half-height column 52 up and
    // down. Of the ten-second window the eight seconds played fill the newest
    // 80 %, the burst from 20 % to 90 % (x from 87 to 374).
    const auto colour = columnColourFor (0.5f);
    // The inside box spans y 70 to 150 around the centre 110, within the 52 px half-height; above
    // covers y 5 to 50 and below covers y 170 to 215.
    const juce::Rectangle<int> inside (120, 70, 200, 80), above (120, 5, 200, 45), below (120, 170, 200, 45);
    EXPECT_GT (vantor::test::fractionOfPixels (image, inside, colour, 30), 0.9f);
    EXPECT_EQ (vantor::test::fractionOfPixels (image, above, colour, 30), 0.0f);
    EXPECT_EQ (vantor::test::fractionOfPixels (image, below, colour, 30), 0.0f);
    // 0xFFFF3B30 is the clip colour from PaletteSteps, and an unclipped -6 dB sine must draw none
    // of it.
    EXPECT_EQ (vantor::test::fractionOfPixels (image, { 5, 5, 410, 210 }, juce::Colour (0xFFFF3B30), 20), 0.0f);

    // After the burst: silence draws nothing.
    const auto background = image.getPixelAt (2, 2);
    // x 385 to 410 lies after the burst ended, and x 10 to 70 lies before the eight seconds
    // played.
    EXPECT_FALSE (vantor::test::anyPixelDiffers (image, { 385, 20, 25, 80 }, background, 12));
    EXPECT_FALSE (vantor::test::anyPixelDiffers (image, { 10, 20, 60, 80 }, background, 12));
}

TEST (WaveformLivePanel, FullScaleSquareDrawsRedWithRedEdges)
{
    ViewHarness harness;
    WaveformLivePanel panel;
    // Three seconds of a full-scale square fill the newest 30 % of the window, from about x 415 -
    // 123 = 292, so the region sampled from x 300 to 400 lies inside it.
    playInto (panel, harness, square (1.0f), 3.0);
    const auto image = ViewHarness::paint (panel, 420, 220, Theme::ProDark);
    vantor::test::saveScreenshot (image, "test-waveform-square-clipping");

    const juce::Colour red (0xFFFF3B30);
    EXPECT_GT (vantor::test::fractionOfPixels (image, { 300, 20, 100, 180 }, red, 40), 0.85f);
    // The edges are stroked red at the top and bottom of the content.
    EXPECT_GT (vantor::test::fractionOfPixels (image, { 300, 5, 100, 1 }, red, 40), 0.8f);
    EXPECT_GT (vantor::test::fractionOfPixels (image, { 300, 214, 100, 1 }, red, 40), 0.8f);
}

TEST (WaveformLivePanel, LeftOnlyAndRightOnlyDrawTheSameCompactPicture)
{
    juce::Image pictures[2];
    int i = 0;

    // The same -6.5 dB sine, first on the left only and then on the right only; -300 dB leaves the
    // other channel practically silent.
    for (auto p : { Programme::sine (1000.0, -6.5, -300.0), Programme::sine (1000.0, -300.0, -6.5) })
    {
        ViewHarness harness;
        WaveformLivePanel panel;
        playInto (panel, harness, p, 3.0);
        pictures[i++] = ViewHarness::paint (panel, 420, 220, Theme::ProDark);
    }

    vantor::test::saveScreenshot (pictures[1], "test-waveform-right-only");
    const float peak = juce::Decibels::decibelsToGain (-6.5f);
    EXPECT_GT (vantor::test::fractionOfPixels (pictures[1], { 300, 70, 100, 80 }, columnColourFor (peak), 30), 0.9f);

    int differing = 0;

    for (int y = 0; y < 220; ++y)
        for (int x = 0; x < 420; ++x)
            differing += pictures[0].getPixelAt (x, y) != pictures[1].getPixelAt (x, y) ? 1 : 0;

    // Fewer than 1 % of the 92400 pixels, that is under 924, may differ.
    EXPECT_LT (differing, 420 * 220 / 100);
}

TEST (WaveformLivePanel, RestartingAfterBeingStoppedShowsOnlyNewAudio)
{
    Rig rig;
    rig.feed (2.0, 512, 0.2f);
    rig.panel.setActive (false);

    // While stopped the FIFOs fill with loud audio nobody sees.
    for (int b = 0; b < 500; ++b)
    {
        rig.level->push ({ 0.9f, 0.9f, 0.9f, 0.0f, 512 });
        rig.band->push ({ 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 512, false });
    }

    rig.panel.setActive (true);
    // Reactivation empties both FIFOs at once, before any refresh runs.
    EXPECT_EQ (rig.level->getNumReady(), 0);
    EXPECT_EQ (rig.band->getNumReady(), 0);
    rig.feed (1.0, 512, 0.1f);

    // Only 0 and exactly 0.1 may remain: neither the earlier 0.2 nor the queued 0.9 survives, and
    // the raw history keeps the fed peak unchanged.
    for (float v : rig.panel.getRawLeft())
        ASSERT_TRUE (v == 0.0f || v == 0.1f) << v;

    // One second of new audio is about 60 points, so the history restarted.
    EXPECT_NEAR ((double) rig.filledPoints(), 60.0, 2.0);
}

TEST (WaveformLivePanel, RecordsReadWhileHiddenStartAFreshHistory)
{
    Rig rig;
    rig.feed (2.0, 512, 0.2f);
    // Feeding while hidden still drains the FIFO, as the next check shows.
    rig.panel.setVisible (false);
    rig.feed (1.0, 512, 0.9f);
    EXPECT_EQ (rig.level->getNumReady(), 0);
    rig.panel.setVisible (true);
    rig.feed (0.5, 512, 0.1f);

    // Neither the 0.2 from before hiding nor the 0.9 read while hidden remains.
    for (float v : rig.panel.getRawLeft())
        ASSERT_TRUE (v == 0.0f || v == 0.1f) << v;
}

TEST (WaveformLivePanel, AutoScrollOffFreezesWhileDraining)
{
    Rig rig;
    rig.feed (3.0, 512, 0.3f);
    const auto frozen = rig.panel.getRawLeft();

    rig.panel.setAutoScroll (false);
    rig.feed (2.0, 512, 0.8f);
    // While frozen, the panel still empties both FIFOs, so nothing piles up for later.
    EXPECT_EQ (rig.level->getNumReady(), 0);
    EXPECT_EQ (rig.band->getNumReady(), 0);
    EXPECT_EQ (rig.panel.getRawLeft(), frozen);

    rig.panel.setAutoScroll (true);
    rig.feed (1.0, 512, 0.5f);

    // Resuming starts afresh: the 0.3 and 0.8 are gone, and about 60 points hold the new 0.5.
    for (float v : rig.panel.getRawLeft())
        ASSERT_TRUE (v == 0.0f || v == 0.5f) << v;

    EXPECT_NEAR ((double) rig.filledPoints(), 60.0, 2.0);
}

TEST (WaveformLivePanel, SampleRateChangeClearsTheHistory)
{
    Rig rig (600, 48000.0);
    rig.feed (4.0, 512, 0.4f);
    // 48000 × 10 s / 600 points = 800 samples a point.
    EXPECT_NEAR (rig.panel.getSamplesPerPoint(), 800.0, 1e-9);

    orvale::UiSnapshot s;
    s.sampleRate = 96000.0;
    rig.panel.setSnapshot (s);
    // Records of the old rate still queued are dropped with the history.
    rig.level->push ({ 0.9f, 0.9f, 0.9f, 0.0f, 512 });
    rig.panel.refreshEnvelopeHistory();
    EXPECT_EQ (rig.filledPoints(), 0u);

    // Passing the rate keeps feed's block count and tick size right at 96 kHz.
    rig.feed (2.0, 512, 0.4f, 96000.0);
    // 96000 × 10 / 600 = 1600 samples a point, so 2 s, 192000 samples, fill 120 points.
    EXPECT_NEAR (rig.panel.getSamplesPerPoint(), 1600.0, 1e-9);
    EXPECT_NEAR ((double) rig.filledPoints(), 120.0, 2.0);
}

TEST (WaveformLivePanel, ExpandedShowsDetailAndMidSideOverview)
{
    ViewHarness harness;
    WaveformLivePanel panel;
    panel.setExpandedMode (true);
    // Left only: mid and side are equal, so both overview traces show.
    playInto (panel, harness, Programme::sine (1000.0, -6.5, -300.0), 4.0, 860, 520);
    const auto image = ViewHarness::paint (panel, 860, 520, Theme::ProDark);
    vantor::test::saveScreenshot (image, "test-waveform-expanded-left-only");

    // Detail: 510 x 327 from (5, 5); the column spans its centre +- 82.
    const auto detailCentre = 5 + 327 / 2;
    EXPECT_GT (vantor::test::fractionOfPixels (image, { 600, detailCentre - 60, 200, 120 }, columnColourFor (juce::Decibels::decibelsToGain (-6.5f)), 40), 0.9f);
    const auto background = image.getPixelAt (2, 2);
    // y 18 to 58 lies above the column and must stay background.
    EXPECT_FALSE (vantor::test::anyPixelDiffers (image, { 600, detailCentre - 150, 200, 40 }, background, 12));

    // Overview: from 336 to 515, mid and side at a quarter of full scale.
    const auto overview = juce::Rectangle<int> (600, 336 + 90 - 15, 200, 30);
    EXPECT_TRUE (vantor::test::anyPixelDiffers (image, overview, background, 40));
    // y 345 to 365, near the overview's top, stays background, so the traces stay well short of
    // full scale.
    EXPECT_FALSE (vantor::test::anyPixelDiffers (image, { 600, 345, 200, 20 }, background, 12));
}

TEST (WaveformLivePanel, SecondsBeforeNowAlongItsFoot)
{
    // Labels at least 70 px apart.
    EXPECT_EQ (WaveformLivePanel::timeLabelStep (10.0, 420.0f), 2.0);
    EXPECT_EQ (WaveformLivePanel::timeLabelStep (10.0, 900.0f), 1.0);
    EXPECT_EQ (WaveformLivePanel::timeLabelStep (60.0, 420.0f), 10.0);

    // Painted: the "-2 s" label two tenths of the width left of the right
    // edge, nothing of the text's colour between two labels.
    Rig rig (420);
    rig.feed (12.0, 512, 0.02f);
    const auto image = ViewHarness::paint (rig.panel, 420, 200, Theme::ProDark);
    const auto text = orvale::ThemeManager::instance().getTokens().textSecondary;
    const float right = 420.0f - 5.0f, width = 410.0f;
    // The -2 s label sits at 415 - 0.2 × 410 = 333. The -3 s position, 415 - 123 = 292, should
    // carry no text, since the labels step by 2 s.
    const int x2 = juce::roundToInt (right - 0.2f * width);
    const int x3 = juce::roundToInt (right - 0.3f * width);
    // Each label is sampled in a 16 × 10 box whose top is 15 px above the bottom edge.
    EXPECT_GT (vantor::test::fractionOfPixels (image, { x2 - 8, 200 - 5 - 15, 16, 10 }, text, 50), 0.02f);
    EXPECT_EQ (vantor::test::fractionOfPixels (image, { x3 - 8, 200 - 5 - 15, 16, 10 }, text, 50), 0.0f);
}
