#pragma once

#include "core/UiSnapshot.h"
#include "metering/AudioRingBuffer.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace orvale
{

/** Six seconds of recent mono audio for the time-domain views. On every UI
    snapshot the editor calls ingestSnapshot, which copies what arrived in the
    processor's audio ring since the previous call into three equal histories;
    views ask for the newest samples with getLatestTimeDomainBlock. Message
    thread; a mutex guards the histories against other readers. */
class VisualizerEngine
{
public:
    static constexpr double historySeconds = 6.0;

    struct SampleRing
    {
        std::vector<float> values = std::vector<float> (1, 0.0f);
        std::size_t writeIndex = 0;
        std::size_t count = 0;

        void resize (std::size_t n);
        void push (const std::vector<float>& samples);
        /** The newest min(count, n) values, oldest first. */
        void readLatest (std::vector<float>& out, std::size_t n) const;
        std::size_t capacity() const noexcept { return values.size(); }
    };

    struct TimeDomainBlock
    {
        std::vector<float> first, second, third;
        double sampleRate = 48000.0;
        std::uint64_t lastPosition = 0;
    };

    VisualizerEngine();

    /** Editor, at start-up: the processor's ring (null detaches). */
    void setRingBuffer (const audio::AudioRingBuffer* ring);

    /** Reallocates the histories (cleared) when the rate changes their size. */
    void ensureHistoryCapacity (double sampleRate);

    /** Copies what arrived since the last call. */
    void ingestSnapshot (const UiSnapshot& snapshot);

    /** Up to maxSamples newest samples of each history (histories 2, 3, 1). */
    TimeDomainBlock getLatestTimeDomainBlock (std::size_t maxSamples) const;

    std::size_t getHistoryCapacity() const;
    double getSampleRate() const;

private:
    void appendSamplesUnlocked (const std::vector<float>& samples);
    static std::size_t capacityFor (double sampleRate) noexcept;

    mutable std::mutex mutex;
    const audio::AudioRingBuffer* ringBuffer = nullptr;
    double sampleRate = 48000.0;
    std::uint64_t lastPosition = 0;
    SampleRing history1, history2, history3;
    std::vector<float> scratch;
};

} // namespace orvale
