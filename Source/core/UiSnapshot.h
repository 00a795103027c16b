#pragma once

#include "MeteringSnapshot.h"

#include <cstdint>

namespace orvale
{

/** One complete picture for the user interface: transport, metering and sample
    counters. Written by the audio thread, copied by the editor's timer. */
struct UiSnapshot
{
    double sampleRate = 44100.0;
    double bpm = 120.0;
    double timeSeconds = 0.0;
    double ppqPosition = 0.0;
    std::int64_t frameIndex = 0;
    MeteringSnapshot metering;
    float reservedA = 0.0f;
    float reservedB = 0.0f;
    bool reservedFlag = false;
    std::int64_t samplePosition = 0;
    std::int64_t sampleCounter = 0;
    std::int64_t blockSize = 0;
    bool reservedFlag2 = false;
    bool isPlaying = false;
    bool hasHostTransport = false;
};

} // namespace orvale
