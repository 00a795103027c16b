/*
 * Tracks which stretch of the session the graph shows, stored as a span plus either the live
 * present or a fixed right edge. Zoom and scroll change that state, and every edge is worked out
 * again from `now` on each query.
 */
#include "modules/GraphTimeWindow.h"

#include <algorithm>
#include <cmath>

namespace orvale
{

double GraphTimeWindow::longest (double now) const noexcept
{
    return std::max (minimumSpan, now);
}

double GraphTimeWindow::end (double now) const noexcept
{
    // While following, the right edge is the present, but never less than the span, so that a
    // session shorter than the span shows from 0.
    if (following)
        return std::max (now, span);

    // Never past the present, nor before the session's start.
    return std::clamp (fixedEnd, std::min (span, now), std::max (now, span));
}

void GraphTimeWindow::setSpan (double seconds, double now) noexcept
{
    span = std::clamp (std::isfinite (seconds) ? seconds : 45.0, minimumSpan, std::max (longest (now), seconds));
    following = true;
}

void GraphTimeWindow::zoom (double factor, double anchor, double now) noexcept
{
    if (! std::isfinite (factor) || factor <= 0.0)
        return;

    const double oldEnd = end (now);
    const double oldStart = oldEnd - span;
    const double next = std::clamp (span * factor, minimumSpan, longest (now));

    if (following)
    {
        span = next;
        return;
    }

    const double a = std::clamp (anchor, 0.0, 1.0);
    const double at = oldStart + a * span;
    span = next;
    // Keeps the moment at `anchor` at the same fraction of the width: end 200, span 45, anchor 0.5
    // puts 177.5 mid-window, and zooming to 90 gives fixedEnd 222.5.
    fixedEnd = at + (1.0 - a) * span;

    if (fixedEnd >= now)
        following = true;
}

void GraphTimeWindow::scroll (double seconds, double now) noexcept
{
    if (! std::isfinite (seconds) || seconds == 0.0)
        return;

    const double from = end (now);
    const double to = std::clamp (from + seconds, std::min (span, now), std::max (now, span));

    if (to >= now && seconds > 0.0)
    {
        following = true;
        return;
    }

    following = false;
    fixedEnd = to;
}

} // namespace orvale
