#pragma once

#include "core/EnvelopePoint.h"
#include "core/RecordFifo.h"
#include "core/WaveColourSample.h"

namespace orvale
{

/** The audio thread's per-block records for the live waveform: each block's
    level envelope, and the colour of its three bands. The waveform view is
    their only reader. */
using LevelFifo = RecordFifo<EnvelopePoint, 2048>;
using BandFifo = RecordFifo<WaveColourSample, 4096>;

} // namespace orvale
