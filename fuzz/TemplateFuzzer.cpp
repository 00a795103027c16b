// libFuzzer target: arrangement template documents, validated, loaded from a
// folder as the editor loads them, and laid onto a grid.

#include "arrangement/TemplateManager.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace
{
juce::File& folder()
{
    static juce::File f = []
    {
        auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vantor-fuzz-templates-" + juce::String (juce::Time::currentTimeMillis()));
        dir.createDirectory();
        return dir;
    }();
    return f;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string text (reinterpret_cast<const char*> (data), size);
    const auto validation = orvale::templatev::TemplateManager::validateTemplateDocument (text);

    if (! validation.ok)
        return 0;

    const auto file = folder().getChildFile ("t.json");
    file.replaceWithData (data, size);

    orvale::templatev::TemplateManager manager;
    manager.loadFromFolder (folder().getFullPathName().toStdString());

    // The first bytes pick a grid: tempo, metre, rate and length all vary.
    const double bpm = 20.0 + (size > 0 ? data[0] : 0) * 2.0;
    const int beats = 1 + (size > 1 ? data[1] % 12 : 3);
    const long long total = (long long) (size > 2 ? data[2] : 1) * 4800;

    for (const auto& entry : manager.listTemplates())
    {
        manager.getScaledSections (entry.id, { bpm, beats, 48000.0, total, 0.0 });
        manager.getBarSampleLUT ({ bpm, beats, 44100.0, total, 0.25 });
    }

    return 0;
}
