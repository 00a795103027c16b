#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace vantor::test
{

/** One stretch of a stereo sine: level in dBFS (peak), length in seconds. */
struct Segment
{
    double dbfs;
    double seconds;
};

/** Streams the EBU Tech 3341 / 3342 test signals block by block, so that
    minutes of audio at 192 kHz need no more memory than one block. Both
    channels carry the same sine; the phase runs on across segments. */
class SegmentedSine
{
public:
    SegmentedSine (double sampleRate, std::vector<Segment> segments, double frequency = 1000.0);

    /** Fills up to maxFrames frames of a stereo buffer; returns the number
        written (0 at the end). */
    int fill (juce::AudioBuffer<float>& block, int maxFrames);

    /** Seconds of signal delivered so far. */
    double getElapsedSeconds() const noexcept { return (double) position / rate; }

    /** Index of the segment the next frame belongs to, or -1 at the end. */
    int getCurrentSegment() const noexcept;

    std::int64_t getTotalFrames() const noexcept { return totalFrames; }

private:
    double rate, frequency;
    std::vector<Segment> segments;
    std::vector<std::int64_t> segmentEnds;
    std::vector<double> amplitudes;
    std::int64_t totalFrames = 0, position = 0;
};

/** A true-peak test signal of EBU Tech 3341 (cases 15 to 19): a stereo sine
    at sampleRate / divisor with the given peak amplitude (full scale 1.0) and
    starting phase in degrees. A raised-cosine fade-in of fadeSeconds keeps the
    interpolator from ringing on an abrupt onset, which the steady-state
    figures of the standard do not include. */
juce::AudioBuffer<float> makeTruePeakSignal (double sampleRate, double divisor, double amplitude,
                                             double phaseDegrees, double seconds, double fadeSeconds = 0.0);

/** dBFS (peak) to linear amplitude. */
double amplitudeFromDbfs (double dbfs);

} // namespace vantor::test
