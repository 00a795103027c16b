#pragma once

#include <juce_core/juce_core.h>

namespace orvale
{

/** What each reading means, in the words its tooltip uses wherever it is
    shown (the dashboard, the detailed view, the rail). */
struct ReadoutGlossary
{
    enum class Reading
    {
        integrated,
        shortTerm,
        momentary,
        loudnessRange,
        truePeak,
        truePeakProgramme,
        maxShortTerm,
        maxMomentary,
        plr,
        psr,
        samplePeak,
        over,
        dynamicRange,
        crest,
        correlation,
        status
    };

    static juce::String explain (Reading reading);
};

} // namespace orvale
