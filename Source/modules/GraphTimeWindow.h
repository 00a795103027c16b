#pragma once

namespace orvale
{

/** Which stretch of the session the loudness graph shows: the newest `span`
    seconds while it follows the present, or a stretch ending earlier once
    the user scrolled back. The span runs from 10 s to the whole session;
    zooming keeps the moment under the pointer where it is, scrolling to the
    present follows it again. Numbers only; message thread. */
class GraphTimeWindow
{
public:
    static constexpr double minimumSpan = 10.0;

    /** The stretch shown when the session is `now` seconds long. */
    double start (double now) const noexcept { return end (now) - span; }
    double end (double now) const noexcept;
    double getSpan() const noexcept { return span; }
    bool isFollowing() const noexcept { return following; }

    /** Follows the present again, keeping the span. */
    void follow() noexcept { following = true; }
    /** A span chosen from a list (follows the present). */
    void setSpan (double seconds, double now) noexcept;

    /** Zooms by factor (above 1 shows more time) about the moment at
        `anchor` (0 the left edge, 1 the right) of the shown stretch. While
        following, the right edge stays the present. */
    void zoom (double factor, double anchor, double now) noexcept;

    /** Moves the stretch by seconds (negative: back in time). Reaching the
        present follows it again. */
    void scroll (double seconds, double now) noexcept;

private:
    double longest (double now) const noexcept;

    double span = 45.0;
    double fixedEnd = 0.0;
    bool following = true;
};

} // namespace orvale
