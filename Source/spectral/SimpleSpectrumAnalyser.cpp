#include "SimpleSpectrumAnalyser.h"

#include <algorithm>

#include <cmath>

SimpleSpectrumAnalyser::SimpleSpectrumAnalyser()
    : discardedSecond ((size_t) numBins, 0.0f)
{
    for (auto& m : magnitudes)
        m.fill (-120.0f);
}

void SimpleSpectrumAnalyser::setSampleRate (double rate) noexcept
{
    if (rate > 0.0)
        sampleRate = rate;
}

void SimpleSpectrumAnalyser::pushSamples (const float* samples, int numSamples) noexcept
{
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
        fifo.prepareToWrite (numSamples - done, start1, size1, start2, size2);

        if (size1 <= 0 && size2 <= 0)
            return; // full: the rest is dropped

        const int count = size1 + size2;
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
            if (size <= 0 || start < 0 || start + size > fifoSize)
                return;

            std::copy (left + done + offset, left + done + offset + size, storage[0].data() + start);
            std::copy (right + done + offset, right + done + offset + size, storage[1].data() + start);
        };

        copyRegion (start1, size1, 0);
        copyRegion (start2, size2, size1);
        fifo.finishedWrite (size1 + size2);
        done += size1 + size2;
    }
}

bool SimpleSpectrumAnalyser::getDualMagnitudes (std::vector<float>& first, std::vector<float>& second,
                                                double& sampleRateOut, ChannelViewMode mode)
{
    int start1, size1, start2, size2;
    fifo.prepareToRead (frameSize, start1, size1, start2, size2);

    if (size1 + size2 < frameSize)
    {
        fifo.finishedRead (0);
        return false;
    }

    for (size_t c = 0; c < 2; ++c)
    {
        std::copy (storage[c].begin() + start1, storage[c].begin() + start1 + size1, blocks[c].begin());
        std::copy (storage[c].begin() + start2, storage[c].begin() + start2 + size2, blocks[c].begin() + size1);
    }

    fifo.finishedRead (frameSize);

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
        std::fill (w.begin(), w.end(), 0.0f);
        std::copy (blocks[c].begin(), blocks[c].end(), w.begin());
        window.multiplyWithWindowingTable (w.data(), (size_t) frameSize);
        fft.performRealOnlyForwardTransform (w.data(), false);

        for (size_t k = 0; k < (size_t) numBins; ++k)
        {
            const float re = w[2 * k], im = w[2 * k + 1];
            magnitudes[c][k] = std::sqrt (re * re + im * im) * (1.0f / (float) frameSize);
        }
    }

    if (transforms == 1)
        magnitudes[1] = magnitudes[0];

    first.resize ((size_t) numBins);
    second.resize ((size_t) numBins);
    std::copy (magnitudes[0].begin(), magnitudes[0].end(), first.begin());
    std::copy (magnitudes[1].begin(), magnitudes[1].end(), second.begin());
    sampleRateOut = sampleRate;
    return true;
}

bool SimpleSpectrumAnalyser::getMagnitudes (std::vector<float>& out, double& sampleRateOut)
{
    return getDualMagnitudes (out, discardedSecond, sampleRateOut, ChannelViewMode::Stereo);
}
