/*
 * Publishes the analysis worker's meter readouts through relaxed atomics: resetReadouts and
 * storeReadouts write them, and loadReadouts copies them into a MeteringSnapshot for any reader.
 * The recent true peak instead accumulates a maximum across frames, with NaN meaning empty: the
 * worker raises it with a compare-and-swap loop and the audio thread empties it with an exchange,
 * the release on raising pairing with the acquire on taking.
 */
#include "AnalysisSnapshot.h"

#include <cmath>
#include <limits>

namespace orvale
{

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

// Non-finite values are ignored, so NaN enters only through a reset or a take; on failure
// compare_exchange_weak reloads current and the test repeats. For example, holding -3, a value of
// -1 is stored; holding -1, a value of -5 leaves it as it is.
void raise (std::atomic<float>& peak, float value) noexcept
{
    if (! std::isfinite (value))
        return;

    auto current = peak.load (relaxed);

    // NaN (nothing since the last take) compares false, so any value wins it.
    while (! (current >= value) && ! peak.compare_exchange_weak (current, value, std::memory_order_release, relaxed))
    {
    }
}

constexpr float none = std::numeric_limits<float>::quiet_NaN();

// The seven programme statistics reset together to -120, in the order the header declares them.
std::array<std::atomic<float>*, 7> programmeStatistics (AnalysisSnapshot& s) noexcept
{
    return { &s.lufsMomentaryMax, &s.lufsShortTermMax, &s.plrDb, &s.psrDb, &s.samplePeakProgrammeDbfs, &s.rmsProgrammeDbfs,
             &s.noiseFloorDbfs };
}
} // namespace

AnalysisSnapshot::AnalysisSnapshot()
{
    // Both spectrum buffers start at -120, so a reader sees a floor before the first pass writes
    // one.
    for (auto& s : spectrum)
        s.fill (-120.0f);

    resetReadouts();
}

void AnalysisSnapshot::resetReadouts() noexcept
{
    for (auto* loudness : { &lufsMomentary, &lufsShortTerm, &lufsIntegrated })
        loudness->store (-70.0f, relaxed);

    loudnessRangeLu.store (0.0f, relaxed);

    for (auto* peak : { &truePeakMaxDbtp, &truePeakLeftDbtp, &truePeakRightDbtp, &peakDbtp,
                        &samplePeakDbfs, &samplePeakLeftDbfs, &samplePeakRightDbfs })
        peak->store (-70.0f, relaxed);

    dynamicRangeDb.store (0.0f, relaxed);
    correlation.store (0.0f, relaxed);
    sideToMidDb.store (-60.0f, relaxed);
    lowBandPower.store (0.0f, relaxed);
    transientsPerBeat.store (0.0f, relaxed);
    truePeakOver.store (false, relaxed);
    truePeakProgrammeDbtp.store (-120.0f, relaxed);

    for (auto* statistic : programmeStatistics (*this))
        statistic->store (-120.0f, relaxed);

    // Emptied, so a take right after a reset reports nothing until the worker stores a frame.
    recentTruePeak.store (none, relaxed);

    // Only zeroed here; storeReadouts leaves the frame counter alone.
    frameCounter.store (0, relaxed);
}

