/*
 * Carries interleaved audio from one pushing thread to one pulling thread through a
 * juce::AbstractFifo that hands out index regions into a float vector. prepare sizes the vector
 * and the fifo together, and reset empties both. push interleaves a block into the write regions,
 * and pull de-interleaves the read regions into a juce::AudioBuffer. Two counters, pushedValues on
 * the pushing side and pulledValues on the pulling side, count values rather than frames, so
 * discardPushedBefore can drop what was queued before a mark taken from getPushedValues. prepare
 * and reset must run while neither thread uses the queue.
 */
#include "AudioAnalysisFifo.h"
#include "core/DebugLog.h"

#include <utility>

namespace orvale
{

AudioAnalysisFifo::AudioAnalysisFifo() = default;

void AudioAnalysisFifo::prepare (double sampleRate, int, int numChannels)
{
    // Any channel count other than one is stored as stereo, so every frame holds one or two
    // values.
    channels = numChannels <= 1 ? 1 : 2;
    const int rate = sampleRate > 1.0 ? juce::roundToInt (sampleRate) : 1;
    // Two seconds of frames, and at least one frame. For example, 48000 Hz stereo gives 2 * 2 *
    // 48000 = 192000 values, and a rate of 0 gives 4. Because capacity is a multiple of channels,
    // every region stays frame-aligned.
    capacity = juce::jmax (channels, 2 * channels * rate);

    storage.resize ((size_t) capacity, 0.0f);
    fifo.setTotalSize (capacity);
    reset();
}

void AudioAnalysisFifo::reset()
{
    fifo.reset();
    std::fill (storage.begin(), storage.end(), 0.0f);
    storedZeros.restart ((std::uint64_t) storage.size());
    // Both counters restart at zero, so a mark taken before the reset means nothing afterwards.
    pushedValues.store (0, std::memory_order_release);
    pulledValues = 0;
}

void AudioAnalysisFifo::discardPushedBefore (std::uint64_t mark) noexcept
{
    // Values up to mark are already gone. Example: with pulled 1000 and mark 1500, 300 ready
    // values are all dropped, while 800 ready values lose only 500.
    if (mark <= pulledValues)
        return;

    const auto drop = (int) std::min<std::uint64_t> (mark - pulledValues, (std::uint64_t) fifo.getNumReady());
    fifo.finishedRead (drop);
    pulledValues += (std::uint64_t) drop;
}

bool AudioAnalysisFifo::regionsValid (int start1, int size1, int start2, int size2) const noexcept
{
    // Rejects fifo regions that would reach outside storage, so the copies that follow never index
    // past its end.
    const auto size = (int) storage.size();
    return start1 >= 0 && size1 >= 0 && start2 >= 0 && size2 >= 0
           && start1 + size1 <= size && start2 + size2 <= size;
}

bool AudioAnalysisFifo::push (const float* const* input, int numChannels, int numSamples) noexcept
{
    // An empty block counts as queued.
    if (numChannels <= 0 || input == nullptr || numSamples <= 0)
        return true;

    // Not prepared yet, so there is no storage to write into.
    if (capacity <= 0 || (int) storage.size() < capacity)
        return false;

    // Frames always carry the queue's channel count: a mono block pushed into
    // a stereo queue is sent as dual mono, because interleaving it as it is
    // would pair consecutive samples as left and right and halve its duration.
    const int used = channels;
    const int lastInput = numChannels - 1;
    const auto total = (juce::int64) numSamples * used;

    // A block larger than the whole queue could never fit, so it is refused before the fifo is
    // asked.
    if (total > capacity)
        return false;

    int start1, size1, start2, size2;
    fifo.prepareToWrite ((int) total, start1, size1, start2, size2);

    if (! regionsValid (start1, size1, start2, size2))
    {
        fifo.reset();
        return false;
    }

    // Not enough free space. Nothing has been committed, so the block is dropped whole rather than
    // in part.
    if (size1 + size2 < total)
        return false;

    const float* left = input[0] != nullptr ? input[0] : nullptr;
    // With a mono input lastInput is 0, so right and left become the same pointer.
    const float* right = used > 1 ? input[juce::jmin (1, lastInput)] : nullptr;
    // The block is silent when every present channel is all zeros; a right pointer equal to left
    // is not scanned twice.
    const bool zeros = (left == nullptr || ZeroTracker::allZero (left, numSamples))
                       && (right == nullptr || right == left || ZeroTracker::allZero (right, numSamples));

    // When the tracker reports that no write is needed, the values are committed without copying
    // and storage keeps what it already holds.
    if (! storedZeros.needsWrite (zeros, (std::uint64_t) total))
    {
        fifo.finishedWrite ((int) total);
        return true;
    }
    float* const data = storage.data();
    int frame = 0;

    // Whole frames to each region (both start and end on a frame, since the
    // queue's size and every write are whole frames).
    for (const auto& [start, size] : { std::pair { start1, size1 }, std::pair { start2, size2 } })
    {
        // frame counts input samples already placed, so the second region continues from where the
        // first stopped.
        const int frames = size / used;
        float* out = data + start;

        if (used == 1)
        {
            if (left != nullptr)
                std::copy (left + frame, left + frame + frames, out);
            else
                std::fill (out, out + frames, 0.0f);
        }
        else if (left != nullptr && right != nullptr)
        {
            for (int i = 0; i < frames; ++i)
            {
                out[2 * i] = left[frame + i];
                out[2 * i + 1] = right[frame + i];
            }
        }
        else
        {
            // A missing channel is written as zeros, which keeps the two-value frame layout.
            for (int i = 0; i < frames; ++i)
            {
                out[2 * i] = left != nullptr ? left[frame + i] : 0.0f;
                out[2 * i + 1] = right != nullptr ? right[frame + i] : 0.0f;
            }
        }

        frame += frames;
    }

    fifo.finishedWrite ((int) total);
    // The release order publishes the new count only after the data has been committed to the
    // fifo.
    pushedValues.fetch_add ((std::uint64_t) total, std::memory_order_release);
    return true;
}

int AudioAnalysisFifo::pull (juce::AudioBuffer<float>& destination, int maxFrames)
{
    if (maxFrames <= 0 || channels <= 0)
        return 0;

    if (capacity <= 0 || (int) storage.size() < capacity)
    {
        diagnose ("pull: invalid fifo capacity bufferSize=" + juce::String ((int) storage.size())
                  + ", fifoCapacity=" + juce::String (capacity));
        return 0;
    }

    // The request is counted in values and capped at the queue size: 512 frames in stereo asks for
    // 1024 values.
    const auto wanted = (int) juce::jmin<juce::int64> ((juce::int64) maxFrames * channels, capacity);
    int start1, size1, start2, size2;
    fifo.prepareToRead (wanted, start1, size1, start2, size2);

    if (! regionsValid (start1, size1, start2, size2))
    {
        diagnose ("pull: invalid fifo read region start1=" + juce::String (start1) + ", size1=" + juce::String (size1)
                  + ", start2=" + juce::String (start2) + ", size2=" + juce::String (size2)
                  + ", bufferSize=" + juce::String ((int) storage.size()));
        // The fifo is emptied so that a broken state does not repeat on every pull.
        fifo.reset();
        return 0;
    }

    const int available = juce::jmin ((int) storage.size(), size1 + size2);

    if (available == 0)
        return 0;

    if (available % channels != 0)
        diagnose ("pull: available not aligned to channel count, available=" + juce::String (available)
                  + ", channels=" + juce::String (channels));

    // Rounds down to whole frames. For example, 1023 stereo values give 511 frames and 1022 values
    // consumed, and the last value stays queued.
    int take = juce::jmin (wanted, available);
    const int frames = take / channels;

    if (frames == 0)
    {
        fifo.finishedRead (0);
        return 0;
    }

    take = frames * channels;
    // Sized to exactly channels x frames without keeping old content; the last argument lets JUCE
    // reuse its memory when it is already big enough.
    destination.setSize (channels, frames, false, false, true);

    const float* const data = storage.data();
    float* const first = destination.getWritePointer (0);
    float* const second = channels > 1 ? destination.getWritePointer (1) : nullptr;
    int frame = 0;

    for (const auto& [start, size] : { std::pair { start1, size1 }, std::pair { start2, size2 } })
    {
        // Each region gives at most its whole frames and never more than are still needed.
        const int count = juce::jmin (frames - frame, size / channels);
        const float* in = data + start;

        if (count <= 0)
            continue;

        if (second == nullptr)
        {
            std::copy (in, in + count, first + frame);
        }
        else
        {
            for (int i = 0; i < count; ++i)
            {
                first[frame + i] = in[2 * i];
                second[frame + i] = in[2 * i + 1];
            }
        }

        frame += count;
    }

    // Only regions that do not end on a frame (diagnosed above) leave a rest.
    for (int c = 0; c < channels && frame < frames; ++c)
        destination.clear (c, frame, frames - frame);

    destination.setNotClear();
    // Only the whole frames taken are released, and pulledValues follows, so discardPushedBefore
    // compares against the same count the pushes use.
    fifo.finishedRead (take);
    pulledValues += (std::uint64_t) take;
    return frames;
}

void AudioAnalysisFifo::diagnose (const juce::String& text) const
{
    // Without a callback, the text goes to the debug log.
    if (onDiagnostic)
        onDiagnostic (text);
    else
        DebugLog::get().pushEntry ("Fifo", text.toRawUTF8());
}

} // namespace orvale
