/*
 * Stands in for the display link on a platform without one. Each call that could start ticking
 * fails, which sends FrameScheduler to its timer.
 */
#include "ui/render/DisplayLink.h"

namespace orvale::render
{
namespace
{
constexpr std::int32_t unsupported = -6660;
}

std::int32_t DisplayLink::createWithActiveDisplays (Handle* link) noexcept
{
    // The handle is cleared so the caller also sees a null link.
    if (link != nullptr)
        *link = nullptr;

    return unsupported;
}

std::int32_t DisplayLink::setOutputCallback (Handle, OutputCallback, void*) noexcept { return unsupported; }
std::int32_t DisplayLink::start (Handle) noexcept { return unsupported; }
// Stop reports success and release does nothing, because no link can exist.
std::int32_t DisplayLink::stop (Handle) noexcept { return 0; }
void DisplayLink::release (Handle) noexcept {}

} // namespace orvale::render
