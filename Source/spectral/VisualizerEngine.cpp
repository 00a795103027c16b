/*
 * Keeps three rolling histories of mono samples copied from an audio ring buffer, each sized to
 * historySeconds at the current sample rate. ingestSnapshot uses the ring's running total to find
 * the samples written since its last call and appends them to every history.
 * getLatestTimeDomainBlock copies the newest samples out. One mutex guards the ring pointer, last
 * position, rate and histories; ingestSnapshot reads the ring itself between its two locked
 * sections.
 */
#include "VisualizerEngine.h"

#include <algorithm>
#include <cmath>

namespace orvale
{

void VisualizerEngine::SampleRing::resize (std::size_t n)
{
    // At least one slot, so the modulo in push and readLatest never divides by zero; resizing
    // discards every held sample.
    values.assign (std::max<std::size_t> (n, 1), 0.0f);
    writeIndex = count = 0;
}

void VisualizerEngine::SampleRing::push (const std::vector<float>& samples)
{
    const auto cap = values.size();

    for (const float v : samples)
    {
        values[writeIndex] = v;
        writeIndex = (writeIndex + 1) % cap;
        // count stops at the capacity: once full, each new sample overwrites the oldest.
        count = std::min (count + 1, cap);
    }
}

void VisualizerEngine::SampleRing::readLatest (std::vector<float>& out, std::size_t n) const
{
    const auto cap = values.size();
    const auto take = std::min (count, n);
    out.resize (take);
    // Steps back take samples from the write position, wrapping: with capacity 8, writeIndex 2 and
    // take 3, reading starts at index 7 and goes 7, 0, 1.
    auto index = (writeIndex + cap - take) % cap;

    for (std::size_t i = 0; i < take; ++i)
    {
        out[i] = values[index];
        index = (index + 1) % cap;
    }
}

//==============================================================================
VisualizerEngine::VisualizerEngine()
{
    const auto n = capacityFor (sampleRate);
    history1.resize (n);
    history2.resize (n);
    history3.resize (n);
}

std::size_t VisualizerEngine::capacityFor (double rate) noexcept
{
    // A rate of 48000 with historySeconds 2 would give 96000 samples; the result is never below 1.
    return (std::size_t) std::max (1.0, std::round (rate * historySeconds));
}

void VisualizerEngine::setRingBuffer (const audio::AudioRingBuffer* ring)
{
    const std::lock_guard<std::mutex> lock (mutex);
    ringBuffer = ring;
    // Position 0 makes the next ingest treat everything the ring has written as unread, capped as
    // in ingestSnapshot.
    lastPosition = 0;

    if (ring != nullptr && ring->sampleRate > 0.0)
        sampleRate = ring->sampleRate;

    if (capacityFor (sampleRate) != history1.capacity())
    {
        history1.resize (capacityFor (sampleRate));
        history2.resize (capacityFor (sampleRate));
        history3.resize (capacityFor (sampleRate));
    }
}

void VisualizerEngine::ensureHistoryCapacity (double rate)
{
    const std::lock_guard<std::mutex> lock (mutex);
    const auto n = capacityFor (rate);

    if (n != history1.capacity())
    {
        history1.resize (n);
        history2.resize (n);
        history3.resize (n);
    }
}

void VisualizerEngine::appendSamplesUnlocked (const std::vector<float>& samples)
{
    history1.push (samples);
    history2.push (samples);
    history3.push (samples);
}

void VisualizerEngine::ingestSnapshot (const UiSnapshot& snapshot)
{
    const audio::AudioRingBuffer* ring = nullptr;
    std::uint64_t last = 0;
    std::size_t historySize = 0;

    {
        const std::lock_guard<std::mutex> lock (mutex);
        ring = ringBuffer;
        last = lastPosition;
        historySize = history1.capacity();
    }

    if (ring == nullptr)
        return;

    const auto total = ring->getTotalWritten();

    // A ring that was reset starts counting again from zero.
    if (total < last)
        last = 0;

    // Takes only the unread samples, capped by what the ring and the history can hold; after a
    // long gap only the newest historySize samples are taken.
    const auto fresh = std::min<std::uint64_t> ({ total - last, ring->getCapacity(), (std::uint64_t) historySize });

    if (fresh == 0)
        return;

    ring->readMostRecent (scratch, (unsigned long) fresh);

    const std::lock_guard<std::mutex> lock (mutex);

    if (snapshot.sampleRate > 0.0)
        sampleRate = snapshot.sampleRate;

    // A new rate means new capacities: the old audio is dropped, not
    // stretched to the new time scale.
    if (capacityFor (sampleRate) != history1.capacity())
    {
        history1.resize (capacityFor (sampleRate));
        history2.resize (capacityFor (sampleRate));
        history3.resize (capacityFor (sampleRate));
    }

    appendSamplesUnlocked (scratch);
    // Stored only after the append, so samples are counted as read only once they are in the
    // histories.
    lastPosition = total;
}

VisualizerEngine::TimeDomainBlock VisualizerEngine::getLatestTimeDomainBlock (std::size_t maxSamples) const
{
    TimeDomainBlock block;
    const std::lock_guard<std::mutex> lock (mutex);
    // Every append and resize goes to all three histories, so the three sequences hold the same
    // samples.
    history2.readLatest (block.first, maxSamples);
    history3.readLatest (block.second, maxSamples);
    history1.readLatest (block.third, maxSamples);
    block.sampleRate = sampleRate;
    block.lastPosition = lastPosition;
    return block;
}

std::size_t VisualizerEngine::getHistoryCapacity() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return history1.capacity();
}

double VisualizerEngine::getSampleRate() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return sampleRate;
}

} // namespace orvale
