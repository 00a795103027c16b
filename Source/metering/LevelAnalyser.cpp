/*
 * Turns each host block into one MeterFrame of level, loudness, peak, stereo and transient
 * readings. analyse replaces non-finite samples, then either runs analyseAudio or, once enough
 * digital silence has passed, analyseSettledSilence. analyseAudio filters the channels, updates
 * the RMS, mid/side and band values, and hands interleaved frames to the loudness meter and the
 * programme statistics in parts that end on their 100 ms steps. Smoothed RMS, the transient
 * envelope, the tempo and the silent-frame count carry over from block to block; prepare sizes the
 * buffers, designs the filters and ends with reset, which clears them together with the meter and
 * the statistics.
 */
#include "LevelAnalyser.h"

#include <cmath>

namespace orvale
{

namespace
{
float finiteOr (float v, float fallback) noexcept
{
    return std::isfinite (v) ? v : fallback;
}

// Worked values: 0.5 gives about -6.02 dB, while 0 and anything up to 1e-6 give -120.
float peakDb (float linear) noexcept
{
    return std::max (-120.0f, 20.0f * std::log10 (std::max (1.0e-6f, linear)));
}
} // namespace

LevelAnalyser::LevelAnalyser() = default;

void LevelAnalyser::prepare (double rate, int maxBlockSize, int numChannels)
{
    sampleRate = std::max (1.0, rate);
    blockSize = std::max (1, maxBlockSize);
    // Analysis uses at most two channels, so a six-channel input is read as stereo, and the
    // loudness meter is prepared with this clamped count as well.
    channels = juce::jlimit (1, 2, numChannels);

    work.setSize (channels, blockSize);
    clean.setSize (2, blockSize);
    bandScratch.setSize (4, blockSize);

    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    // A 20 Hz high-pass on left and right goes into work for the RMS; 180 Hz low-pass and 2500 Hz
    // high-pass copies of the summed signal give the low band and the transient band.
    const auto dc = Coefficients::makeHighPass (sampleRate, 20.0f);
    const auto low = Coefficients::makeLowPass (sampleRate, 180.0f);
    const auto high = Coefficients::makeHighPass (sampleRate, 2500.0f);

    filters.setCoefficients (dcLeft, *dc);
    filters.setCoefficients (dcRight, *dc);
    filters.setCoefficients (lowBand, *low);
    filters.setCoefficients (transientBand, *high);

    loudness.prepare (sampleRate, channels, maxBlockSize);
    programme.prepare (sampleRate, channels);
    // For example, 48 kHz needs 192000 silent frames before blocks skip the filters.
    settleFrames = (juce::int64) std::ceil (Ebur128Meter::settleSeconds * sampleRate);
    interleaved.assign ((size_t) (channels * blockSize), 0.0f);
    reset();
}

void LevelAnalyser::reset()
{
    lowBandPower = fastRms = slowRms = dynamicRange = correlation = 0.0f;
    sideToMidDb = -60.0f;
    transientsPerBeat = 0.0f;
    truePeakOver = false;
    transientEnvelope = 0.0f;
    tempo = 120.0;
    silentFrames = 0;

    filters.reset();

    loudness.reset();
    programme.reset();
    blockTruePeakDbtp = silenceDb;
    std::fill (interleaved.begin(), interleaved.end(), 0.0f);
}

int LevelAnalyser::usedChannels (const juce::AudioBuffer<float>& input) const noexcept
{
    return juce::jmin (channels, input.getNumChannels());
}

// Returns the member buffer clean, so the reference stays valid only until the next call; at most
// two channels are copied.
const juce::AudioBuffer<float>& LevelAnalyser::sanitise (const juce::AudioBuffer<float>& input)
{
    // A single NaN or Inf would stay in every recursive filter's state and in
    // the loudness integration for good, so non-finite samples count as 0
    // everywhere, not only in the sums.
    const int inChannels = juce::jmin (2, input.getNumChannels());
    const int n = input.getNumSamples();
    clean.setSize (inChannels, n, false, false, true);

    for (int c = 0; c < inChannels; ++c)
    {
        const float* src = input.getReadPointer (c);
        float* dst = clean.getWritePointer (c);

        for (int i = 0; i < n; ++i)
            dst[i] = std::isfinite (src[i]) ? src[i] : 0.0f;
    }

    return clean;
}

MeterFrame LevelAnalyser::analyse (const juce::AudioBuffer<float>& rawInput, double bpm)
{
    // A bpm of zero or less keeps the last tempo, which starts at 120 after reset.
    if (bpm > 0.0)
        tempo = bpm;

    const auto& input = sanitise (rawInput);
    const int n = input.getNumSamples();
    const int inChannels = input.getNumChannels();

    float pL = 0.0f, pR = 0.0f;

    if (n > 0 && inChannels > 0)
    {
        pL = input.getMagnitude (0, 0, n);
        pR = inChannels > 1 ? input.getMagnitude (1, 0, n) : pL;
    }

    const bool digitalSilence = n > 0 && inChannels > 0 && pL == 0.0f && pR == 0.0f;
    // settled reads the count from before this block, so the block that reaches the threshold is
    // still analysed as audio: with 512-frame blocks at 48 kHz, block 376 is the first skipped. An
    // empty block or any non-zero sample sets the count back to zero.
    const bool settled = digitalSilence && silentFrames >= settleFrames;
    silentFrames = digitalSilence ? silentFrames + n : 0;

    // Only measureLoudness raises this, so a settled silent block reports silenceDb as its recent
    // true peak.
    blockTruePeakDbtp = silenceDb;

    if (settled)
        analyseSettledSilence (n);
    else
        analyseAudio (input);

    MeterFrame f;
    f.lufsMomentary = loudness.momentary;
    f.lufsShortTerm = loudness.shortTerm;
    f.lufsIntegrated = loudness.integrated;
    f.loudnessRangeLu = loudness.loudnessRange;
    f.truePeakMaxDbtp = finiteOr (loudness.truePeakMaxDbtp, silenceDb);
    f.truePeakLeftDbtp = finiteOr (loudness.getTruePeakChannelDbTP (0), silenceDb);
    // Mono input reads channel 0 for both sides.
    f.truePeakRightDbtp = finiteOr (loudness.getTruePeakChannelDbTP (usedChannels (input) >= 2 ? 1 : 0), silenceDb);
    f.peakDbtp = f.truePeakMaxDbtp;
    // Kept through quiet passages: it is the programme's maximum.
    f.truePeakProgrammeDbtp = finiteOr (loudness.getMaxTruePeakDbTP(), silenceDb);
    f.truePeakRecentDbtp = finiteOr (blockTruePeakDbtp, silenceDb);
    f.lufsMomentaryMax = programme.getMaxMomentaryLufs();
    f.lufsShortTermMax = programme.getMaxShortTermLufs();
    f.psrDb = programme.getPsrDb();
    // PLR uses the larger of the programme's true peak and its sample peak.
    f.plrDb = ProgrammeStatistics::plrDb (std::max (f.truePeakProgrammeDbtp, programme.getSamplePeakDbfs()), f.lufsIntegrated);
    f.samplePeakProgrammeDbfs = programme.getSamplePeakDbfs();
    f.rmsProgrammeDbfs = programme.getRmsDbfs();
    f.noiseFloorDbfs = programme.getNoiseFloorDbfs();

    f.samplePeakLeftDbfs = peakDb (pL);
    f.samplePeakRightDbfs = peakDb (pR);
    f.samplePeakDbfs = peakDb (std::max (pL, pR));

    truePeakOver = f.truePeakMaxDbtp >= -0.1f;
    f.truePeakOver = truePeakOver;

    const float rmsDb = std::max (-100.0f, 20.0f * std::log10 (std::max (1.0e-6f, slowRms)));
    // Example: a held true peak of -1 dBTP with slowRms 0.1 (-20 dB) gives 19 dB.
    dynamicRange = std::min (300.0f, f.truePeakMaxDbtp - rmsDb);
    f.dynamicRangeDb = dynamicRange;

    f.correlation = std::isfinite (correlation) ? juce::jlimit (-1.0f, 1.0f, correlation) : 0.0f;
    f.sideToMidDb = finiteOr (sideToMidDb, -60.0f);
    f.lowBandPower = finiteOr (lowBandPower, 0.0f);
    f.transientsPerBeat = finiteOr (transientsPerBeat, 0.0f);
    // Silence here means slow RMS under -60 dB, not the digital silence tested above.
    f.silent = rmsDb < -60.0f;

    // Only the readings of the block itself mean nothing in a quiet one.
    // Integrated loudness and range describe the programme since the reset
    // (their gates exist so that pauses leave them alone), the short windows
    // gate themselves at -70 LUFS, and a peak is a peak at any level.
    if (f.silent)
    {
        f.dynamicRangeDb = 0.0f;
        f.correlation = 0.0f;
        f.sideToMidDb = -60.0f;
    }

    lastFrame = f;
    return f;
}

void LevelAnalyser::analyseAudio (const juce::AudioBuffer<float>& input)
{
    const int n = input.getNumSamples();
    const int inChannels = input.getNumChannels();

    // Resizing with reallocation avoided keeps work at the block length without allocating when
    // the block is no larger than before.
    if (work.getNumChannels() != channels || work.getNumSamples() != n)
        work.setSize (channels, n, false, false, true);

    bandScratch.setSize (4, n, false, false, true);
    float* sum = bandScratch.getWritePointer (0);
    float* low = bandScratch.getWritePointer (1);
    float* high = bandScratch.getWritePointer (2);
    float* unused = bandScratch.getWritePointer (3);

    if (inChannels > 0)
    {
        const int used = usedChannels (input);
        const float* left = input.getReadPointer (0);
        // With one input channel this points at the left samples again.
        const float* right = input.getReadPointer (juce::jmin (1, inChannels - 1));

        if (used == 2)
            juce::FloatVectorOperations::add (sum, left, right, n);
        else
            juce::FloatVectorOperations::copy (sum, left, n);

        // With a single meter channel the right DC filter still runs, but its output lands in the
        // unused scratch row.
        filters.process ({ left, right, sum, sum },
                         { work.getWritePointer (0), channels > 1 ? work.getWritePointer (1) : unused, low, high }, n);
    }
    else
    {
        // With no channels the cleared buffers make RMS decay towards zero and the band values
        // read zero.
        work.clear();
        bandScratch.clear();
    }

    updateRms (work);
    updateMidSide (input);
    updateBands (low, high, n);

    // Frames carry the meter's channel count; a mono block is measured as dual
    // mono rather than read as if its consecutive samples were left and right.
    const auto values = (size_t) n * (size_t) channels;

    if (values > 0 && inChannels > 0)
    {
        if (interleaved.size() < values)
            interleaved.resize (values);

        for (int k = 0; k < channels; ++k)
        {
            const float* src = input.getReadPointer (juce::jmin (k, inChannels - 1));

            for (int i = 0; i < n; ++i)
                interleaved[(size_t) i * (size_t) channels + (size_t) k] = src[i];
        }

        measureLoudness (n);
    }
}

void LevelAnalyser::measureLoudness (int n)
{
    // The programme's statistics read the loudness windows every 100 ms from
    // the reset, wherever the host's blocks begin and end, so the block is
    // given to the meter in parts that end on those steps.
    for (int done = 0; done < n;)
    {
        // Example: 512 frames with 300 left to the step go in as 300 then 212, and only the last
        // part passes endsBlock true, so the held true peaks decay once per host block.
        const int part = std::min (n - done, programme.framesToStepEnd());
        const float* frames = interleaved.data() + (size_t) done * (size_t) channels;
        loudness.processInterleaved (frames, (unsigned long) part, done + part == n);

        const float peak = loudness.getBlockTruePeakDbTP();
        blockTruePeakDbtp = std::max (blockTruePeakDbtp, peak);

        // endStep receives the momentary and short-term values as they stand after this part.
        if (programme.addFrames (frames, channels, part, peak))
            programme.endStep (loudness.momentary, loudness.shortTerm);

        done += part;
    }
}

void LevelAnalyser::analyseSettledSilence (int n) noexcept
{
    // What analyseAudio would find in zeros once every filter state is zero:
    // the running values decay, nothing else moves.
    decayRms (0.0f, n);
    correlation = 0.0f;
    // The same -100 floor updateMidSide gives when left and right are identical.
    sideToMidDb = -100.0f;
    lowBandPower = 0.0f;
    transientsPerBeat = 0.0f;
    transientEnvelope = 0.0f;
    loudness.processSettledSilence ((unsigned long) n);
    programme.addSettledSilence (n);
}

void LevelAnalyser::updateRms (const juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();
    const int numCh = buffer.getNumChannels();
    double sum = 0.0;

    for (int c = 0; c < numCh; ++c)
    {
        const float* x = buffer.getReadPointer (c);

        for (int i = 0; i < n; ++i)
            if (std::isfinite (x[i]))
                sum += (double) x[i] * (double) x[i];
    }

    // The mean runs over every sample of every channel; the max keeps an empty block from dividing
    // by zero.
    const auto meanSquare = (float) (sum / std::max (1.0, (double) n * (double) numCh));
    decayRms (finiteOr (std::sqrt (std::max (0.0f, meanSquare)), 0.0f), n);
}

void LevelAnalyser::decayRms (float rms, int n) noexcept
{
    // Both smoothers depend on elapsed time rather than block count: the fast one has a 75 ms time
    // constant, the slow one 0.5 s. With 512 frames at 48 kHz, dt is about 0.0107 s, a is about
    // 0.867 and b about 0.979.
    const double dt = (double) n / sampleRate;
    const auto a = (float) std::exp (-dt / 0.075);
    const auto b = (float) std::exp (-2.0 * dt);
    fastRms = finiteOr (fastRms * a + rms * (1.0f - a), 0.0f);
    slowRms = finiteOr (slowRms * b + rms * (1.0f - b), 0.0f);
}

void LevelAnalyser::updateMidSide (const juce::AudioBuffer<float>& input)
{
    const int n = input.getNumSamples();

    if (input.getNumChannels() == 0)
        return;

    const float* left = input.getReadPointer (0);
    const float* right = input.getNumChannels() > 1 ? input.getReadPointer (1) : left;
    double ll = 0.0, rr = 0.0, lr = 0.0, mm = 0.0, ss = 0.0;

    for (int i = 0; i < n; ++i)
    {
        const double l = std::isfinite (left[i]) ? left[i] : 0.0f;
        const double r = std::isfinite (right[i]) ? right[i] : 0.0f;
        const double mid = (l + r) * 0.70710677;
        const double side = (l - r) * 0.70710677;
        ll += l * l;
        rr += r * r;
        lr += l * r;
        mm += mid * mid;
        ss += side * side;
    }

    // The denominator's floor of 1e-12 lifts d to exactly 1e-6, so a silent block fails the test
    // below and reads 0; mono input, with right equal to left, reads 1.
    const double d = std::sqrt (std::max (1.0e-12, ll * rr));
    correlation = d > 1.0e-6 ? (float) (lr / d) : 0.0f;

    const double m = std::max (1, n);
    // The mid level is floored at 1e-6 so that a silent mid does not divide by zero; identical
    // channels make ss zero and the ratio reads -100 dB.
    const double ratio = std::sqrt (ss / m) / std::max (1.0e-6, std::sqrt (mm / m));
    const auto db = ratio > 0.0 ? std::max (-100.0, 20.0 * std::log10 (ratio)) : -100.0;
    sideToMidDb = std::isfinite (db) ? (float) db : -60.0f;
}

void LevelAnalyser::updateBands (const float* low, const float* high, int n)
{
    double power = 0.0;

    for (int i = 0; i < n; ++i)
        power += (double) low[i] * (double) low[i];

    lowBandPower = finiteOr ((float) (power / std::max (1, n)), 0.0f);

    bool inTransient = false;
    int count = 0;

    for (int i = 0; i < n; ++i)
    {
        const float s = high[i];
        const float e = std::isfinite (s) ? 0.1f * std::abs (s) : 0.0f;
        // A leaky integrator: a steady magnitude A settles at 0.1A / (1 - 0.9) = A, so a burst
        // counts once the envelope reaches 0.08 and may count again only after it falls below
        // 0.04. inTransient starts false in each block.
        transientEnvelope = 0.9f * transientEnvelope + e;

        if (! inTransient && transientEnvelope >= 0.08f)
        {
            ++count;
            inTransient = true;
        }
        else if (inTransient && transientEnvelope < 0.04f)
        {
            inTransient = false;
        }
    }

    // Example: 512 frames at 48 kHz and 120 bpm span about 0.0213 beats, so a single transient
    // reads about 46.9 per beat.
    const double beats = ((double) n / sampleRate) * (tempo / 60.0);
    const auto rate = beats > 1.0e-6 ? (float) (count / std::max (1.0e-6, beats)) : 0.0f;
    transientsPerBeat = finiteOr (rate, 0.0f);
}

} // namespace orvale
