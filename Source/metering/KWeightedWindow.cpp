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
    state.assign ((size_t) channels, {});
    reset();
}

void KWeightedWindow::reset()
{
    std::fill (energies.begin(), energies.end(), 0.0);
    std::fill (state.begin(), state.end(), State {});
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
    // time; the window's sums then take the chunk's energies. Direct form I:
    // what a sample's output waits for from the one before is a product and
    // a subtraction, half the chain of the transposed form, which bounded
    // the loop.
    constexpr size_t chunk = 256;
    double e[chunk];

    // The two lanes as one vector of two doubles (GCC's and Clang's vector
    // extension; one SSE2 register on any x86-64): half the instructions of
    // the lanes written out, and few enough registers that the states stay
    // in them.
    using Lanes = double __attribute__ ((vector_size (16)));
    const auto lanes = [&] (double State::*member) { return Lanes { state[0].*member, stereo ? state[1].*member : 0.0 }; };
    Lanes x1 = lanes (&State::x1), x2 = lanes (&State::x2), y1 = lanes (&State::y1),
          y2 = lanes (&State::y2), z1 = lanes (&State::z1), z2 = lanes (&State::z2);
    const auto splat = [] (double v) { return Lanes { v, v }; };
    const Lanes sb0 = splat (shelf.b0), sb1 = splat (shelf.b1), sb2 = splat (shelf.b2), sa1 = splat (shelf.a1), sa2 = splat (shelf.a2);
    const Lanes hb0 = splat (highPass.b0), hb1 = splat (highPass.b1), hb2 = splat (highPass.b2), ha1 = splat (highPass.a1), ha2 = splat (highPass.a2);

    for (size_t done = 0; done < (size_t) frameCount; done += chunk)
    {
        const size_t count = std::min (chunk, (size_t) frameCount - done);
        const float* frames = interleaved + done * stride;

        for (size_t i = 0; i < count; ++i)
        {
            const Lanes x { (double) frames[i * stride], stereo ? (double) frames[i * stride + 1] : 0.0 };
            const Lanes y = (sb0 * x + sb1 * x1 + sb2 * x2 - sa2 * y2) - sa1 * y1;
            const Lanes z = ((hb1 * y1 + hb2 * y2 - ha2 * z2) + hb0 * y) - ha1 * z1;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            z2 = z1;
            z1 = z;
            const Lanes squares = z * z;
            e[i] = squares[0] + squares[1];
        }

        // The sums and the position in locals: as members, every store into
        // the window might have changed them, so each frame went through
        // memory for them.
        double* const window = energies.data();
        double momentary = momentarySum, shortTerm = shortTermSum;
        size_t at = position;

        for (size_t i = 0; i < count; ++i)
        {
            momentary += e[i] - window[momentaryOldest];
            shortTerm += e[i] - window[at];
            window[at] = e[i];

            if (++momentaryOldest == size)
                momentaryOldest = 0;

            if (++at == size)
            {
                position = 0;
                recomputeSums();
                at = 0;
                momentary = momentarySum;
                shortTerm = shortTermSum;
            }
        }

        momentarySum = momentary;
        shortTermSum = shortTerm;
        position = at;
    }

    // A channel that went silent decays towards zero through the denormal
    // range; keep its filter states out of it.
    const auto settle = [] (double v) { return std::abs (v) < 1.0e-30 ? 0.0 : v; };

    for (int c = 0; c < (stereo ? 2 : 1); ++c)
        state[(size_t) c] = { settle (x1[c]), settle (x2[c]), settle (y1[c]), settle (y2[c]), settle (z1[c]), settle (z2[c]) };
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
