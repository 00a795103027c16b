/*
 * Drives an OrvaleAudioProcessor offline for tests. Programme builds test signals from an absolute
 * frame index, and ViewHarness pushes them through processBlock in ticks with its own play head,
 * waits for the real-time analyser's worker, and drains the processor's UI snapshot ring as the
 * editor does, handing one merged snapshot per tick to a callback. playTogether runs several
 * harnesses in lockstep on the calling thread and dispatches pending messages each tick, so view
 * timers run between blocks. paint renders a view into an image in a chosen theme, and
 * fractionOfPixels and anyPixelDiffers inspect the result.
 */
#include "ViewHarness.h"

#include "TestHost.h"
#include "ui/ThemeManager.h"

#include <ebur128.h>

#include <cmath>

namespace vantor::test
{

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
// Each harness's transport starts one second in: at 48000 Hz that is frame 48000.
constexpr double harnessStartSeconds = 1.0;

// Anything below −200 dB becomes exactly zero; −20 dB gives 0.1.
double gainFromDb (double db) { return db < -200.0 ? 0.0 : std::pow (10.0, db / 20.0); }

void fillNoise (juce::AudioBuffer<float>& block, std::int64_t frame, float gain)
{
    // Seeded by position, so any stretch of the programme is reproducible.
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
    {
        // The seed depends on the block's first frame and the channel (frame 0 gives seeds 1 and
        // 2, frame 1 gives 3 and 4), so the same samples come back when blocks start at the same
        // frames.
        juce::Random rng (frame * 2 + ch + 1);
        auto* d = block.getWritePointer (ch);

        for (int i = 0; i < block.getNumSamples(); ++i)
            d[i] = gain * (rng.nextFloat() * 2.0f - 1.0f);
    }
}

double measureLufs (const Programme& p, double rate, double seconds)
{
    // Two channels in integrated mode: only the global loudness is read.
    auto* state = ebur128_init (2, (unsigned long) rate, EBUR128_MODE_I);
    juce::AudioBuffer<float> block (2, 4096);
    std::vector<float> interleaved (2 * 4096);
    const auto total = (std::int64_t) (seconds * rate);

    // Chunks of 4096 frames: 10 s at 48000 Hz is 480000 frames, 117 full chunks and a last one of
    // 768.
    for (std::int64_t f = 0; f < total; f += 4096)
    {
        const int n = (int) std::min<std::int64_t> (4096, total - f);
        // The last flag keeps the buffer's storage, so the shorter final chunk does not
        // reallocate.
        block.setSize (2, n, false, false, true);
        p.fill (block, f, rate);

        // libebur128 takes interleaved frames, left then right.
        for (int i = 0; i < n; ++i)
        {
            interleaved[(size_t) (2 * i)] = block.getSample (0, i);
            interleaved[(size_t) (2 * i + 1)] = block.getSample (1, i);
        }

        ebur128_add_frames_float (state, interleaved.data(), (size_t) n);
    }

    double lufs = -HUGE_VAL;
    ebur128_loudness_global (state, &lufs);
    ebur128_destroy (&state);
    return lufs;
}
} // namespace

//==============================================================================
Programme Programme::sine (double frequency, double leftDbfs, double rightDbfs)
{
    // A mono buffer receives only the left level.
    const auto l = (float) gainFromDb (leftDbfs), r = (float) gainFromDb (rightDbfs);

    return { "sine", [frequency, l, r] (juce::AudioBuffer<float>& block, std::int64_t frame, double rate)
             {
                 for (int i = 0; i < block.getNumSamples(); ++i)
                 {
                     // Phase comes from the absolute frame, so the signal is the same however the
                     // stream is cut into blocks.
                     const auto s = (float) std::sin (twoPi * frequency * (double) (frame + i) / rate);
                     block.setSample (0, i, l * s);

                     if (block.getNumChannels() > 1)
                         block.setSample (1, i, r * s);
                 }
             } };
}

Programme Programme::sineAtMinus23()
{
    // 1 kHz at −23 dBFS on both channels, renamed for file names.
    auto p = sine (1000.0, -23.0, -23.0);
    p.name = "sine-23LUFS";
    return p;
}

Programme Programme::silence()
{
    return { "silence", [] (juce::AudioBuffer<float>& block, std::int64_t, double) { block.clear(); } };
}

