#pragma once

#include "AnalysisIdentity.h"

#include <cstdint>
#include <limits>

namespace orvale
{

/** The measurements of one offline analysis. Levels not computed stay NaN. */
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
    int clippedSamples = 0;
    double durationSeconds = 0.0;
    double sampleRate = 0.0;
    int channels = 0;
    std::int64_t analysedAtMs = 0;
    bool completed = false;
};

} // namespace orvale
