#pragma once

namespace orvale
{

/** The average of all channels at one sample: summed in channel order in
    single precision, times 1 / numChannels. A missing channel counts as
    silence. Every mono feed of the plug-in mixes this way. */
inline float channelAverage (const float* const* channels, int numChannels, int index, float inverseCount) noexcept
{
    float sum = 0.0f;

    for (int c = 0; c < numChannels; ++c)
        sum += channels[c] != nullptr ? channels[c][index] : 0.0f;

    return sum * inverseCount;
}

/** destination[k] = the channel average of sample start + k, for count samples. */
inline void mixToMono (const float* const* channels, int numChannels, int start, int count, float* destination) noexcept
{
    if (numChannels <= 0)
        return;

    const float inverseCount = 1.0f / (float) numChannels;

    // Stereo, the usual case, in a loop the compiler vectorises; the same
    // sums as channelAverage (0 + left is left exactly).
    if (numChannels == 2 && channels[0] != nullptr && channels[1] != nullptr)
    {
        const float* left = channels[0] + start;
        const float* right = channels[1] + start;

        for (int k = 0; k < count; ++k)
            destination[k] = (left[k] + right[k]) * inverseCount;

        return;
    }

    for (int k = 0; k < count; ++k)
        destination[k] = channelAverage (channels, numChannels, start + k, inverseCount);
}

} // namespace orvale
