#pragma once

#include <juce_core/juce_core.h>

namespace orvale
{

/** Checks a WAV (RIFF, RF64) or AIFF file's chunk sizes against the file's
    length before a decoder sees them: JUCE's readers allocate what a
    metadata chunk declares, so a 192 KB file claiming a 2 GB "bext" chunk
    would take gigabytes. Other formats pass unchecked. Any thread. */
class AudioContainerCheck
{
public:
    /** Why the file is damaged ("damaged: the bext chunk claims 2147483647
        bytes, 196608 are left"), or empty when its chunks fit. The stream is
        left at its start. The audio data chunk may run past the end (a
        file cut short); the analysis finds that out itself. */
    static juce::String findDamage (juce::InputStream& stream);
};

} // namespace orvale