void AnalysisSnapshot::storeReadouts (const MeterFrame& f) noexcept
{
    lufsMomentary.store (f.lufsMomentary, relaxed);
    lufsShortTerm.store (f.lufsShortTerm, relaxed);
    lufsIntegrated.store (f.lufsIntegrated, relaxed);
    loudnessRangeLu.store (f.loudnessRangeLu, relaxed);
    truePeakMaxDbtp.store (f.truePeakMaxDbtp, relaxed);
    truePeakLeftDbtp.store (f.truePeakLeftDbtp, relaxed);
    truePeakRightDbtp.store (f.truePeakRightDbtp, relaxed);
    peakDbtp.store (f.peakDbtp, relaxed);
    samplePeakDbfs.store (f.samplePeakDbfs, relaxed);
    samplePeakLeftDbfs.store (f.samplePeakLeftDbfs, relaxed);
    samplePeakRightDbfs.store (f.samplePeakRightDbfs, relaxed);
    dynamicRangeDb.store (f.dynamicRangeDb, relaxed);
    correlation.store (f.correlation, relaxed);
    sideToMidDb.store (f.sideToMidDb, relaxed);
    lowBandPower.store (f.lowBandPower, relaxed);
    transientsPerBeat.store (f.transientsPerBeat, relaxed);
    truePeakOver.store (f.truePeakOver, relaxed);
    truePeakProgrammeDbtp.store (f.truePeakProgrammeDbtp, relaxed);
    lufsMomentaryMax.store (f.lufsMomentaryMax, relaxed);
    lufsShortTermMax.store (f.lufsShortTermMax, relaxed);
    plrDb.store (f.plrDb, relaxed);
    psrDb.store (f.psrDb, relaxed);
    samplePeakProgrammeDbfs.store (f.samplePeakProgrammeDbfs, relaxed);
    rmsProgrammeDbfs.store (f.rmsProgrammeDbfs, relaxed);
    noiseFloorDbfs.store (f.noiseFloorDbfs, relaxed);
    // Raised, not stored: frames at -2 and then -4 dBTP before one take still yield -2.
    raise (recentTruePeak, f.truePeakRecentDbtp);
}

MeteringSnapshot AnalysisSnapshot::loadReadouts() const noexcept
{
    // Neither the recent true peak nor the spectrum is copied; the peak is read only through
    // takeRecentTruePeak.
    MeteringSnapshot m;
    m.lufsMomentary = lufsMomentary.load (relaxed);
    m.lufsShortTerm = lufsShortTerm.load (relaxed);
    m.lufsIntegrated = lufsIntegrated.load (relaxed);
    m.loudnessRangeLu = loudnessRangeLu.load (relaxed);
    m.truePeakMaxDbtp = truePeakMaxDbtp.load (relaxed);
    m.truePeakLeftDbtp = truePeakLeftDbtp.load (relaxed);
    m.truePeakRightDbtp = truePeakRightDbtp.load (relaxed);
    m.peakDbtp = peakDbtp.load (relaxed);
    m.samplePeakDbfs = samplePeakDbfs.load (relaxed);
    m.samplePeakLeftDbfs = samplePeakLeftDbfs.load (relaxed);
    m.samplePeakRightDbfs = samplePeakRightDbfs.load (relaxed);
    m.dynamicRangeDb = dynamicRangeDb.load (relaxed);
    m.correlation = correlation.load (relaxed);
    m.sideToMidDb = sideToMidDb.load (relaxed);
    m.lowBandPower = lowBandPower.load (relaxed);
    m.transientsPerBeat = transientsPerBeat.load (relaxed);
    m.truePeakOver = truePeakOver.load (relaxed);
    m.truePeakProgrammeDbtp = truePeakProgrammeDbtp.load (relaxed);
    m.lufsMomentaryMax = lufsMomentaryMax.load (relaxed);
    m.lufsShortTermMax = lufsShortTermMax.load (relaxed);
    m.plrDb = plrDb.load (relaxed);
    m.psrDb = psrDb.load (relaxed);
    m.samplePeakProgrammeDbfs = samplePeakProgrammeDbfs.load (relaxed);
    m.rmsProgrammeDbfs = rmsProgrammeDbfs.load (relaxed);
    m.noiseFloorDbfs = noiseFloorDbfs.load (relaxed);
    return m;
}

bool AnalysisSnapshot::takeRecentTruePeak (float& out) const noexcept
{
    // Most blocks find nothing new (a pass every 16 ms, a block every few
    // ms): a plain load spares them the locked exchange.
    if (std::isnan (recentTruePeak.load (relaxed)))
        return false;

    // Taking by exchange means that a raise landing after the plain load is still returned, not
    // lost.
    const float v = recentTruePeak.exchange (none, std::memory_order_acquire);

    // The raise never stores NaN, so NaN here means a reset emptied the value between the plain
    // load and the exchange.
    if (std::isnan (v))
        return false;

    out = v;
    return true;
}

} // namespace orvale
