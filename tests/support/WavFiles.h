#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace vantor::test
{

/** Writes audio as a 32-bit float WAV (full-scale samples stay exactly 1.0),
    replacing the file; returns it. */
juce::File writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate = 48000.0);

/** A stereo sine of the given peak level (dBFS) and length, both channels the same. */
juce::AudioBuffer<float> stereoSine (double peakDb, double seconds, double frequency = 1000.0, double rate = 48000.0);

} // namespace vantor::test
