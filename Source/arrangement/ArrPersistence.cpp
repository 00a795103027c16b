#include "ArrPersistence.h"
#include "ProjectState.h"
#include "core/SafeJson.h"

namespace orvale
{

juce::Result ArrPersistence::saveToFile (const ProjectState& project, const juce::File& file) const
{
    const auto folder = file.getParentDirectory();

    if (! folder.isDirectory())
    {
        const auto created = folder.createDirectory();

        if (created.failed())
            return juce::Result::fail ("Unable to create destination folder: " + created.getErrorMessage());
    }

    const auto text = juce::JSON::toString (project.toJson(), true, 15);

    if (! file.replaceWithText (text, false, false, nullptr))
        return juce::Result::fail ("Failed to write project file");

    return juce::Result::ok();
}

juce::Result ArrPersistence::loadFromFile (ProjectState& project, const juce::File& file) const
{
    if (! file.existsAsFile())
        return juce::Result::fail ("Project file not found");

    if (file.getSize() > maxFileBytes)
        return juce::Result::fail ("Project file too large");

    juce::MemoryBlock bytes;
    juce::var parsed;

    if (file.loadFileAsData (bytes))
        SafeJson::parseUtf8 (bytes.getData(), bytes.getSize(), parsed);

    if (parsed.isVoid())
        return juce::Result::fail ("Failed to parse project JSON");

    return project.applyJson (parsed);
}

} // namespace orvale
