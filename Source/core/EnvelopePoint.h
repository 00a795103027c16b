#pragma once

namespace orvale
{

/** Per-block peak envelope for the live waveform: the highest absolute left,
    right, mid ((L + R) / 2) and side ((L - R) / 2) sample, linear full scale. */
struct EnvelopePoint
{
    float peakLeft = 0.0f;
    float peakRight = 0.0f;
    float peakMid = 0.0f;
    float peakSide = 0.0f;
    int numSamples = 0;
};

} // namespace orvale
