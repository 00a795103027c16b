#pragma once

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
};

/** The result of one level analysis: the same readouts, plus whether the
    block's slow RMS level was below -60 dB. When `silent` is set the loudness and
    peak fields already hold their silence values. */
struct MeterFrame : MeteringSnapshot
{
    bool silent = false;
};

} // namespace orvale
