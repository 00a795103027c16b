#pragma once

#include <cstdint>

namespace orvale::render
{

/** A display-synchronised tick: a callback once per display refresh on a
    thread of the platform's. The calls mirror the platform's (create for the
    active displays, set the output callback, start, stop, release; a
    non-zero result is a failure). Where the platform has no such facility
    (this one) create fails, and the caller ticks on a timer instead. */
struct DisplayLink
{
    using Handle = void*;
    using OutputCallback = std::int32_t (*) (void* context);

    static std::int32_t createWithActiveDisplays (Handle* link) noexcept;
    static std::int32_t setOutputCallback (Handle link, OutputCallback callback, void* context) noexcept;
    static std::int32_t start (Handle link) noexcept;
    static std::int32_t stop (Handle link) noexcept;
    static void release (Handle link) noexcept;
};

} // namespace orvale::render
