#pragma once

namespace orvale
{

/** How a view draws. The software image path is the only one in use; views
    that are handed another value keep drawing through it. */
enum class VisualBackend : int
{
    Software = 0
};

} // namespace orvale
