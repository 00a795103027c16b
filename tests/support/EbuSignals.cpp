/*
 * Generates stereo test signals with the same sample on both channels. SegmentedSine turns segment
 * lengths into cumulative end frames and per-segment amplitudes up front. fill then writes block
 * after block, advancing one absolute position, so the phase carries on across segments and
 * blocks. makeTruePeakSignal builds a whole buffer at once with an optional raised-cosine fade-in.
 */
#include "EbuSignals.h"

#include <cmath>

namespace vantor::test
{

double amplitudeFromDbfs (double dbfs)
{
    // For example, -20 dBFS gives 0.1 and 0 dBFS gives 1.0.
    return std::pow (10.0, dbfs / 20.0);
}

SegmentedSine::SegmentedSine (double sampleRate, std::vector<Segment> s, double f)
    : rate (sampleRate), frequency (f), segments (std::move (s))
{
    for (const auto& seg : segments)
    {
        // The ends are cumulative. At 48000 Hz, segments of 2 s and 1 s end at 96000 and 144000.
        totalFrames += (std::int64_t) std::llround (seg.seconds * rate);
        segmentEnds.push_back (totalFrames);
        amplitudes.push_back (amplitudeFromDbfs (seg.dbfs));
    }
}

int SegmentedSine::getCurrentSegment() const noexcept
{
    // Returns the first segment whose end lies beyond the position.
    for (size_t i = 0; i < segmentEnds.size(); ++i)
        if (position < segmentEnds[i])
            return (int) i;

    return -1;
}

int SegmentedSine::fill (juce::AudioBuffer<float>& block, int maxFrames)
{
    // Clamped to the frames remaining, so the result is 0 once the whole signal has been
    // delivered.
    const auto frames = (int) std::min<std::int64_t> (maxFrames, totalFrames - position);

    if (frames <= 0)
        return 0;

    block.setSize (2, frames, false, false, true);
    const double w = 2.0 * juce::MathConstants<double>::pi * frequency / rate;
    // frames > 0 implies position < totalFrames, so this is never -1 here.
    size_t seg = (size_t) getCurrentSegment();
    float* left = block.getWritePointer (0);
    float* right = block.getWritePointer (1);

    for (int i = 0; i < frames; ++i, ++position)
    {
        // Steps past a segment boundary inside the block, and past any zero-length segments.
        while (position >= segmentEnds[seg])
            ++seg;

        // The phase comes from the absolute position, so it never drifts.
        const auto v = (float) (amplitudes[seg] * std::sin (w * (double) position));
        left[i] = v;
        right[i] = v;
    }

    return frames;
}

juce::AudioBuffer<float> makeTruePeakSignal (double sampleRate, double divisor, double amplitude,
                                             double phaseDegrees, double seconds, double fadeSeconds)
{
    const double fadeFrames = fadeSeconds * sampleRate;
    const auto frames = (int) std::llround (seconds * sampleRate);
    juce::AudioBuffer<float> b (2, frames);
    const double phase = phaseDegrees * juce::MathConstants<double>::pi / 180.0;

    for (int i = 0; i < frames; ++i)
    {
        // The fade rises from 0 at the first sample to 0.5 halfway through and reaches 1 at
        // fadeFrames. With no fade, fadeFrames is 0 and every sample gets 1.0.
        const double fade = (double) i < fadeFrames ? 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * (double) i / fadeFrames) : 1.0;
        // One cycle spans divisor samples. For example, a divisor of 4 gives a sine at a quarter
        // of the sample rate.
        const auto v = (float) (fade * amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * (double) i / divisor + phase));
        b.setSample (0, i, v);
        b.setSample (1, i, v);
    }

    return b;
}

} // namespace vantor::test
