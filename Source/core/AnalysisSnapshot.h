#pragma once

#include "MeteringSnapshot.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace orvale
{

/** The analysis worker's latest results. The worker writes each readout as one
    relaxed atomic store and the audio thread reads them value by value, so a
    reader may see a mix of two passes but never a torn value. */
struct AnalysisSnapshot
{
    static constexpr int spectrumSize = 1024;

    AnalysisSnapshot();

    std::atomic<float> lufsMomentary, lufsShortTerm, lufsIntegrated, loudnessRangeLu;
    std::atomic<float> truePeakMaxDbtp, truePeakLeftDbtp, truePeakRightDbtp, peakDbtp;
    std::atomic<float> samplePeakDbfs, samplePeakLeftDbfs, samplePeakRightDbfs;
    std::atomic<float> dynamicRangeDb, correlation, sideToMidDb, lowBandPower, transientsPerBeat;
    std::atomic<bool> truePeakOver;
    std::atomic<float> truePeakProgrammeDbtp;
    /** The programme's statistics since the reset (maxima, PLR, PSR, RMS,
        noise floor): -120 until they have a reading. */
    std::atomic<float> lufsMomentaryMax, lufsShortTermMax, plrDb, psrDb, samplePeakProgrammeDbfs, rmsProgrammeDbfs, noiseFloorDbfs;

    /** The largest true peak of everything analysed since the last
        takeRecentTruePeak (NaN while nothing was): a frame's readouts hold
        only its last chunk's, and a reader that sees one frame of several
        would miss the others'. */
    mutable std::atomic<float> recentTruePeak;

    /** Audio thread, the one taker: the recent true peak in dBTP, leaving
        none behind; false (out untouched) when nothing was analysed since
        the last take. Wait-free. */
    bool takeRecentTruePeak (float& out) const noexcept;

    std::atomic<int> spectrumIndex { 0 };
    std::array<std::array<float, spectrumSize>, 2> spectrum;
    std::atomic<double> spectrumSampleRate { 48000.0 };

    std::atomic<std::uint64_t> frameCounter { 0 };

    /** Restores the reset values (loudness -70, peaks -70, side-to-mid -60, the
        programme's true peak and statistics -120 (none yet), the rest 0) and zeroes the frame counter. Called by the worker only. */
    void resetReadouts() noexcept;

    /** Copies a frame's readouts in and raises the recent true peak by its
        own (worker thread). */
    void storeReadouts (const MeterFrame& frame) noexcept;

    /** Copies the readouts out field by field (any thread, lock-free). */
    MeteringSnapshot loadReadouts() const noexcept;

    static_assert (std::atomic<float>::is_always_lock_free);
    static_assert (std::atomic<double>::is_always_lock_free);
    static_assert (std::atomic<std::uint64_t>::is_always_lock_free);
};

} // namespace orvale
