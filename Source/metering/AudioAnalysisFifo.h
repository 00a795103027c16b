#pragma once

#include "core/ZeroTracker.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace orvale
{

/** A bounded queue of interleaved audio (one or two channels, about two
    seconds) from the audio thread to the analysis worker. A block that does not
    fit is refused whole. Exactly one pushing and one pulling thread. */
class AudioAnalysisFifo
{
public:
    AudioAnalysisFifo();

    /** Sizes the queue for two seconds at sampleRate and empties it. Allocates:
        only while the worker is stopped or paused. */
    void prepare (double sampleRate, int blockSize, int numChannels);

    /** Empties the queue and zeroes its storage (same threads as prepare). */
    void reset();

    /** Audio thread. True when the block was queued or was empty; false when it
        was refused. Never allocates or locks. */
    bool push (const float* const* channels, int numChannels, int numSamples) noexcept;

    /** Worker thread. Moves up to maxFrames frames into destination
        (channels x frames) and returns the number of frames delivered. */
    int pull (juce::AudioBuffer<float>& destination, int maxFrames);

    /** Values queued since the last prepare or reset, counted by the pushing
        thread (any thread may read it). */
    std::uint64_t getPushedValues() const noexcept { return pushedValues.load (std::memory_order_acquire); }

    /** Worker thread: drops the queued values that were pushed before the
        pushed-values count stood at mark; later ones stay queued. */
    void discardPushedBefore (std::uint64_t mark) noexcept;

    int getNumChannels() const noexcept { return channels; }
    int getCapacity() const noexcept { return capacity; }
    int getNumReadyValues() const noexcept { return fifo.getNumReady(); }

    /** Receives the diagnostic texts of pull (worker thread); when unset they
        go to the debug log under "Fifo". */
    std::function<void (const juce::String&)> onDiagnostic;

private:
    void diagnose (const juce::String& text) const;
    bool regionsValid (int start1, int size1, int start2, int size2) const noexcept;

    juce::AbstractFifo fifo { 1 };
    std::vector<float> storage;
    ZeroTracker storedZeros;
    std::atomic<std::uint64_t> pushedValues { 0 };
    std::uint64_t pulledValues = 0; // pulled or dropped, by the worker
    int channels = 2;
    int capacity = 0;
};

} // namespace orvale
