// libFuzzer target: damaged audio files through the offline analyser, the way
// a user's folder of masters reaches it. The first byte picks the file
// extension (so each reader gets its turn first); the rest is the file.

#include "arrangement/OfflineAnalyser.h"

#include <juce_events/juce_events.h>

#include <cstdint>

namespace
{
struct Harness
{
    Harness()
    {
        dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("vantor-fuzz-audio-" + juce::String (juce::Time::currentTimeMillis()));
        dir.createDirectory();
        formats.registerBasicFormats();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::AudioFormatManager formats;
    orvale::AnalysisCache cache;
    orvale::OfflineAnalyser analyser { cache };
    juce::File dir;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;

    static const char* const extensions[] { ".wav", ".aiff", ".flac", ".ogg" };
    static Harness h;
    const auto file = h.dir.getChildFile (juce::String ("input") + extensions[data[0] % 4]);
    file.replaceWithData (data + 1, size - 1);

    // Any reader may take any extension (the others are tried after the one
    // the name suggests), so what counts is the format that opened the file,
    // opened the way the analysis opens it.
    juce::String failure;
    auto probe = orvale::OfflineAnalyser::openAudioFile (file, failure);
    const auto format = probe != nullptr ? probe->getFormatName() : juce::String();
    const bool uncompressed = format == "WAV file" || format == "AIFF file";

    // A FLAC or Vorbis header may claim days of audio; the framework's reader
    // pads what the stream lacks with silence, so the analysis would run for
    // the claimed length. That is slow, not unsafe; keep such inputs short.
    // (WAV and AIFF are measured only as far as the file holds data.)
    if (probe != nullptr && ! uncompressed && (double) probe->lengthInSamples * probe->numChannels > (double) (1 << 20))
        return 0;

    probe.reset();
    const auto r = h.analyser.analyseFileSync (file);

    // An uncompressed frame takes at least one byte, so such a file never
    // yields more frames than it has bytes: nothing is measured that the file
    // does not contain. (FLAC and Vorbis can hold long silences in a few bytes.)
    if (uncompressed && r.completed && r.durationSeconds * r.sampleRate > (double) (size - 1) + 0.5)
        __builtin_trap();

    h.cache.clear();
    file.deleteFile();
    return 0;
}
