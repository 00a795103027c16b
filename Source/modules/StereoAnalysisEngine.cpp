/*
 * Turns the newest window of stereo tap samples into level, phase and width figures, one pass per
 * analyse call. windowFor sizes the window from the sample rate and tap decimation, analyse sums
 * over it, and the results land in public fields that callers read after each call. The smoothed
 * correlation and width and the held peaks carry over between calls, so they depend on how often
 * analyse runs.
 */
#include "StereoAnalysisEngine.h"

#include <algorithm>
#include <cmath>

namespace orvale
{

float StereoAnalysisEngine::alphaFor (SmoothingMode mode) noexcept
{
    switch (mode)
    {
        case SmoothingMode::Fast: return 0.45f;
        case SmoothingMode::Slow: return 0.12f;
        case SmoothingMode::Med:
        default:                  return 0.24f;
    }
}

const char* StereoAnalysisEngine::labelFor (SmoothingMode mode) noexcept
{
    switch (mode)
    {
        case SmoothingMode::Fast: return "Fast";
        case SmoothingMode::Slow: return "Slow";
        case SmoothingMode::Med:
        default:                  return "Med";
    }
}

void StereoAnalysisEngine::setSmoothingMode (SmoothingMode mode) noexcept
{
    smoothingMode = mode;
    alpha = alphaFor (mode);
}

void StereoAnalysisEngine::setSampleRate (double rate) noexcept
{
    sampleRate = std::max (8000.0, rate);
}

void StereoAnalysisEngine::resetHeldPeaks() noexcept
{
    heldPeaks = {};
}

int StereoAnalysisEngine::windowFor (int count) const noexcept
{
    const int n = std::min (count, maxSamples);
    // This covers 0.3 s of tap samples. At 48 kHz with a decimation of 2 that is 48000 / 2 × 0.3 =
    // 7200 samples, cut to the count passed (and maxSamples) but never below minWindow.
    const auto wanted = (int) (sampleRate / std::max (1, tapDecimation) * 0.3);
    return wanted < minWindow ? minWindow : std::min (wanted, n);
}

void StereoAnalysisEngine::analyse (const StereoTapBuffer::Sample* samples, int count) noexcept
{
    if (samples == nullptr || count < 1)
        return;

    const int n = std::min (count, maxSamples);
    const int w = windowFor (count);
    const int start = std::max (n - w, 0);

    double sumL = 0, sumR = 0, sumLL = 0, sumRR = 0, sumLR = 0, sumMM = 0, sumSS = 0;
    Lanes maxima;

    for (int i = start; i < n; ++i)
    {
        const float l = std::clamp (samples[i].left, -inputLimit, inputLimit);
        const float r = std::clamp (samples[i].right, -inputLimit, inputLimit);
        const float m = (l + r) * 0.5f;
        const float s = (l - r) * 0.5f;
        sumL += l;
        sumR += r;
        sumLL += (double) l * l;
        sumRR += (double) r * r;
        sumLR += (double) l * r;
        sumMM += (double) m * m;
        sumSS += (double) s * s;
        maxima.left = std::max (maxima.left, std::abs (l));
        maxima.right = std::max (maxima.right, std::abs (r));
        maxima.mid = std::max (maxima.mid, std::abs (m));
        maxima.side = std::max (maxima.side, std::abs (s));
    }

    // Missing samples (a window wider than what was passed) count as silence.
    const double windowLength = (double) w;
    rms = { (float) std::sqrt (sumLL / windowLength), (float) std::sqrt (sumRR / windowLength),
            (float) std::sqrt (sumMM / windowLength), (float) std::sqrt (sumSS / windowLength) };
    peaks = maxima;
    // A held peak shrinks by heldPeakDecay each call unless a new peak beats it, so about 173
    // calls halve it.
    heldPeaks = { std::max (peaks.left, heldPeaks.left * heldPeakDecay), std::max (peaks.right, heldPeaks.right * heldPeakDecay),
                  std::max (peaks.mid, heldPeaks.mid * heldPeakDecay), std::max (peaks.side, heldPeaks.side * heldPeakDecay) };

    const double meanL = sumL / windowLength, meanR = sumR / windowLength;
    const double varL = std::max (sumLL / windowLength - meanL * meanL, 0.0);
    const double varR = std::max (sumRR / windowLength - meanR * meanR, 0.0);
    const double d = std::sqrt (varL * varR) + 1.0e-9;
    // The 1e-9 added to d keeps d at or above 1e-9 even when a channel is constant or silent, so
    // such windows read a correlation of 0.
    correlation = d > 1.0e-9 ? (float) std::clamp ((sumLR / windowLength - meanL * meanR) / d, -1.0, 1.0) : 0.0f;
    // Each call moves the smoothed value by alpha of the gap: with 0.24, a jump from 0 to 1 reads
    // 0.24, then about 0.42.
    smoothedCorrelation += (correlation - smoothedCorrelation) * alpha;

    sideToMidRatio = rms.side / (rms.mid + 1.0e-9f);
    // Left alone gives mid = side, so 100 %. Mono gives 0 %. Anti-phase drives mid to nothing and
    // the ratio to the 200 % clamp.
    width = std::clamp (100.0f * sideToMidRatio, 0.0f, 200.0f);
    sideShare = std::clamp (100.0f * rms.side / (rms.mid + rms.side + 1.0e-9f), 0.0f, 100.0f);
    smoothedWidth += (width - smoothedWidth) * alpha;

    balanceDb = 20.0f * std::log10 ((rms.left + 1.0e-9f) / (rms.right + 1.0e-9f));
    const float stereoRms = std::sqrt ((rms.left * rms.left + rms.right * rms.right) / 2.0f);
    // Identical channels read 0 dB here, and one channel alone reads about -3 dB.
    monoDeltaDb = 20.0f * std::log10 ((rms.mid + 1.0e-9f) / (stereoRms + 1.0e-9f));

    // After the increment, historyIndex points at the oldest entry, so reading onward from it runs
    // oldest to newest.
    correlationHistory[(size_t) historyIndex] = smoothedCorrelation;
    widthHistory[(size_t) historyIndex] = smoothedWidth;
    historyIndex = (historyIndex + 1) % historySize;
}

} // namespace orvale
