#pragma once

#include <cstddef>
#include <cstdint>

namespace orvale
{

/** CityHash64 exactly as in CityHash release 1.0, which cache keys and crash
    fingerprints were defined with (later releases hash differently). */
std::uint64_t cityHash64 (const char* data, std::size_t length) noexcept;

} // namespace orvale