Programme Programme::loudMaster()
{
    // Left and right share the bass and air; right has the mid parts at 0.8 of left's.
    return { "loud-master", [] (juce::AudioBuffer<float>& block, std::int64_t frame, double rate)
             {
                 for (int i = 0; i < block.getNumSamples(); ++i)
                 {
                     const double t = (double) (frame + i) / rate;
                     // A four-second swell, so that short-term loudness and the
                     // range have something to show.
                     const double swell = 0.8 + 0.2 * std::sin (twoPi * 0.25 * t);
                     const double bass = 0.42 * std::sin (twoPi * 55.0 * t);
                     const double mid = 0.22 * std::sin (twoPi * 440.0 * t) + 0.12 * std::sin (twoPi * 1250.0 * t);
                     // At a quarter of the rate and 45 degrees, every sample
                     // misses the crest: the true peak lies above them.
                     const double air = 0.2 * std::sin (twoPi * (double) (frame + i) / 4.0 + juce::MathConstants<double>::pi / 4.0);
                     const auto left = (float) (swell * (bass + mid + air));
                     const auto right = (float) (swell * (bass + 0.8 * mid + air));
                     block.setSample (0, i, left);

                     if (block.getNumChannels() > 1)
                         block.setSample (1, i, right);
                 }
             } };
}

// The unit-gain noise is measured once, for 10 s at 48000 Hz whatever rate later plays it, and
// scaled to the target: if it measured −4.8 LUFS, a −23 target gives a gain of 10^(−18.2/20),
// about 0.123.
Programme Programme::noiseAt (double lufs)
{
    Programme unit { "noise", [] (juce::AudioBuffer<float>& block, std::int64_t frame, double) { fillNoise (block, frame, 1.0f); } };
    const double measured = measureLufs (unit, 48000.0, 10.0);
    const auto gain = (float) std::pow (10.0, (lufs - measured) / 20.0);

    return { "noise" + juce::String (lufs, 0) + "LUFS",
             [gain] (juce::AudioBuffer<float>& block, std::int64_t frame, double) { fillNoise (block, frame, gain); } };
}

//==============================================================================
struct ViewHarness::PlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    PositionInfo info;
};

// Set up for two inputs and two outputs at the given rate and block size, and attached to the
// harness's play head.
ViewHarness::ViewHarness (double sampleRate, int blockSize)
    : processor (std::make_unique<OrvaleAudioProcessor>()),
      playHead (std::make_unique<PlayHead>()),
      rate (sampleRate),
      block (blockSize)
{
    processor->setPlayConfigDetails (2, 2, rate, block);
    processor->prepareToPlay (rate, block);
    processor->setPlayHead (playHead.get());
    processor->getRealTimeAnalyser().setWatched (true); // the harness shows views, as an editor does
    transportFrame = (std::int64_t) (harnessStartSeconds * rate);
}

ViewHarness::~ViewHarness()
{
    // The play head is destroyed before the processor, so the processor's pointer to it is cleared
    // first.
    processor->setPlayHead (nullptr);
}

// Truncates to a whole frame; it moves the transport, not the programme's position.
void ViewHarness::locate (double seconds) noexcept
{
    transportFrame = (std::int64_t) (seconds * rate);
}

double ViewHarness::getTransportSeconds() const noexcept
{
    return (double) transportFrame / rate;
}

// With the counter at 100, the target is 102.
std::uint64_t ViewHarness::analysisPassesWanted() const
{
    // Two passes of the worker after the last push: the second one started
    // after it, and every pass analyses all that is queued.
    return (std::uint64_t) processor->getRealTimeAnalyser().getSnapshot().frameCounter.load() + 2;
}

bool ViewHarness::analysisCaughtUp (std::uint64_t target) const
{
    return (std::uint64_t) processor->getRealTimeAnalyser().getSnapshot().frameCounter.load() >= target;
}

