#pragma once

#include "PluginProcessor.h"
#include "core/UiSnapshot.h"
#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace vantor::test
{

/** A named stereo programme, generated block by block. */
struct Programme
{
    juce::String name;
    /** Fills every channel of block with the frames that start at frame. */
    std::function<void (juce::AudioBuffer<float>& block, std::int64_t frame, double rate)> fill;

    /** EBU Tech 3341 case 1: a stereo 1 kHz sine at -23 dBFS (-23 LUFS). */
    static Programme sineAtMinus23();
    /** A loud master around -9 LUFS: bass, mids and an fs/4 tone at 45 degrees
        whose inter-sample peaks lie above its sample peaks, with some
        movement in level. */
    static Programme loudMaster();
    static Programme silence();
    /** Seeded stereo noise scaled so that libebur128 measures it at lufs. */
    static Programme noiseAt (double lufs);
    /** A stereo sine with its own level per channel (dBFS peak; below -200
        means silent). */
    static Programme sine (double frequency, double leftDbfs, double rightDbfs);
};

/** Plays programmes through a real OrvaleAudioProcessor the way a host and the
    editor do: a play head that plays and advances from 1 s, the UI ring
    drained at 60 Hz (at most 32 records a tick, the newest kept with the
    peaks of all of them folded in), and each
    tick's newest snapshot handed on as the rack hands it to the views. The
    analysis worker runs on its own thread; the harness gives it time to keep
    up, so audio runs faster than real time without overflowing its queue. */
class ViewHarness
{
public:
    static constexpr int ticksPerSecond = 60;
    static constexpr int maxDrainPerTick = 32;

    explicit ViewHarness (double sampleRate = 48000.0, int blockSize = 512);
    ~ViewHarness();

    OrvaleAudioProcessor& getProcessor() noexcept { return *processor; }

    /** Plays seconds of programme; onTick gets each tick's newest snapshot. */
    void play (const Programme& programme, double seconds, const std::function<void (const orvale::UiSnapshot&)>& onTick);

    /** One harness's part in playTogether. */
    struct Player
    {
        ViewHarness& harness;
        std::function<void (const orvale::UiSnapshot&)> onTick;
    };

    /** Plays the same seconds of programme through several harnesses tick by
        tick, each exactly as play would: their workers catch up side by side,
        so the waits are shared instead of added up. */
    static void playTogether (const Programme& programme, double seconds, const std::vector<Player>& players);

    /** Stops or starts the transport for what follows. */
    void setPlaying (bool shouldPlay) noexcept { playing = shouldPlay; }
    /** Moves the transport (a locate or a loop). */
    void locate (double seconds) noexcept;

    double getTransportSeconds() const noexcept;
    const orvale::UiSnapshot& getLastSnapshot() const noexcept { return last; }

    /** Paints a component off-screen at size and scale in a theme, over the
        theme's background as the editor shows it. */
    static juce::Image paint (juce::Component& view, int width, int height, orvale::Theme theme, float scale = 1.0f);

private:
    void processTick (const Programme& programme, juce::AudioBuffer<float>& buffer, double& owed);
    std::uint64_t analysisPassesWanted() const;
    bool analysisCaughtUp (std::uint64_t target) const;
    void drainTick (const std::function<void (const orvale::UiSnapshot&)>& onTick);
    static void waitForAnalysis (const std::vector<ViewHarness*>& harnesses);

    std::unique_ptr<OrvaleAudioProcessor> processor;
    struct PlayHead;
    std::unique_ptr<PlayHead> playHead;
    double rate;
    int block;
    std::int64_t programmeFrame = 0;
    std::int64_t transportFrame = 0;
    bool playing = true;
    orvale::UiSnapshot last;
};

/** Fraction of a colour's pixels in an area (tolerance per channel, 0..255). */
float fractionOfPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 24);

/** True when any pixel in the area differs from the colour by more than the
    tolerance. */
bool anyPixelDiffers (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 8);

} // namespace vantor::test
