/*
 * Names each shutdown reason and implements the latch, where the compare-exchange lets exactly one
 * caller move shuttingDown from false to true.
 */
#include "VantorShutdownController.h"

namespace orvale
{

juce::String diagnostics::shutdownReasonToString (ShutdownReason r)
{
    switch (r)
    {
        case ShutdownReason::HostUnload:         return "HostUnload";
        case ShutdownReason::HostQuit:           return "HostQuit";
        case ShutdownReason::EditorClosed:       return "EditorClosed";
        case ShutdownReason::ProcessorDestroyed: return "ProcessorDestroyed";
        case ShutdownReason::None:
        default:                                 return "None";
    }
}

bool VantorShutdownController::beginShutdown (ShutdownReason r) noexcept
{
    bool expected = false;

    if (! shuttingDown.compare_exchange_strong (expected, true, std::memory_order_seq_cst))
        return false;

    // The reason is stored after the latch is set, so a reader that already sees isShuttingDown
    // true may still briefly read None.
    reason.store (r, std::memory_order_release);
    return true;
}

} // namespace orvale
