#include "TruePeakInterpolator.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace orvale
{

namespace
{
using TapMajor = std::array<std::array<float, TruePeakInterpolator::phases>, TruePeakInterpolator::taps>;

/** Each output weighs the newest samples x[i .. i + taps - 1]. Consecutive
    outputs go side by side in one vector per phase: the four phase sums are
    independent chains, where one output at a time waited on each
    multiply-add in turn (three times slower). Every sum still adds its taps
    in the same order as the scalar form. Returns how many outputs it
    covered (whole vectors only), raises peak to their largest magnitude and
    sets where it lies (the first position that holds it), when it was raised. */
template <typename Lanes, typename Indices>
[[gnu::always_inline]] inline size_t interpolatedPeaks (const float* x, size_t n, const TapMajor& h, float& peak, size_t& where)
{
    constexpr size_t width = sizeof (Lanes) / sizeof (float);
    Lanes peaks {};
    Indices at {}, position {};

    for (size_t k = 0; k < width; ++k)
        position[k] = (int) k;

    size_t i = 0;

    for (; i + width <= n; i += width)
    {
        Lanes a0 {}, a1 {}, a2 {}, a3 {};

        for (size_t m = 0; m < (size_t) TruePeakInterpolator::taps; ++m)
        {
            Lanes w;
            std::memcpy (&w, x + i + m, sizeof w);
            a0 += h[m][0] * w;
            a1 += h[m][1] * w;
            a2 += h[m][2] * w;
            a3 += h[m][3] * w;
        }

        a0 = a0 < 0.0f ? -a0 : a0;
        a1 = a1 < 0.0f ? -a1 : a1;
        a2 = a2 < 0.0f ? -a2 : a2;
        a3 = a3 < 0.0f ? -a3 : a3;
        const Lanes low = a0 > a1 ? a0 : a1;
        const Lanes high = a2 > a3 ? a2 : a3;
        const Lanes both = low > high ? low : high;
        const auto raised = both > peaks;
        peaks = raised ? both : peaks;
        at = raised ? position : at;
        position += (int) width;
    }

    // Lanes hold interleaved positions: the earliest of equal peaks wins.
    for (size_t k = 0; k < width; ++k)
        if (peaks[k] > peak || (peaks[k] == peak && peaks[k] > 0.0f && (size_t) at[k] < where))
        {
            peak = peaks[k];
            where = (size_t) at[k];
        }

    return i;
}

using FourLanes = float __attribute__ ((vector_size (4 * sizeof (float))));
using FourIndices = int __attribute__ ((vector_size (4 * sizeof (int))));

size_t portablePeaks (const float* x, size_t n, const TapMajor& h, float& peak, size_t& where)
{
    return interpolatedPeaks<FourLanes, FourIndices> (x, n, h, peak, where);
}

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
// Eight outputs per vector where the processor has AVX2 (chosen at run time,
// so the plug-in still runs on older machines). AVX2 alone brings no fused
// multiply-add, so the sums round exactly as in the portable form.
using EightLanes = float __attribute__ ((vector_size (8 * sizeof (float))));
using EightIndices = int __attribute__ ((vector_size (8 * sizeof (int))));

__attribute__ ((target ("avx2"))) size_t avx2Peaks (const float* x, size_t n, const TapMajor& h, float& peak, size_t& where)
{
    return interpolatedPeaks<EightLanes, EightIndices> (x, n, h, peak, where);
}

bool detectAvx2() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2");
}

// Decided once at load time, never on the audio thread.
const bool haveAvx2 = detectAvx2();
#endif

std::atomic<bool> portableOnly { false };

size_t vectorPeak (const float* x, size_t n, const TapMajor& h, float& peak, size_t& where)
{
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
    if (haveAvx2 && ! portableOnly.load (std::memory_order_relaxed))
        return avx2Peaks (x, n, h, peak, where);
#endif
    return portablePeaks (x, n, h, peak, where);
}

double besselI0 (double x) noexcept
{
    double sum = 1.0, term = 1.0;

    for (int k = 1; k < 60; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }

    return sum;
}
} // namespace

void TruePeakInterpolator::setKernel (Kernel kernel) noexcept
{
    portableOnly.store (kernel == Kernel::portable, std::memory_order_relaxed);
}

const std::array<std::array<float, TruePeakInterpolator::taps>, TruePeakInterpolator::phases>&
    TruePeakInterpolator::getCoefficients() noexcept
{
    // h[n] for n = 0 ... 63 is the sinc cut at the input's Nyquist frequency
    // (a quarter of the oversampled rate) under a Kaiser window, centred on
    // tap 32; phase k holds h[4m + k]. The sinc's zeros fall on every fourth
    // tap, so phase 0 is the input sample itself, delayed.
    static const std::array<std::array<float, taps>, phases> coefficients = []
    {
        constexpr int length = taps * phases;
        std::array<std::array<float, taps>, phases> c {};

        for (int n = 0; n < length; ++n)
        {
            const double t = n - length / 2;
            const double x = t / phases;
            const double sinc = t == 0.0 ? 1.0 : std::sin (3.14159265358979323846 * x) / (3.14159265358979323846 * x);
            const double r = 2.0 * n / length - 1.0;
            const double window = besselI0 (kaiserBeta * std::sqrt (std::max (0.0, 1.0 - r * r))) / besselI0 (kaiserBeta);
            c[(size_t) (n % phases)][(size_t) (n / phases)] = (float) (sinc * window);
        }

        return c;
    }();

    return coefficients;
}

