/*
 * Test helpers that write a float buffer to a WAV file and build identical-channel stereo sines;
 * stereoSine's output feeds straight into writeWav.
 */
#include "support/WavFiles.h"

#include <gtest/gtest.h>

namespace vantor::test
{

juce::File writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    // Deleting first means a longer earlier file leaves no tail behind.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned) audio.getNumChannels(), 32, {}, 0));
    // A missing writer fails the test without stopping it; the file is returned either way.
    EXPECT_NE (writer, nullptr);

    if (writer != nullptr && audio.getNumSamples() > 0)
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());

    return file;
}

juce::AudioBuffer<float> stereoSine (double peakDb, double seconds, double frequency, double rate)
{
    const auto n = (int) (seconds * rate);
    // Peak level to linear gain: -23 dB gives about 0.0708.
    const auto gain = std::pow (10.0, peakDb / 20.0);
    juce::AudioBuffer<float> b (2, n);

    for (int i = 0; i < n; ++i)
    {
        // The phase starts at zero, so 1 kHz at 48 kHz peaks at sample 12 and every 48 after.
        const auto v = (float) (gain * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate));
        b.setSample (0, i, v);
        b.setSample (1, i, v);
    }

    return b;
}

} // namespace vantor::test
