#pragma once

#include "AnalysisIdentity.h"

#include <cstdint>
#include <limits>

namespace orvale
{

/** The measurements of one offline analysis. Levels not computed, or that
    have no reading (the loudness of silence, the peak of zeros), stay NaN. */
struct AnalysisResult
{
    static constexpr double notComputed = std::numeric_limits<double>::quiet_NaN();

    AnalysisIdentity identity;
    double integratedLufs = notComputed;
    double shortTermLufs = notComputed;
    double loudnessRangeLu = notComputed;
    double crestDb = notComputed;
    double bassDb = notComputed;
    double midDb = notComputed;
    double highDb = notComputed;
    double correlation = notComputed;
    double unusedLevel = notComputed;
    double samplePeakDbfs = notComputed;
    double truePeakDbtp = notComputed;
    std::int64_t clippedSamples = 0;
    /** NaN and infinite samples: left out of every statistic (measured as
        zeros), and counted so that a report can say so. */
    std::int64_t nonFiniteSamples = 0;
    double durationSeconds = 0.0;
    double sampleRate = 0.0;
    int channels = 0;
    std::int64_t analysedAtMs = 0;
    bool completed = false;
    /** Why an analysis that did not complete failed, when it knows ("truncated:
        the audio ends at 0:05.0 of 0:10.0"); empty otherwise. */
    juce::String failure;
};

} // namespace orvale
