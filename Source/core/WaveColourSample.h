#pragma once

namespace orvale
{

/** Per-block band levels (each 0..1) and clipping, which colour the live
    waveform by frequency content. */
struct WaveColourSample
{
    float low = 0.0f;
    float mid = 0.0f;
    float high = 0.0f;
    float largest = 0.0f;
    float clipRatio = 0.0f;
    int numSamples = 0;
    bool clipped = false;
};

} // namespace orvale
