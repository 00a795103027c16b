/*
 * Computes linear spectra from a lock-free FIFO of stereo samples. The pushing thread copies
 * samples into storage through the AbstractFifo; for an all-zero block that storedZeros says needs
 * no write, the FIFO advances without copying. Each getDualMagnitudes call on the requesting
 * thread takes exactly one 2048-sample frame into blocks, converts it in place to the chosen view,
 * windows it and transforms it. In detailed mode each raw frame is first low-passed and decimated
 * into a ring of the last 1024 decimated samples, whose zero-padded transform replaces the frame's
 * first 16 bins with 16 × decimation finer ones. updateBinFrequencies keeps the filter, decimation
 * and frequencies in step with sampleRate.
 */
#include "SimpleSpectrumAnalyser.h"

#include <algorithm>

#include <cmath>

namespace
{
// A Butterworth low-pass section (bilinear transform), normalised: b0 b1 b2 a1 a2.
std::array<float, 5> lowPassSection (double rate, double cutoff, double q) noexcept
{
    // Example at 48 kHz with cutoff 960 Hz: w = 2π × 960 / 48000 ≈ 0.126 radians per sample.
    const double w = 2.0 * juce::MathConstants<double>::pi * cutoff / rate;
    // Dividing every coefficient by a0 leaves a leading denominator of 1, which the filter loop in
    // decimateFrame assumes.
    const double alpha = std::sin (w) / (2.0 * q), c = std::cos (w), a0 = 1.0 + alpha;
    // b0 and b2 are each half of b1, so the gain at 0 Hz, (b0 + b1 + b2) / (1 + a1 + a2), works
    // out to exactly 1.
    return { (float) ((1.0 - c) * 0.5 / a0), (float) ((1.0 - c) / a0), (float) ((1.0 - c) * 0.5 / a0),
             (float) (-2.0 * c / a0), (float) ((1.0 - alpha) / a0) };
}
// A windowed block transformed in place into magnitudes, scaled by the
// window's length, not the transform's: a zero-padded transform reads a sine
// at the same level as a full one.
template <size_t workSize, size_t bins>
void transformToMagnitudes (juce::dsp::FFT& fft, std::array<float, workSize>& w, std::array<float, bins>& out, int windowLength) noexcept
{
    // w must hold twice the transform's size, which the work arrays of 2 × 2048 floats provide;
    // bin k comes out as real and imaginary at 2k and 2k + 1.
    fft.performRealOnlyForwardTransform (w.data(), false);

    // Only the first numBins (1024) values are written, even into lowMagnitudes' 2048 entries;
    // callers never read past them.
    for (size_t k = 0; k < (size_t) SimpleSpectrumAnalyser::numBins; ++k)
    {
        const float re = w[2 * k], im = w[2 * k + 1];
        // Under the Hann window a sine of amplitude 1 on a bin peaks near windowLength / 4, so it
        // reads about 0.25 here whichever window length is used.
        out[k] = std::sqrt (re * re + im * im) * (1.0f / (float) windowLength);
    }
}
} // namespace

SimpleSpectrumAnalyser::SimpleSpectrumAnalyser (bool lowBandDetail)
    : discardedSecond ((size_t) numBins, 0.0f), detailed (lowBandDetail)
{
    for (auto& m : magnitudes)
        m.fill (-120.0f);

    // Gives binFrequencies its size before the first request and sets frequenciesFor, so the first
    // frame recomputes only if the rate has since changed.
    updateBinFrequencies();
}

// 44.1 kHz gives lround(7.35) = 7, 48 kHz gives 8, 96 kHz gives 16; very high rates are held at 32
// and very low ones at 1.
int SimpleSpectrumAnalyser::decimationFor (double rate) noexcept
{
    // About 6 kHz after decimation; the 16 coarse bins it replaces must fit
    // under the low band's Nyquist frequency with room for the filter.
    return juce::jlimit (1, 32, (int) std::lround (rate / 6000.0));
}

void SimpleSpectrumAnalyser::setSampleRate (double rate) noexcept
{
    // Only records the rate; the filter and frequencies follow at the next request, which compares
    // sampleRate with frequenciesFor.
    if (rate > 0.0)
        sampleRate = rate;
}

