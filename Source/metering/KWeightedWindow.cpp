#include "KWeightedWindow.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvale
{

void KWeightedWindow::prepare (double sampleRate, int numChannels)
{
    const double rate = std::max (1.0, sampleRate);
    channels = std::max (1, numChannels);
    measured = std::min (channels, 2);

    // BS.1770 K-weighting: a high-shelf "pre-filter" and the RLB high-pass,
    // designed from their analogue prototypes for this rate.
    {
        const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
        const double k = std::tan (juce::MathConstants<double>::pi * f0 / rate);
        const double vh = std::pow (10.0, gainDb / 20.0);
        const double vb = std::pow (vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        shelf = { (vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                  2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
    }
    {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double k = std::tan (juce::MathConstants<double>::pi * f0 / rate);
        const double a0 = 1.0 + k / q + k * k;
        highPass = { 1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
    }

    const auto framesPer100ms = (size_t) ((static_cast<unsigned long> (rate) + 5) / 10);
    momentaryFrames = std::max<size_t> (1, framesPer100ms * 4);
    shortTermFrames = std::max<size_t> (momentaryFrames, framesPer100ms * 30);
    energies.assign (shortTermFrames, 0.0);
    shelfState.assign ((size_t) channels, {});
    highPassState.assign ((size_t) channels, {});
    reset();
}

void KWeightedWindow::reset()
{
    std::fill (energies.begin(), energies.end(), 0.0);
    std::fill (shelfState.begin(), shelfState.end(), State {});
    std::fill (highPassState.begin(), highPassState.end(), State {});
    position = 0;
    momentarySum = shortTermSum = 0.0;
}

void KWeightedWindow::process (const float* interleaved, unsigned long frameCount) noexcept
{
    if (interleaved == nullptr || energies.empty())
        return;

    const size_t size = energies.size();
    const auto stride = (size_t) channels;
    const bool stereo = measured > 1;
    // The momentary window's oldest frame moves with the position; kept as
    // an index of its own, since a division per frame cost more than both
    // filters.
    size_t momentaryOldest = (position + size - momentaryFrames) % size;

    // Left and right run as two lanes of one loop (independent recursions
    // the processor overlaps, and vector registers can hold), a chunk at a
    // time; the window's sums then take the chunk's energies.
    constexpr size_t chunk = 256;
    double e[chunk];
    double s1[2] = { shelfState[0].z1, stereo ? shelfState[1].z1 : 0.0 };
    double s2[2] = { shelfState[0].z2, stereo ? shelfState[1].z2 : 0.0 };
    double h1[2] = { highPassState[0].z1, stereo ? highPassState[1].z1 : 0.0 };
    double h2[2] = { highPassState[0].z2, stereo ? highPassState[1].z2 : 0.0 };
    const auto sh = shelf;
    const auto hp = highPass;

    for (size_t done = 0; done < (size_t) frameCount; done += chunk)
    {
        const size_t count = std::min (chunk, (size_t) frameCount - done);
        const float* frames = interleaved + done * stride;

        for (size_t i = 0; i < count; ++i)
        {
            double x[2] = { (double) frames[i * stride], stereo ? (double) frames[i * stride + 1] : 0.0 };
            double y[2], z[2];

            for (int c = 0; c < 2; ++c)
            {
                // Transposed direct form II, shelf then high-pass.
                y[c] = sh.b0 * x[c] + s1[c];
                s1[c] = sh.b1 * x[c] - sh.a1 * y[c] + s2[c];
                s2[c] = sh.b2 * x[c] - sh.a2 * y[c];
                z[c] = hp.b0 * y[c] + h1[c];
                h1[c] = hp.b1 * y[c] - hp.a1 * z[c] + h2[c];
                h2[c] = hp.b2 * y[c] - hp.a2 * z[c];
            }

            e[i] = z[0] * z[0] + z[1] * z[1];
        }

        for (size_t i = 0; i < count; ++i)
        {
            momentarySum += e[i] - energies[momentaryOldest];
            shortTermSum += e[i] - energies[position];
            energies[position] = e[i];

            if (++momentaryOldest == size)
                momentaryOldest = 0;

            if (++position == size)
            {
                position = 0;
                recomputeSums();
            }
        }
    }

    // A channel that went silent decays towards zero through the denormal
    // range; keep its filter states out of it.
    const auto settle = [] (double v) { return std::abs (v) < 1.0e-30 ? 0.0 : v; };

    for (int c = 0; c < (stereo ? 2 : 1); ++c)
    {
        shelfState[(size_t) c] = { settle (s1[c]), settle (s2[c]) };
        highPassState[(size_t) c] = { settle (h1[c]), settle (h2[c]) };
    }
}

void KWeightedWindow::recomputeSums() noexcept
{
    // Running sums pick up rounding errors; summing afresh once per window
    // length keeps them exact at a negligible cost.
    const size_t size = energies.size();
    shortTermSum = 0.0;

    for (double e : energies)
        shortTermSum += e;

    momentarySum = 0.0;

    for (size_t k = 0; k < momentaryFrames; ++k)
        momentarySum += energies[(position + size - 1 - k) % size];
}

double KWeightedWindow::toLufs (double meanSquare) noexcept
{
    // Below about -150 LUFS only rounding residue of the running sums is
    // left: that is digital silence.
    if (meanSquare < 1.0e-15)
        return -std::numeric_limits<double>::infinity();

    return 10.0 * std::log10 (meanSquare) - 0.691;
}

double KWeightedWindow::getMomentaryLufs() const noexcept
{
    return toLufs (std::max (0.0, momentarySum) / (double) momentaryFrames);
}

double KWeightedWindow::getShortTermLufs() const noexcept
{
    return toLufs (std::max (0.0, shortTermSum) / (double) shortTermFrames);
}

} // namespace orvale
