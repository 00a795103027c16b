#pragma once

#include <utility>

namespace orvale
{

/** The metering readouts as the views see them. Levels are dB (LUFS / LU for
    loudness, dBTP for true peak, dBFS for sample peak); -120 stands for silence
    or a missing value. A plain value record: copy it freely between threads. */
struct MeteringSnapshot
{
    float lufsMomentary = 0.0f;
    float lufsShortTerm = 0.0f;
    float lufsIntegrated = 0.0f;
    float loudnessRangeLu = 0.0f;
    float truePeakMaxDbtp = 0.0f;
    float truePeakLeftDbtp = -120.0f;
    float truePeakRightDbtp = -120.0f;
    float samplePeakDbfs = -120.0f;
    float samplePeakLeftDbfs = -120.0f;
    float samplePeakRightDbfs = -120.0f;
    float peakDbtp = 0.0f;
    float dynamicRangeDb = 0.0f;
    float correlation = 0.0f;
    float sideToMidDb = 0.0f;
    float lowBandPower = 0.0f;
    float transientsPerBeat = 0.0f;
    bool truePeakOver = false;
    /** The largest true peak since the last reset of the integration: the
        programme's maximum, which never decays (truePeakMaxDbtp does). */
    float truePeakProgrammeDbtp = -120.0f;
    /** The largest true peak of the audio analysed since the previous record
        (no hold, no decay): what a per-interval peak readout shows. */
    float truePeakRecentDbtp = -120.0f;
    /** Since the last reset of the integration: the largest momentary and
        short-term loudness, PLR (programme true-peak maximum minus
        integrated loudness), PSR (true-peak maximum of the last 3 s minus
        short-term loudness), the largest sample, the RMS level of every
        sample and the quietest 500 ms that is not digital silence. */
    float lufsMomentaryMax = -120.0f;
    float lufsShortTermMax = -120.0f;
    float plrDb = -120.0f;
    float psrDb = -120.0f;
    float samplePeakProgrammeDbfs = -120.0f;
    float rmsProgrammeDbfs = -120.0f;
    float noiseFloorDbfs = -120.0f;

    /** Makes this record, the newer one, stand for both: its peaks become the
        larger of the two, everything else stays its own. A view that shows
        one record of several (a 60 Hz tick, a 10 Hz number) folds the ones it
        skips into it, so that no block's peak goes unseen. */
    void foldEarlierPeaks (const MeteringSnapshot& earlier) noexcept
    {
        for (auto [mine, theirs] : { std::pair { &samplePeakDbfs, earlier.samplePeakDbfs },
                                     std::pair { &samplePeakLeftDbfs, earlier.samplePeakLeftDbfs },
                                     std::pair { &samplePeakRightDbfs, earlier.samplePeakRightDbfs },
                                     std::pair { &truePeakRecentDbtp, earlier.truePeakRecentDbtp },
                                     std::pair { &truePeakMaxDbtp, earlier.truePeakMaxDbtp },
                                     std::pair { &truePeakLeftDbtp, earlier.truePeakLeftDbtp },
                                     std::pair { &truePeakRightDbtp, earlier.truePeakRightDbtp },
                                     std::pair { &peakDbtp, earlier.peakDbtp } })
            if (theirs > *mine) // a NaN on either side keeps this record's value
                *mine = theirs;

        truePeakOver = truePeakOver || earlier.truePeakOver;
    }
};

/** The result of one level analysis: the same readouts, plus whether the
    block's slow RMS level was below -60 dB (correlation, side-to-mid and
    dynamic range then hold their silence values; loudness and peaks never do:
    a pause changes no programme reading). */
struct MeterFrame : MeteringSnapshot
{
    bool silent = false;
};

} // namespace orvale