void SimpleSpectrumAnalyser::decimateFrame() noexcept
{
    for (int i = 0; i < frameSize; ++i)
    {
        // Filters the raw channels before any view is applied, so computeLowBand can build every
        // view from the ring.
        float v[2] { blocks[0][(size_t) i], blocks[1][(size_t) i] };

        for (size_t c = 0; c < 2; ++c)
        {
            auto& z = sectionState[c];

            for (size_t k = 0; k < sections.size(); ++k)
            {
                const auto& f = sections[k];
                const float in = v[c];
                // Transposed direct form II: each section keeps two state values, z[2k] and z[2k +
                // 1], and its output is the next section's input, so the three sections in series
                // make the sixth-order filter.
                const float out = f[0] * in + z[2 * k];
                z[2 * k] = f[1] * in - f[3] * out + z[2 * k + 1];
                z[2 * k + 1] = f[2] * in - f[4] * out;
                v[c] = out;
            }
        }

        // Keeps one filtered sample in every decimation: at 48 kHz every eighth, so a frame adds
        // 256 to the ring. decimationPhase carries over between frames, which keeps the spacing
        // even.
        if (++decimationPhase >= decimation)
        {
            decimationPhase = 0;
            lowRing[0][(size_t) lowWrite] = v[0];
            lowRing[1][(size_t) lowWrite] = v[1];
            // Afterwards lowWrite points at the oldest sample in the ring.
            lowWrite = (lowWrite + 1) % lowSize;
        }
    }

    // Denormals would slow the filter to a crawl in a fade to silence.
    for (auto& z : sectionState)
        for (auto& x : z)
            if (std::abs (x) < 1.0e-20f)
                x = 0.0f;
}

void SimpleSpectrumAnalyser::computeLowBand (ChannelViewMode mode, size_t transforms) noexcept
{
    for (size_t c = 0; c < transforms; ++c)
    {
        auto& w = work[c];
        std::fill (w.begin(), w.end(), 0.0f);
        bool silent = true;

        for (int i = 0; i < lowSize; ++i)
        {
            // Starting at lowWrite unrolls the ring from oldest to newest.
            const size_t at = (size_t) ((lowWrite + i) % lowSize);
            const float l = lowRing[0][at], r = lowRing[1][at];
            // The same view formulas as the frame; in the summed view only c = 0 runs.
            const float v = mode == ChannelViewMode::LeftRight ? (c == 0 ? l : r)
                          : (mode == ChannelViewMode::MidSide ? (c == 0 ? (l + r) * 0.5f : (l - r) * 0.5f) : (l + r) * 0.5f);
            w[(size_t) i] = v;
            silent = silent && v == 0.0f;
        }

        if (silent)
        {
            lowMagnitudes[c].fill (0.0f);
            continue;
        }

        // Half the transform is zeros: the values between the window's own
        // bins are interpolated, twice as many points as it resolves.
        lowWindow.multiplyWithWindowingTable (w.data(), (size_t) lowSize);
        // Scaled by the 1024 real samples, not the 2048-point transform, so levels match the
        // frame's bins.
        transformToMagnitudes (fft, w, lowMagnitudes[c], lowSize);
    }

    if (transforms == 1)
        lowMagnitudes[1] = lowMagnitudes[0];
}

void SimpleSpectrumAnalyser::updateBinFrequencies()
{
    // On the requesting thread, which alone runs the low band's filter.
    decimation = decimationFor (sampleRate);
    // Flat to the crossover (375 Hz at 48 kHz), 90 dB down where the
    // decimated band would fold back onto it.
    const double cutoff = 0.16 * sampleRate / decimation;
    // The three section Q values of a sixth-order Butterworth; at 48 kHz the cutoff is 0.16 ×
    // 48000 / 8 = 960 Hz.
    const double qs[] { 0.5176, 0.7071, 1.9319 };

    for (size_t i = 0; i < sections.size(); ++i)
        sections[i] = lowPassSection (sampleRate, cutoff, qs[i]);

    // At 48 kHz: fine = 16 × 8 = 128, skipped = 16, giving 128 + 1024 − 16 = 1136 values; plain
    // mode keeps exactly 1024.
    const int fine = detailed ? coarseBinsReplaced * decimation : 0;
    const int skipped = detailed ? coarseBinsReplaced : 0;
    binFrequencies.resize ((size_t) (fine + numBins - skipped));

    // Fine bin i lies at i × rate / (decimation × 2048), at 48 kHz about 2.93 Hz apart, so a fine
    // bin 128 would fall on coarse bin 16 at 375 Hz, where the coarse part resumes.
    for (int i = 0; i < fine; ++i)
        binFrequencies[(size_t) i] = (float) (i * sampleRate / ((double) decimation * frameSize));

    for (int k = skipped; k < numBins; ++k)
        binFrequencies[(size_t) (fine + k - skipped)] = (float) (k * sampleRate / frameSize);

    frequenciesFor = sampleRate;
}

void SimpleSpectrumAnalyser::pushSamples (const float* samples, int numSamples) noexcept
{
    // Passing the same pointer twice lets the zero check scan only once.
    pushStereoSamples (samples, samples, numSamples);
}

