/*
 * Splits a programme into 100 ms steps and keeps its loudness maxima, peak-to-short-term ratio,
 * noise floor, overall RMS and sample peak. addFrames adds interleaved samples to the current
 * step, never past its end, and returns true once it is full; the caller then closes it with
 * endStep, passing the meter's momentary and short-term loudness, or with endStepFromItsLoudness,
 * which rebuilds both from the step's own loudness. closeStep folds the step into the maxima and
 * into rings of step peaks, energies and mean squares, records lastStep and clears the step.
 * addSettledSilence advances the same counts and closes the same steps without reading any
 * samples.
 */
#include "ProgrammeStatistics.h"

#include "Ebur128Meter.h"

#include <algorithm>
#include <cmath>

namespace orvale
{

void ProgrammeStatistics::prepare (double rate, int numChannels) noexcept
{
    // Rate and channels of at least one, so a step is never empty and silence always counts toward
    // the totals.
    sampleRate = std::max (1.0, rate);
    channels = std::max (1, numChannels);
    // In whole frames as the loudness library counts its 100 ms window.
    stepFrames = std::max (1, (int) ((std::int64_t) sampleRate * 100 / 1000));
    // Steps come out at 4410 frames for 44100 Hz and 4800 for 48000 Hz, the rate truncated first;
    // reset keeps these settings and clears the rest.
    reset();
}

void ProgrammeStatistics::reset() noexcept
{
    framesInStep = 0;
    framesSinceReset = 0;
    stepPeakDbtp = missing;
    stepLargest = 0.0f;
    stepSquares = 0.0;
    stepValues = 0;
    stepHasSound = false;
    peakRing.fill (missing);
    peakIndex = 0;
    energyRing.fill (0.0);
    energyIndex = 0;
    floorRing.fill ({});
    floorIndex = floorFilled = 0;
    largestSample = 0.0f;
    totalSquares = 0.0;
    totalValues = 0;
    // The missing marker lets later std::max calls take the first real value.
    maxMomentary = maxShortTerm = psr = noiseFloor = missing;
}

bool ProgrammeStatistics::addFrames (const float* interleaved, int numChannels, int frames, float truePeakDbtp) noexcept
{
    // Never past framesToStepEnd, so a call adds to one step only and any rest must come in a
    // later call.
    frames = std::clamp (frames, 0, framesToStepEnd());

    if (frames == 0 || interleaved == nullptr || numChannels < 1)
        return false;

    // Counted in 64 bits so frames times channels cannot overflow.
    const auto values = (std::int64_t) frames * numChannels;

    // Eight running sums and maxima, so that the loop vectorises: a whole
    // file passes through here. A part is at most one step (a few thousand
    // values a lane), short enough for single precision; steps add up in double.
    constexpr int lanes = 8;
    float partial[lanes] {};
    float largestOf[lanes] {};
    std::int64_t i = 0;

    for (; i + lanes <= values; i += lanes)
    {
        for (int k = 0; k < lanes; ++k)
        {
            const float x = interleaved[i + k];
            partial[k] += x * x;
            largestOf[k] = std::max (largestOf[k], std::abs (x));
        }
    }

    // The tail of fewer than eight values goes into lane 0.
    for (; i < values; ++i)
    {
        const float x = interleaved[i];
        partial[0] += x * x;
        largestOf[0] = std::max (largestOf[0], std::abs (x));
    }

    double squares = 0.0;
    float largestSoFar = 0.0f;

    for (int k = 0; k < lanes; ++k)
    {
        squares += (double) partial[k];
        largestSoFar = std::max (largestSoFar, largestOf[k]);
    }

    const float largest = largestSoFar;

    // A step counts as sound if any of its samples is nonzero; only such steps can set the noise
    // floor.
    const bool sound = largest > 0.0f;
    largestSample = std::max (largestSample, largest);
    stepLargest = std::max (stepLargest, largest);

    stepSquares += squares;
    stepValues += values;
    stepHasSound = stepHasSound || sound;
    totalSquares += squares;
    totalValues += values;

    // A non-finite true peak is ignored; the step's peak starts at the missing marker.
    if (std::isfinite (truePeakDbtp))
        stepPeakDbtp = std::max (stepPeakDbtp, truePeakDbtp);

    // Interpolation can only add to the samples' peak: a true peak below it
    // is the interpolator's rounding, and the samples' peak the truer one.
    if (largest > 0.0f)
        stepPeakDbtp = std::max (stepPeakDbtp, 20.0f * std::log10 (largest));

    framesInStep += frames;
    framesSinceReset += frames;
    // True once the step is full and ready to be closed.
    return framesInStep >= stepFrames;
}

void ProgrammeStatistics::endStep (float momentaryLufs, float shortTermLufs) noexcept
{
    // Ending a step that is not yet full does nothing, so an early call is harmless.
    if (framesInStep < stepFrames)
        return;

    closeStep (momentaryLufs, shortTermLufs);
}

void ProgrammeStatistics::endStepFromItsLoudness (float stepLufs) noexcept
{
    if (framesInStep < stepFrames)
        return;

    // BS.1770: loudness = -0.691 + 10 log10 (mean K-weighted energy).
    energyRing[(size_t) energyIndex] = std::isfinite (stepLufs) && stepLufs > missing ? std::pow (10.0, ((double) stepLufs + 0.691) / 10.0) : 0.0;
    energyIndex = (energyIndex + 1) % psrSteps;

    // Averages the energy of the newest steps and turns it back into loudness; four steps make the
    // 400 ms momentary value, and the whole ring stands for short-term; an all-zero sum reads as
    // missing.
    auto loudnessOfLast = [this] (int steps)
    {
        double sum = 0.0;

        for (int i = 1; i <= steps; ++i)
            sum += energyRing[(size_t) ((energyIndex - i + psrSteps) % psrSteps)];

        return sum > 0.0 ? (float) (-0.691 + 10.0 * std::log10 (sum / steps)) : missing;
    };

    closeStep (loudnessOfLast (4), loudnessOfLast (psrSteps));
}

void ProgrammeStatistics::addSettledSilence (std::int64_t frames) noexcept
{
    // Silence raises the value count and leaves totalSquares as it is, so the programme RMS falls
    // as it would for zeros.
    totalValues += std::max<std::int64_t> (0, frames) * channels;

    while (frames > 0)
    {
        // Silence is split at step boundaries, and each full step closes with missing loudness, so
        // peak and floor rings still advance.
        const auto take = std::min<std::int64_t> (frames, framesToStepEnd());
        stepValues += take * channels;
        framesInStep += (int) take;
        framesSinceReset += take;
        frames -= take;

        if (framesInStep >= stepFrames)
            closeStep (missing, missing);
    }
}

void ProgrammeStatistics::closeStep (float momentaryLufs, float shortTermLufs) noexcept
{
    // A loudness counts only at or above the absolute gate and once enough frames since reset fill
    // its window.
    if (isReading (momentaryLufs, Ebur128Meter::momentaryWindowSeconds))
        maxMomentary = std::max (maxMomentary, momentaryLufs);

    const bool shortTermReads = isReading (shortTermLufs, Ebur128Meter::shortTermWindowSeconds);

    if (shortTermReads)
        maxShortTerm = std::max (maxShortTerm, shortTermLufs);

    peakRing[(size_t) peakIndex] = stepPeakDbtp;
    peakIndex = (peakIndex + 1) % psrSteps;
    // The loudest of the last psrSteps step peaks; a -1 dBTP peak over a -9 LUFS short-term gives
    // a ratio of 8.
    const float recentPeak = *std::max_element (peakRing.begin(), peakRing.end());
    psr = shortTermReads && recentPeak > missing ? recentPeak - shortTermLufs : missing;

    // The step's mean square; the floor is measured only when all of the last floorSteps steps
    // held sound.
    floorRing[(size_t) floorIndex] = { stepValues > 0 ? stepSquares / (double) stepValues : 0.0, stepHasSound };
    floorIndex = (floorIndex + 1) % floorSteps;
    floorFilled = std::min (floorFilled + 1, floorSteps);

    if (floorFilled == floorSteps && std::all_of (floorRing.begin(), floorRing.end(), [] (const FloorStep& s) { return s.sound; }))
    {
        double sum = 0.0;

        for (const auto& s : floorRing)
            sum += s.meanSquare;

        // A floor below -120 dBFS is still a floor, not a missing value.
        const auto db = std::max (missing + 0.1f, (float) (10.0 * std::log10 (sum / floorSteps)));
        // The first measured floor replaces the marker; afterwards only a lower one replaces it.
        noiseFloor = noiseFloor <= missing ? db : std::min (noiseFloor, db);
    }

    lastStep = { isReading (momentaryLufs, Ebur128Meter::momentaryWindowSeconds) ? momentaryLufs : missing, shortTermReads ? shortTermLufs : missing,
                 stepPeakDbtp, stepLargest > 0.0f ? std::max (missing, 20.0f * std::log10 (stepLargest)) : missing, stepHasSound };
    ++stepsClosed;

    // Only the step accumulators clear; framesSinceReset and the programme totals carry on.
    framesInStep = 0;
    stepPeakDbtp = missing;
    stepLargest = 0.0f;
    stepSquares = 0.0;
    stepValues = 0;
    stepHasSound = false;
}

bool ProgrammeStatistics::isReading (float lufs, double windowSeconds) const noexcept
{
    // The half-frame tolerance absorbs rounding of window times rate, e.g. 0.4 s at 44100 Hz is
    // 17640 frames.
    return std::isfinite (lufs) && lufs >= Ebur128Meter::absoluteGateLufs
           && (double) framesSinceReset >= windowSeconds * sampleRate - 0.5;
}

float ProgrammeStatistics::getRmsDbfs() const noexcept
{
    if (totalValues <= 0 || totalSquares <= 0.0)
        return missing;

    return std::max (missing, (float) (10.0 * std::log10 (totalSquares / (double) totalValues)));
}

float ProgrammeStatistics::getSamplePeakDbfs() const noexcept
{
    // A tiny real peak is held just above the marker so it never reads as missing.
    return largestSample > 0.0f ? std::max (missing + 0.1f, 20.0f * std::log10 (largestSample)) : missing;
}

float ProgrammeStatistics::plrDb (float truePeakProgrammeDbtp, float integratedLufs) noexcept
{
    constexpr float noReadingAtOrBelow = missing + 0.1f;

    if (! std::isfinite (truePeakProgrammeDbtp) || ! std::isfinite (integratedLufs) || truePeakProgrammeDbtp <= noReadingAtOrBelow
        || integratedLufs <= noReadingAtOrBelow)
        return missing;

    // A -0.5 dBTP peak over -10 LUFS integrated gives 9.5 dB.
    return truePeakProgrammeDbtp - integratedLufs;
}

} // namespace orvale