const std::array<std::array<float, TruePeakInterpolator::phases>, TruePeakInterpolator::taps>&
    TruePeakInterpolator::getTapMajorCoefficients() noexcept
{
    // Oldest sample first, matching the sample line: tap m of the line meets
    // coefficient taps - 1 - m of each phase.
    static const auto tapMajor = []
    {
        std::array<std::array<float, phases>, taps> t {};
        const auto& c = getCoefficients();

        for (size_t m = 0; m < (size_t) taps; ++m)
            for (size_t k = 0; k < (size_t) phases; ++k)
                t[m][k] = c[k][(size_t) taps - 1 - m];

        return t;
    }();

    return tapMajor;
}

void TruePeakInterpolator::prepare (int channels, int maxBlockSize)
{
    numChannels = std::max (1, channels);
    history.assign ((size_t) numChannels, {});
    blockPeaks.assign ((size_t) numChannels, 0.0f);
    const auto frames = (size_t) std::max (1, maxBlockSize);
    line.assign (frames + taps - 1, 0.0f);
}

void TruePeakInterpolator::reset() noexcept
{
    for (auto& h : history)
        h.fill (0.0f);

    std::fill (blockPeaks.begin(), blockPeaks.end(), 0.0f);
}

void TruePeakInterpolator::process (const float* interleaved, unsigned long frameCount)
{
    if (interleaved == nullptr || frameCount == 0 || numChannels == 0)
        return;

    if (line.size() < frameCount + taps - 1)
        line.resize (frameCount + taps - 1);

    for (int c = 0; c < numChannels; ++c)
        blockPeaks[(size_t) c] = measureChannel (c, interleaved, frameCount);
}

float TruePeakInterpolator::measureChannel (int channel, const float* interleaved, unsigned long frameCount)
{
    const auto n = (size_t) frameCount;
    const auto stride = (size_t) numChannels;
    auto& past = history[(size_t) channel];
    float* const x = line.data();

    std::copy (past.begin(), past.end(), x);

    float peak = 0.0f;

    for (size_t i = 0; i < n; ++i)
    {
        const float s = interleaved[i * stride + (size_t) channel];
        x[taps - 1 + i] = s;
        peak = std::max (peak, std::abs (s));
    }

    const auto& h = getTapMajorCoefficients();
    float interpolated = 0.0f;
    size_t where = n;
    size_t i = vectorPeak (x, n, h, interpolated, where);

    for (; i < n; ++i)
    {
        float a[phases];
        interpolateAt (x, i, a);

        for (int k = 0; k < phases; ++k)
        {
            const float v = std::abs (a[k]);

            if (v > interpolated)
            {
                interpolated = v;
                where = i;
            }
        }
    }

    // The parabola through the largest interpolated value and its two
    // neighbours (within this block) finds the peak between the points.
    if (where < n)
    {
        // Positions where - 1, where and where + 1, their phases in time order.
        float sequence[3 * phases] {};
        const bool before = where > 0, after = where + 1 < n;

        for (int p = 0; p < 3; ++p)
        {
            if ((p == 0 && ! before) || (p == 2 && ! after))
                continue;

            float row[phases];
            interpolateAt (x, where + (size_t) p - 1, row);
            std::copy (row, row + phases, sequence + p * phases);
        }

        int k = phases;

        for (int j = phases + 1; j < 2 * phases; ++j)
            if (std::abs (sequence[j]) > std::abs (sequence[k]))
                k = j;

        const bool hasLeft = k > phases || before, hasRight = k < 2 * phases - 1 || after;

        if (hasLeft && hasRight)
            interpolated = std::max (interpolated, refinedPeak (std::abs (sequence[k - 1]), std::abs (sequence[k]), std::abs (sequence[k + 1])));
    }

    peak = std::max (peak, interpolated);
    std::copy (x + n, x + n + (taps - 1), past.begin());
    return std::isfinite (peak) ? peak : 0.0f;
}

void TruePeakInterpolator::interpolateAt (const float* x, size_t i, float (&a)[phases]) noexcept
{
    const auto& h = getTapMajorCoefficients();
    std::fill (a, a + phases, 0.0f);

    for (size_t m = 0; m < (size_t) taps; ++m)
        for (size_t k = 0; k < (size_t) phases; ++k)
            a[k] += h[m][k] * x[i + m];
}

float TruePeakInterpolator::refinedPeak (float y0, float y1, float y2) noexcept
{
    const float bend = y0 - 2.0f * y1 + y2;

    if (! (bend < 0.0f))
        return y1;

    const float slope = y0 - y2;
    return y1 - slope * slope / (8.0f * bend);
}

void TruePeakInterpolator::clearBlockPeaks() noexcept
{
    std::fill (blockPeaks.begin(), blockPeaks.end(), 0.0f);
}

float TruePeakInterpolator::getBlockPeak (int channel) const noexcept
{
    if (channel < 0 || channel >= (int) blockPeaks.size())
        return 0.0f;

    return blockPeaks[(size_t) channel];
}

} // namespace orvale