void SimpleSpectrumAnalyser::pushStereoSamples (const float* left, const float* right, int numSamples) noexcept
{
    if (left == nullptr || right == nullptr || numSamples <= 0)
        return;

    int done = 0;

    while (done < numSamples)
    {
        int start1, size1, start2, size2;
        // At the wrap the free space comes as two regions; each loop pass writes what is free now.
        fifo.prepareToWrite (numSamples - done, start1, size1, start2, size2);

        if (size1 <= 0 && size2 <= 0)
            return; // full: the rest is dropped

        const int count = size1 + size2;
        // right == left, as from pushSamples, needs only one scan.
        const bool zeros = orvale::ZeroTracker::allZero (left + done, count)
                           && (right == left || orvale::ZeroTracker::allZero (right + done, count));

        if (! storedZeros.needsWrite (zeros, (std::uint64_t) count))
        {
            fifo.finishedWrite (count);
            done += count;
            continue;
        }

        auto copyRegion = [&] (int start, int size, int offset)
        {
            // Skips an empty second region, the usual case when no wrap occurs.
            if (size <= 0 || start < 0 || start + size > fifoSize)
                return;

            std::copy (left + done + offset, left + done + offset + size, storage[0].data() + start);
            std::copy (right + done + offset, right + done + offset + size, storage[1].data() + start);
        };

        copyRegion (start1, size1, 0);
        // The second region's source continues after the first region's size1 samples.
        copyRegion (start2, size2, size1);
        fifo.finishedWrite (size1 + size2);
        done += size1 + size2;
    }
}

bool SimpleSpectrumAnalyser::getDualMagnitudes (std::vector<float>& first, std::vector<float>& second,
                                                double& sampleRateOut, ChannelViewMode mode)
{
    int start1, size1, start2, size2;
    // Asks for exactly one frame; with fewer than 2048 ready nothing is consumed.
    fifo.prepareToRead (frameSize, start1, size1, start2, size2);

    if (size1 + size2 < frameSize)
    {
        // Releasing 0 leaves every queued sample for a later call.
        fifo.finishedRead (0);
        return false;
    }

    for (size_t c = 0; c < 2; ++c)
    {
        std::copy (storage[c].begin() + start1, storage[c].begin() + start1 + size1, blocks[c].begin());
        std::copy (storage[c].begin() + start2, storage[c].begin() + start2 + size2, blocks[c].begin() + size1);
    }

    // The whole frame is consumed, so successive frames never overlap.
    fifo.finishedRead (frameSize);

    if (frequenciesFor != sampleRate)
        updateBinFrequencies();

    // Runs before the view conversion below, which overwrites blocks with mid/side or summed
    // values.
    if (detailed)
        decimateFrame();

    auto& l = blocks[0];
    auto& r = blocks[1];

    if (mode == ChannelViewMode::MidSide)
    {
        for (size_t i = 0; i < (size_t) frameSize; ++i)
        {
            const float mid = (l[i] + r[i]) * 0.5f;
            const float side = (l[i] - r[i]) * 0.5f;
            l[i] = mid;
            r[i] = side;
        }
    }
    else if (mode == ChannelViewMode::Stereo)
    {
        // Both channels get the sum, so the silence test and the copy below see the same data.
        for (size_t i = 0; i < (size_t) frameSize; ++i)
            l[i] = r[i] = (l[i] + r[i]) * 0.5f;
    }

    // The summed view's two channels are the same signal: one transform.
    const size_t transforms = mode == ChannelViewMode::Stereo ? 1 : 2;

    for (size_t c = 0; c < transforms; ++c)
    {
        // Digital silence transforms to zeros; an idle host sends little else.
        if (std::all_of (blocks[c].begin(), blocks[c].end(), [] (float x) { return x == 0.0f; }))
        {
            magnitudes[c].fill (0.0f);
            continue;
        }

        auto& w = work[c];
        // Clearing first leaves nothing from the previous transform in the half beyond the frame.
        std::fill (w.begin(), w.end(), 0.0f);
        std::copy (blocks[c].begin(), blocks[c].end(), w.begin());
        window.multiplyWithWindowingTable (w.data(), (size_t) frameSize);
        transformToMagnitudes (fft, w, magnitudes[c], frameSize);
    }

    if (transforms == 1)
        magnitudes[1] = magnitudes[0];

    const size_t total = binFrequencies.size();
    first.resize (total);
    second.resize (total);

    if (! detailed)
    {
        std::copy (magnitudes[0].begin(), magnitudes[0].end(), first.begin());
        std::copy (magnitudes[1].begin(), magnitudes[1].end(), second.begin());
    }
    else
    {
        computeLowBand (mode, transforms);
        const size_t fine = (size_t) (coarseBinsReplaced * decimation);

        for (size_t c = 0; c < 2; ++c)
        {
            auto& out = c == 0 ? first : second;
            // Low band first, then coarse bins from 16 on: output index fine + j holds coarse bin
            // 16 + j, matching binFrequencies.
            std::copy (lowMagnitudes[c].begin(), lowMagnitudes[c].begin() + (std::ptrdiff_t) fine, out.begin());
            std::copy (magnitudes[c].begin() + coarseBinsReplaced, magnitudes[c].end(), out.begin() + (std::ptrdiff_t) fine);
        }
    }

    sampleRateOut = sampleRate;
    return true;
}

bool SimpleSpectrumAnalyser::getMagnitudes (std::vector<float>& out, double& sampleRateOut)
{
    // The summed view's second result equals the first and goes to a member vector; sized to
    // numBins in the constructor, it needs no allocation in plain mode.
    return getDualMagnitudes (out, discardedSecond, sampleRateOut, ChannelViewMode::Stereo);
}
