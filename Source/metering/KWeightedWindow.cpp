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

double KWeightedWindow::run (const Biquad& f, State& s, double x) noexcept
{
    // Transposed direct form II.
    const double y = f.b0 * x + s.z1;
    s.z1 = f.b1 * x - f.a1 * y + s.z2;
    s.z2 = f.b2 * x - f.a2 * y;
    return y;
}

void KWeightedWindow::process (const float* interleaved, unsigned long frameCount) noexcept
{
    if (interleaved == nullptr || energies.empty())
        return;

    const size_t size = energies.size();

    for (unsigned long i = 0; i < frameCount; ++i)
    {
        double e = 0.0;

        for (int c = 0; c < measured; ++c)
        {
            const auto x = (double) interleaved[i * (unsigned long) channels + (unsigned long) c];
            const double y = run (highPass, highPassState[(size_t) c], run (shelf, shelfState[(size_t) c], x));
            e += y * y;
        }

        const size_t momentaryOldest = (position + size - momentaryFrames) % size;
        momentarySum += e - energies[momentaryOldest];
        shortTermSum += e - energies[position];
        energies[position] = e;

        if (++position == size)
        {
            position = 0;
            recomputeSums();
        }
    }

    // The filter states of a channel that went silent decay towards zero
    // through the denormal range; keep them out of it.
    for (auto* states : { &shelfState, &highPassState })
        for (auto& s : *states)
            for (double* z : { &s.z1, &s.z2 })
                if (std::abs (*z) < 1.0e-30)
                    *z = 0.0;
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
