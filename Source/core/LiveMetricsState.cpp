/*
 * Passes readouts and signal-core frames into two separate TwoSlotExchange holders, so a reader of
 * one never waits on the other. Frames have their dB inputs turned into linear gain and get a
 * sequence number that grows by one per frame.
 */
#include "LiveMetricsState.h"

#include <cmath>

namespace orvale
{

LiveMetricsState::LiveMetricsState() = default;

void LiveMetricsState::publish (const Snapshot& s) noexcept
{
    snapshots.publish (s);
}

float LiveMetricsState::gainFromDb (float db) noexcept
{
    if (! std::isfinite (db))
        return std::numeric_limits<float>::quiet_NaN();

    // -120 dB and below counts as silence, so it gives exact zero rather than a tiny gain.
    if (db <= -120.0f)
        return 0.0f;

    // For example, -6 dB gives 10^(-0.3), about 0.501.
    return std::pow (10.0f, 0.05f * db);
}

void LiveMetricsState::publishSignalCoreFrame (float momentaryLufs, float peakDbtp, float correlation, float shortTermLufs) noexcept
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();

    SignalCoreFrame f;
    // The counter wraps like the 32-bit sequence it stands for; unsigned
    // arithmetic keeps that well defined.
    f.sequence = (int) ((unsigned) sequence.fetch_add (1, std::memory_order_relaxed) + 1u);
    f.momentaryGain = gainFromDb (momentaryLufs);
    f.peakGain = gainFromDb (peakDbtp);
    // Infinities are turned into NaN as well, so a reader only has to test for NaN.
    f.correlation = std::isfinite (correlation) ? correlation : nan;
    f.shortTermLufs = std::isfinite (shortTermLufs) ? shortTermLufs : nan;
    frames.publish (f);
}

LiveMetricsState::Snapshot LiveMetricsState::getLatest() const noexcept
{
    return snapshots.getLatest();
}

LiveMetricsState::SignalCoreFrame LiveMetricsState::readSignalCoreFrame() const noexcept
{
    return frames.getLatest();
}

} // namespace orvale
