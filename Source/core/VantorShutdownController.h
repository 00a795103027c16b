#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

namespace orvale
{

/** Why a shutdown began. */
enum class ShutdownReason : std::uint8_t
{
    None = 0,
    HostUnload = 1,
    HostQuit = 2,
    EditorClosed = 3,
    ProcessorDestroyed = 4
};

namespace diagnostics
{
    /** The reason's name; any value outside the enumeration gives "None". */
    juce::String shutdownReasonToString (ShutdownReason reason);
}

/** A one-shot latch: the first caller of beginShutdown wins and records its
    reason; every later call is refused. Safe from any thread. */
class VantorShutdownController
{
public:
    /** True for the single caller that started the shutdown. */
    bool beginShutdown (ShutdownReason reason) noexcept;

    /** Sequentially consistent, like the latch itself: callers pair it with
        a count of callbacks in flight (see beginShutdown's users). */
    bool isShuttingDown() const noexcept { return shuttingDown.load (std::memory_order_seq_cst); }
    ShutdownReason getReason() const noexcept { return reason.load (std::memory_order_acquire); }

private:
    std::atomic<bool> shuttingDown { false };
    std::atomic<ShutdownReason> reason { ShutdownReason::None };
};

} // namespace orvale
