#pragma once

#include "AnalysisIdentity.h"
#include "metering/DeliveryStandards.h"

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
    /** The largest momentary and short-term loudness, PLR (true-peak
        maximum minus integrated loudness), PSR at the end (true-peak maximum
        of the last 3 s minus short-term loudness), the RMS level of every
        sample (all channels) and the noise floor (the quietest 500 ms that
        is not digital silence). */
    double maxMomentaryLufs = notComputed;
    double maxShortTermLufs = notComputed;
    double plrDb = notComputed;
    double psrDb = notComputed;
    double rmsDbfs = notComputed;
    double noiseFloorDbfs = notComputed;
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

    /** The readings a delivery standard judges. */
    DeliveryStandards::Readings standardReadings() const noexcept
    {
        DeliveryStandards::Readings m;
        m.integratedLufs = integratedLufs;
        m.truePeakDbtp = truePeakDbtp;
        m.maxShortTermLufs = maxShortTermLufs;
        m.maxMomentaryLufs = maxMomentaryLufs;
        m.rmsDbfs = rmsDbfs;
        m.samplePeakDbfs = samplePeakDbfs;
        m.noiseFloorDbfs = noiseFloorDbfs;
        m.loudnessRangeLu = loudnessRangeLu;
        return m;
    }
};

} // namespace orvale
