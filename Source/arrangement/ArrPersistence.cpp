/*
 * Saves a project as JSON, creating the parent folder first if needed. Loading reads the file with
 * a size cap, parses it and hands it to the project's applyJson, whose result is returned as is.
 */
#include "ArrPersistence.h"
#include "core/RegularFileReader.h"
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

    // true puts the JSON on one line; 15 is the number of decimal places kept for doubles.
    const auto text = juce::JSON::toString (project.toJson(), true, 15);

    // Written as UTF-8 with no byte-order mark and line endings left as they are.
    if (! file.replaceWithText (text, false, false, nullptr))
        return juce::Result::fail ("Failed to write project file");

    return juce::Result::ok();
}

juce::Result ArrPersistence::loadFromFile (ProjectState& project, const juce::File& file) const
{
    // A regular file under the cap, checked on the descriptor it is read
    // from: a FIFO would block the message thread for good.
    const auto read = RegularFileReader::readWhole (file, (std::size_t) maxFileBytes);

    if (read.status == RegularFileReader::Status::missing)
        return juce::Result::fail ("Project file not found");

    if (read.status == RegularFileReader::Status::tooLarge)
        return juce::Result::fail ("Project file too large");

    if (! read.ok())
        return juce::Result::fail ("Project file: " + RegularFileReader::describe (read.status));

    juce::var parsed;
    SafeJson::parseUtf8 (read.data.getData(), read.data.getSize(), parsed);

    // A failed parse leaves the var void, and that is the only parse failure checked here.
    if (parsed.isVoid())
        return juce::Result::fail ("Failed to parse project JSON");

    return project.applyJson (parsed);
}

} // namespace orvale
