#pragma once

#include <juce_core/juce_core.h>

namespace orvale
{

class ProjectState;

/** Writes and reads arrangement files: the project JSON on one line. */
struct ArrPersistence
{
    /** Arrangement files larger than this are refused unread. */
    static constexpr juce::int64 maxFileBytes = 8 * 1024 * 1024;

    juce::Result saveToFile (const ProjectState& project, const juce::File& file) const;
    juce::Result loadFromFile (ProjectState& project, const juce::File& file) const;
};

} // namespace orvale