// All targets are taken before any waiting, and all harnesses share one 2 s deadline; on timeout
// it returns without reporting.
void ViewHarness::waitForAnalysis (const std::vector<ViewHarness*>& harnesses)
{
    std::vector<std::uint64_t> targets;

    for (auto* h : harnesses)
        targets.push_back (h->analysisPassesWanted());

    const auto deadline = juce::Time::getMillisecondCounter() + 2000;

    for (size_t i = 0; i < harnesses.size(); ++i)
        while (! harnesses[i]->analysisCaughtUp (targets[i]) && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (1);
}

// owed carries the fractional samples between ticks; if 960 frames fall due with a block size of
// 512, the tick processes 512 then 448, and a fraction below one frame waits for the next tick.
void ViewHarness::processTick (const Programme& programme, juce::AudioBuffer<float>& buffer, double& owed)
{
    owed += rate / (double) ticksPerSecond;

    while (owed >= 1.0)
    {
        const int n = (int) std::min<double> (block, std::floor (owed));
        buffer.setSize (2, n, false, false, true);
        programme.fill (buffer, programmeFrame, rate);

        // Cleared and filled for every block: playing state, the transport position at the block's
        // start and 120 BPM.
        playHead->info = {};
        playHead->info.setIsPlaying (playing);
        playHead->info.setTimeInSamples (transportFrame);
        playHead->info.setTimeInSeconds ((double) transportFrame / rate);
        playHead->info.setBpm (120.0);

        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
        // The programme always advances; the transport advances only while playing.
        programmeFrame += n;

        if (playing)
            transportFrame += n;

        owed -= n;
    }
}

void ViewHarness::drainTick (const std::function<void (const orvale::UiSnapshot&)>& onTick)
{
    auto& ring = processor->getUiSnapshotRing();

    // As the editor drains: the newest 32 at most, older ones dropped.
    while (ring.getNumWaiting() > (std::uint32_t) maxDrainPerTick)
    {
        orvale::UiSnapshot skipped;
        ring.pop (skipped);
    }

    bool any = false;

    for (int i = 0; i < maxDrainPerTick; ++i)
    {
        orvale::UiSnapshot s;

        if (! ring.pop (s))
            break;

        // As the editor hands the rack one record a tick: the newest,
        // with the peaks of every record the tick drained.
        if (any)
            s.metering.foldEarlierPeaks (last.metering);

        // last is a member, so it keeps the final record of the previous tick; it is folded only
        // into records of the same tick.
        last = s;
        any = true;
    }

    // A tick with nothing new calls nothing.
    if (any && onTick)
        onTick (last);
}

void ViewHarness::play (const Programme& programme, double seconds,
                        const std::function<void (const orvale::UiSnapshot&)>& onTick)
{
    // A group of one.
    playTogether (programme, seconds, { { *this, onTick } });
}

// Each player gets its own two-channel buffer sized to its block and its own count of owed
// samples.
void ViewHarness::playTogether (const Programme& programme, double seconds, const std::vector<Player>& players)
{
    std::vector<ViewHarness*> harnesses;
    std::vector<juce::AudioBuffer<float>> buffers;
    std::vector<double> owed (players.size(), 0.0);

    for (const auto& p : players)
    {
        harnesses.push_back (&p.harness);
        buffers.emplace_back (2, p.harness.block);
    }

    // Rounds up: a fraction of a tick still plays a whole tick.
    const int ticks = (int) std::ceil (seconds * ticksPerSecond);
    // The worker analyses in real time and the ring's snapshots carry what it
    // had published when their block was processed: waiting for it every
    // tenth of a second keeps the readouts within a few ticks of the audio,
    // and after the first tick so that only that one shows the analyser's
    // reset values, as in a real session.
    const int ticksPerWait = ticksPerSecond / 10;

    for (int tick = 0; tick < ticks; ++tick)
    {
        for (size_t i = 0; i < players.size(); ++i)
            harnesses[i]->processTick (programme, buffers[i], owed[i]);

        // Waits after the first tick, then after every ticksPerWait ticks; all blocks of a tick
        // are pushed before the wait.
        if (tick == 0 || (tick + 1) % ticksPerWait == 0)
            waitForAnalysis (harnesses);

        for (size_t i = 0; i < players.size(); ++i)
            harnesses[i]->drainTick (players[i].onTick);

        // The views' own timers (glides, repaints) run on this thread.
        dispatchPendingMessages();
    }
}

//==============================================================================
juce::Image ViewHarness::paint (juce::Component& view, int width, int height, orvale::Theme theme, float scale)
{
    // Sets the theme globally, so it stays in force after painting.
    orvale::ThemeManager::instance().setTheme (theme, false);
    view.setBounds (0, 0, width, height);

    // The image is scaled and cleared: 420 × 260 at scale 2 gives 840 × 520.
    juce::Image image (juce::Image::ARGB, juce::roundToInt (width * scale), juce::roundToInt (height * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    // Filled with the theme's background first, so what the view leaves transparent shows that
    // colour.
    g.fillAll (orvale::ThemeManager::instance().getTokens().background);
    view.paintEntireComponent (g, true);
    return image;
}

//==============================================================================
namespace
{
// Compares red, green and blue each within the tolerance; alpha is ignored.
bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
           && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
           && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance;
}
} // namespace

float fractionOfPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    // Clipped to the image; an area outside it counts as empty and gives 0.
    area = area.getIntersection (image.getBounds());

    if (area.isEmpty())
        return 0.0f;

    int hits = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            hits += near (image.getPixelAt (x, y), colour, tolerance) ? 1 : 0;

    // The share of matching pixels in the clipped area, from 0 to 1.
    return (float) hits / (float) (area.getWidth() * area.getHeight());
}

bool anyPixelDiffers (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    // Clipped to the image; an empty area gives false.
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (! near (image.getPixelAt (x, y), colour, tolerance))
                return true;

    return false;
}

} // namespace vantor::test
