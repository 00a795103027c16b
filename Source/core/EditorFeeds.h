#pragma once

#include "core/WaveformFifos.h"

#include <atomic>

// The views' sources, declared only: this header is the boundary between the
// audio side and the window, and pulls in neither.
struct StereoTapBuffer;
class SimpleSpectrumAnalyser;

namespace orvale
{
class LoudnessHistory;
class SpectrogramColumnBuffer;
class SpectrogramEngine;

/** Everything the window's views read from the audio side, handed over by
    the processor in one piece: the audio thread writes each source, one view
    reads it on the message thread (the FIFOs and the column buffer are
    single-reader; the analysers and the tap are read without locks). A
    default-constructed value connects nothing, which is how the rack lets go
    of the processor. The processor outlives every connection. */
struct EditorFeeds
{
    LevelFifo* const levelFifo = nullptr;
    BandFifo* const bandFifo = nullptr;
    const StereoTapBuffer* const stereoTap = nullptr;
    SimpleSpectrumAnalyser* const spectrumAnalyser = nullptr;
    SpectrogramColumnBuffer* const spectrogramColumns = nullptr;
    SpectrogramEngine* const spectrogramEngine = nullptr;
    /** The rate the audio side last ran at (any thread). */
    const std::atomic<double>* const sampleRate = nullptr;
    /** The session's loudness history (written by the analysis worker). */
    const LoudnessHistory* const loudnessHistory = nullptr;
};

} // namespace orvale
