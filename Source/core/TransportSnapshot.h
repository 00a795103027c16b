#pragma once

#include <cstdint>

namespace orvale
{

/** The host transport as the last audio block saw it. */
struct TransportSnapshot
{
    std::uint64_t version = 0;
    bool hasHostPosition = false;
    double sampleRate = 48000.0;
    double timeSeconds = 0.0;
    std::int64_t timeSamples = -1;
    double ppqPosition = 0.0;
    double bpm = 120.0;
    bool isPlaying = false;
    bool isRecording = false;
    bool isLooping = false;
    std::int64_t reservedA = 0;
    std::int64_t reservedB = 0;
    // Always 4/4: no view reads the host's metre.
    int timeSignatureNumerator = 4;
    int timeSignatureDenominator = 4;
};

} // namespace orvale
