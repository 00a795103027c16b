#include "Ebur128Meter.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace orvale
{

namespace
{
// The library gates and integrates (I, LRA; histogram keeps memory bounded
// over long sessions). Its true peak over-reads the standard's own test
// signals and costs most of its time, and its momentary and short-term
// queries sum the whole window each time, so those come from
// TruePeakInterpolator and KWeightedWindow instead. Sample peaks are taken
// from the input by the level analyser.
constexpr int libraryMode = EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_HISTOGRAM;
// A whole file asks for momentary and short-term once, at its end: the
// library's window then costs one sum, less than a second K-filter per frame.
constexpr int wholeFileLibraryMode = libraryMode | EBUR128_MODE_S;

float finiteOr (double v, float fallback) noexcept
{
    return std::isfinite (v) ? (float) v : fallback;
}

/** One of the library's readings, or nothing while it has none. */
std::optional<double> ask (ebur128_state* st, int (*query) (ebur128_state*, double*)) noexcept
{
    double v = 0.0;

    if (st == nullptr || query (st, &v) != EBUR128_SUCCESS)
        return std::nullopt;

    return v;
}

float linearToDb (float linear) noexcept
{
    const auto db = 20.0f * std::log10 (std::max (linear, 1.0e-12f));
    return std::isfinite (db) ? db : Ebur128Meter::floorDb;
}
} // namespace

struct Ebur128Meter::LibraryState
{
    ebur128_state* st = nullptr;
};

Ebur128Meter::Ebur128Meter() : library (std::make_unique<LibraryState>()) {}

bool Ebur128Meter::hasState() const noexcept
{
    return library->st != nullptr;
}

Ebur128Meter::~Ebur128Meter()
{
    destroyState();
}

void Ebur128Meter::prepare (double rate, int numChannels, int maxBlockSize, Readout newReadout)
{
    readout = newReadout;
    sampleRate = std::max (1.0, rate);
    channels = std::max (1, numChannels);
    blockSize = std::max (1, maxBlockSize);
    destroyState();
    truePeak.prepare (channels, blockSize);

    if (readout == Readout::live)
        window.prepare (sampleRate, channels);

    loudnessFrames.assign (libraryChannels() < channels ? (size_t) blockSize * 2 : 0, 0.0f);
    framesPer100ms = std::max (1ul, ((unsigned long) sampleRate + 5) / 10);
    silence.assign ((size_t) framesPer100ms * (size_t) channels, 0.0f);
    initState();
    resetValues();
}

void Ebur128Meter::initState()
{
    if (sampleRate <= 0.0 || channels <= 0)
        return;

    library->st = ebur128_init ((unsigned) libraryChannels(), (unsigned long) sampleRate,
                                readout == Readout::wholeFile ? wholeFileLibraryMode : libraryMode);

    if (library->st == nullptr)
        return;

    configureChannelMap();
    ebur128_set_max_history (library->st, maxHistoryMs);
}

void Ebur128Meter::destroyState()
{
    if (library->st != nullptr)
        ebur128_destroy (&library->st);

    library->st = nullptr;
}

bool Ebur128Meter::isMeasurableLayout (int numChannels) noexcept
{
    return numChannels == 1 || numChannels == 2 || numChannels == 5 || numChannels == 6 || numChannels == 8;
}

void Ebur128Meter::configureChannelMap()
{
    if (library->st == nullptr)
        return;

    // BS.1770's weights by the common layouts in WAV order: left, right and
    // centre 1.0, every surround 1.41, the LFE left out. 5.0 is L R C Ls Rs,
    // 5.1 is L R C LFE Ls Rs, 7.1 is L R C LFE Lb Rb Ls Rs (back and side
    // surrounds weigh the same). Anything else counts left and right only.
    constexpr int unused = EBUR128_UNUSED, l = EBUR128_LEFT, r = EBUR128_RIGHT, c = EBUR128_CENTER,
                  ls = EBUR128_LEFT_SURROUND, rs = EBUR128_RIGHT_SURROUND;
    static constexpr int five[] { l, r, c, ls, rs };
    static constexpr int six[] { l, r, c, unused, ls, rs };
    static constexpr int eight[] { l, r, c, unused, ls, rs, ls, rs };

    for (int ch = 0; ch < libraryChannels(); ++ch)
    {
        int role = ch == 0 ? l : (ch == 1 ? r : unused);

        if (channels == 5)
            role = five[ch];
        else if (channels == 6)
            role = six[ch];
        else if (channels == 8)
            role = eight[ch];

        ebur128_set_channel (library->st, (unsigned) ch, role);
    }
}

void Ebur128Meter::resetValues()
{
    momentary = shortTerm = integrated = truePeakMaxDbtp = floorDb;
    loudnessRange = 0.0f;
    heldMax = 0.0f;
    heldPerChannel.assign ((size_t) channels, 0.0f);
    heldPerChannelDb.assign ((size_t) channels, floorDb);
    maxSinceReset.assign ((size_t) channels, 0.0f);
    partPeaks.assign ((size_t) channels, 0.0f);
    truePeak.reset();
    window.reset();
    skippedSilentFrames = 0;
    framePhase = 0;
    framesSinceReset = 0;
    blockCompleted = false;
}

void Ebur128Meter::reset()
{
    destroyState();

    if (truePeak.getNumChannels() != channels)
    {
        truePeak.prepare (channels, blockSize);

        if (readout == Readout::live)
            window.prepare (sampleRate, channels);
    }

    resetValues();

    if (sampleRate > 0.0 && channels > 0)
        initState();
}

void Ebur128Meter::processInterleaved (const float* frames, unsigned long frameCount, bool endsBlock)
{
    if (frameCount == 0 || frames == nullptr || library->st == nullptr)
        return;

    feedSkippedSilence();

    if (! addToLibrary (frames, frameCount))
        return;

    framesSinceReset += frameCount;

    truePeak.process (frames, frameCount);

    if (readout == Readout::live)
    {
        window.process (frames, frameCount);
        updateMomentary();
        updateShortTerm();
    }

    // The library's gated values change only when a 100 ms block completes;
    // asking in between, or for every part of a block, walks its histograms
    // for the same answer.
    if (blockCompleted && endsBlock)
    {
        blockCompleted = false;
        updateIntegrated();
        updateLoudnessRange();
    }

    updateTruePeak (endsBlock);
}

void Ebur128Meter::processSettledSilence (unsigned long frameCount) noexcept
{
    if (frameCount == 0 || library->st == nullptr)
        return;

    // The library takes a loudness-range block once a second, so the phase
    // to keep is the second's, not just the 100 ms block's.
    skippedSilentFrames = (skippedSilentFrames + frameCount) % (10 * framesPer100ms);
    framesSinceReset += frameCount;
    truePeak.clearBlockPeaks();
    updateTruePeak();
}

void Ebur128Meter::feedSkippedSilence()
{
    while (skippedSilentFrames > 0 && ! silence.empty())
    {
        const auto frames = std::min (skippedSilentFrames, framesPer100ms);
        skippedSilentFrames -= frames;

        if (! addToLibrary (silence.data(), frames))
            return;

        truePeak.process (silence.data(), frames);

        if (readout == Readout::live)
            window.process (silence.data(), frames);
    }
}

int Ebur128Meter::libraryChannels() const noexcept
{
    // The library's buffers grow with every channel it is given (a 3 s window
    // per channel for a whole file), and a file may declare dozens: only the
    // layouts BS.1770 weighs get all of theirs.
    return isMeasurableLayout (channels) ? channels : std::min (channels, 2);
}

bool Ebur128Meter::addToLibrary (const float* frames, unsigned long frameCount)
{
    const auto phase = framePhase + frameCount;
    blockCompleted = blockCompleted || phase >= framesPer100ms;
    framePhase = phase % framesPer100ms;

    if (libraryChannels() == channels)
        return ebur128_add_frames_float (library->st, frames, (size_t) frameCount) == EBUR128_SUCCESS;

    // Only left and right are weighted, so the library gets just those.
    if (loudnessFrames.size() < (size_t) frameCount * 2)
        loudnessFrames.resize ((size_t) frameCount * 2);

    const auto stride = (size_t) channels;

    for (size_t i = 0; i < (size_t) frameCount; ++i)
    {
        loudnessFrames[2 * i] = frames[i * stride];
        loudnessFrames[2 * i + 1] = frames[i * stride + 1];
    }

    return ebur128_add_frames_float (library->st, loudnessFrames.data(), (size_t) frameCount) == EBUR128_SUCCESS;
}

float Ebur128Meter::getLast100msLufs() const noexcept
{
    double v = 0.0;

    if (library->st == nullptr || ebur128_loudness_window (library->st, 100, &v) != EBUR128_SUCCESS)
        return floorDb;

    return finiteOr (v, floorDb);
}

void Ebur128Meter::updateMomentary()
{
    if (library->st == nullptr)
        return;

    if (readout == Readout::live)
        momentary = gatedWindowValue (window.getMomentaryLufs(), momentaryWindowSeconds);
    else if (const auto v = ask (library->st, ebur128_loudness_momentary))
        momentary = finiteOr (*v, floorDb);
}

void Ebur128Meter::updateShortTerm()
{
    if (library->st == nullptr)
        return;

    if (readout == Readout::live)
        shortTerm = gatedWindowValue (window.getShortTermLufs(), shortTermWindowSeconds);
    else if (const auto v = ask (library->st, ebur128_loudness_shortterm))
        shortTerm = finiteOr (*v, floorDb);
}

void Ebur128Meter::updateIntegrated()
{
    if (const auto v = ask (library->st, ebur128_loudness_global))
        integrated = finiteOr (*v, floorDb);
}

void Ebur128Meter::updateLoudnessRange()
{
    if (const auto v = ask (library->st, ebur128_loudness_range))
        loudnessRange = finiteOr (*v, 0.0f);
}

void Ebur128Meter::updateTruePeak (bool endsBlock)
{
    if ((int) heldPerChannel.size() != channels || (int) heldPerChannelDb.size() != channels)
    {
        heldPerChannel.assign ((size_t) channels, 0.0f);
        heldPerChannelDb.assign ((size_t) channels, floorDb);
    }

    if ((int) maxSinceReset.size() != channels)
        maxSinceReset.assign ((size_t) channels, 0.0f);

    if ((int) partPeaks.size() != channels)
        partPeaks.assign ((size_t) channels, 0.0f);

    float largest = 0.0f;

    for (int c = 0; c < channels; ++c)
    {
        const auto i = (size_t) c;
        auto v = truePeak.getBlockPeak (c);

        if (! std::isfinite (v) || v < 0.0f)
            v = 0.0f;

        maxSinceReset[i] = std::max (maxSinceReset[i], v);
        v = std::max (v, partPeaks[i]);
        partPeaks[i] = endsBlock ? 0.0f : v;

        if (! endsBlock)
            continue;

        heldPerChannel[i] = std::max (v, heldPerChannel[i] * holdDecayPerBlock);
        heldPerChannelDb[i] = linearToDb (heldPerChannel[i]);
        largest = std::max (largest, heldPerChannel[i]);
    }

    if (endsBlock)
        heldMax = std::max (largest, heldMax * holdDecayPerBlock);
    truePeakMaxDbtp = linearToDb (heldMax);
}

float Ebur128Meter::getTruePeakChannelDbTP (int channel) const noexcept
{
    if (channel < 0 || channel >= (int) heldPerChannelDb.size())
        return floorDb;

    const auto v = heldPerChannelDb[(size_t) channel];
    return std::isfinite (v) ? v : floorDb;
}

float Ebur128Meter::gatedWindowValue (double lufs, double windowSeconds) const noexcept
{
    const auto v = finiteOr (lufs, floorDb);
    const bool filled = (double) framesSinceReset >= windowSeconds * sampleRate - 0.5;
    return filled && v >= absoluteGateLufs ? v : floorDb;
}

float Ebur128Meter::getBlockTruePeakDbTP() const noexcept
{
    float largest = 0.0f;

    for (int c = 0; c < truePeak.getNumChannels(); ++c)
        if (const auto v = truePeak.getBlockPeak (c); std::isfinite (v))
            largest = std::max (largest, v);

    return largest > 0.0f ? std::max (floorDb, linearToDb (largest)) : floorDb;
}

float Ebur128Meter::getMaxTruePeakDbTP() const noexcept
{
    if (library->st == nullptr)
        return floorDb;

    float largest = 0.0f;

    for (auto v : maxSinceReset)
        largest = std::max (largest, v);

    return linearToDb (largest);
}

} // namespace orvale
