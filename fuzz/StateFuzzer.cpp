// libFuzzer target: hostile plug-in state chunks, arrangement files and the
// window's session documents. The first byte picks the target (even: a state
// chunk; 1 modulo 4: an arrangement; 3 modulo 4: a session document); the
// rest is the input.

#include "PluginProcessor.h"
#include "rack/RackSessionCodec.h"

#include <cstdint>

namespace
{
struct Harness
{
    Harness()
    {
        const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("vantor-fuzz-" + juce::String (juce::Time::currentTimeMillis()));
        dir.createDirectory();
        scratch = dir.getChildFile ("arrangement.json");
    }

    juce::ScopedJuceInitialiser_GUI juce;
    OrvaleAudioProcessor processor;
    orvale::ProjectState project;
    orvale::ArrPersistence persistence;
    juce::File scratch;
};

Harness& harness()
{
    static Harness h;
    return h;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;

    auto& h = harness();
    const auto* payload = reinterpret_cast<const char*> (data + 1);
    const auto length = (int) std::min<std::size_t> (size - 1, (std::size_t) INT32_MAX);

    if ((data[0] & 1) == 0)
    {
        h.processor.setStateInformation (payload, length);

        // Whatever was restored must save again and restore identically.
        juce::MemoryBlock saved, again;
        h.processor.getStateInformation (saved);
        h.processor.setStateInformation (saved.getData(), (int) saved.getSize());
        h.processor.getStateInformation (again);

        if (saved != again)
            __builtin_trap();
    }
    else if ((data[0] & 3) == 3)
    {
        // An accepted document must describe the same session once written
        // back and read again.
        const auto text = juce::String::fromUTF8 (payload, length);

        if (const auto session = orvale::RackSessionCodec::parse (text, {}))
        {
            const auto written = orvale::RackSessionCodec::serialise (*session);
            const auto again = orvale::RackSessionCodec::parse (written, {});

            if (! again.has_value() || orvale::RackSessionCodec::serialise (*again) != written)
                __builtin_trap();
        }
    }
    else
    {
        h.scratch.replaceWithData (payload, (size_t) length);
        h.persistence.loadFromFile (h.project, h.scratch);
        h.persistence.saveToFile (h.project, h.scratch);
    }

    return 0;
}
