#pragma once

#include "TwoSlotExchange.h"

#include <atomic>
#include <cstdint>
#include <limits>

namespace orvale
{

/** Latest-value holder of a few readouts and of the signal-core frame, kept
    current every block by the audio thread for any reader. */
class LiveMetricsState
{
public:
    static constexpr double notAvailable = std::numeric_limits<double>::quiet_NaN();

    struct Snapshot
    {
        double integratedLufs = notAvailable;
        double shortTermLufs = notAvailable;
        double loudnessRangeLu = notAvailable;
        double peakDbtp = notAvailable;
        double dynamicRangeDb = notAvailable;
        double correlation = notAvailable;
        double lowBandPower = notAvailable;
        double timeSeconds = notAvailable;
        bool truePeakOver = false;
        std::int64_t frameIndex = 0;
    };

    struct SignalCoreFrame
    {
        float momentaryGain = std::numeric_limits<float>::quiet_NaN();
        float peakGain = std::numeric_limits<float>::quiet_NaN();
        float correlation = std::numeric_limits<float>::quiet_NaN();
        float shortTermLufs = std::numeric_limits<float>::quiet_NaN();
        int sequence = 0;
    };

    LiveMetricsState();

    /** Audio thread. */
    void publish (const Snapshot& s) noexcept;

    /** Audio thread. Takes momentary loudness and peak in dB; both become linear
        gain (NaN when not finite, 0 at or below -120 dB). */
    void publishSignalCoreFrame (float momentaryLufs, float peakDbtp, float correlation, float shortTermLufs) noexcept;

    /** Any thread. */
    Snapshot getLatest() const noexcept;
    SignalCoreFrame readSignalCoreFrame() const noexcept;

    /** dB to linear gain with the frame's rules for missing values. */
    static float gainFromDb (float db) noexcept;

private:
    TwoSlotExchange<Snapshot> snapshots;
    TwoSlotExchange<SignalCoreFrame> frames;
    std::atomic<int> sequence { 0 };
};

} // namespace orvale
