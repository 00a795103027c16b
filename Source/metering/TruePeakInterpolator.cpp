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

/** Each output weighs the twelve newest samples x[i .. i + 11]. Consecutive
    outputs go side by side in one vector per phase: the four phase sums are
    independent chains, where one output at a time waited on each
    multiply-add in turn (three times slower). Every sum still adds its taps
    in the same order as the scalar form. Returns how many outputs it
    covered (whole vectors only) and raises peak to their largest magnitude. */
template <typename Lanes>
[[gnu::always_inline]] inline size_t interpolatedPeaks (const float* x, size_t n, const TapMajor& h, float& peak)
{
    constexpr size_t width = sizeof (Lanes) / sizeof (float);
    Lanes peaks {};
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
        peaks = peaks > both ? peaks : both;
    }

    for (size_t k = 0; k < width; ++k)
        peak = std::max (peak, peaks[k]);

    return i;
}

using FourLanes = float __attribute__ ((vector_size (4 * sizeof (float))));

size_t portablePeaks (const float* x, size_t n, const TapMajor& h, float& peak)
{
    return interpolatedPeaks<FourLanes> (x, n, h, peak);
}

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
// Eight outputs per vector where the processor has AVX2 (chosen at run time,
// so the plug-in still runs on older machines). AVX2 alone brings no fused
// multiply-add, so the sums round exactly as in the portable form.
using EightLanes = float __attribute__ ((vector_size (8 * sizeof (float))));

__attribute__ ((target ("avx2"))) size_t avx2Peaks (const float* x, size_t n, const TapMajor& h, float& peak)
{
    return interpolatedPeaks<EightLanes> (x, n, h, peak);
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

size_t vectorPeak (const float* x, size_t n, const TapMajor& h, float& peak)
{
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
    if (haveAvx2 && ! portableOnly.load (std::memory_order_relaxed))
        return avx2Peaks (x, n, h, peak);
#endif
    return portablePeaks (x, n, h, peak);
}
} // namespace

void TruePeakInterpolator::setKernel (Kernel kernel) noexcept
{
    portableOnly.store (kernel == Kernel::portable, std::memory_order_relaxed);
}

const std::array<std::array<float, TruePeakInterpolator::taps>, TruePeakInterpolator::phases>&
    TruePeakInterpolator::getCoefficients() noexcept
{
    static const std::array<std::array<float, taps>, phases> coefficients = []
    {
        const std::array<float, taps> phase0 { 0.0017089843750f, 0.0109863281250f, -0.0196533203125f, 0.0332031250000f,
                                               -0.0594482421875f, 0.1373291015625f, 0.9721679687500f, -0.1022949218750f,
                                               0.0476074218750f, -0.0266113281250f, 0.0148925781250f, -0.0083007812500f };
        const std::array<float, taps> phase1 { -0.0291748046875f, 0.0292968750000f, -0.0517578125000f, 0.0891113281250f,
                                               -0.1665039062500f, 0.4650878906250f, 0.7797851562500f, -0.2003173828125f,
                                               0.1015625000000f, -0.0582275390625f, 0.0330810546875f, -0.0189208984375f };
        auto phase2 = phase1;
        auto phase3 = phase0;
        std::reverse (phase2.begin(), phase2.end());
        std::reverse (phase3.begin(), phase3.end());
        return std::array<std::array<float, taps>, phases> { phase0, phase1, phase2, phase3 };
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
    size_t i = vectorPeak (x, n, h, peak);

    for (; i < n; ++i)
    {
        float a[phases] = { 0.0f, 0.0f, 0.0f, 0.0f };

        for (size_t m = 0; m < (size_t) taps; ++m)
            for (size_t k = 0; k < (size_t) phases; ++k)
                a[k] += h[m][k] * x[i + m];

        for (int k = 0; k < phases; ++k)
            peak = std::max (peak, std::abs (a[k]));
    }

    std::copy (x + n, x + n + (taps - 1), past.begin());
    return std::isfinite (peak) ? peak : 0.0f;
}

float TruePeakInterpolator::getBlockPeak (int channel) const noexcept
{
    if (channel < 0 || channel >= (int) blockPeaks.size())
        return 0.0f;

    return blockPeaks[(size_t) channel];
}

} // namespace orvale
