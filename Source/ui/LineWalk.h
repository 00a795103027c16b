#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>

namespace orvale::linewalk
{

/** floor for values well inside int's range, without a call into libm on
    targets without a rounding instruction. */
inline int floorInt (float x) noexcept
{
    const int i = (int) x;
    return i - (x < (float) i ? 1 : 0);
}

/** One step along a line's major axis: the part of the pixel column the
    segment spans (0..1), the line's centre across it, and how much a
    thickness measured across the line widens along the minor axis. */
struct Column
{
    int major;
    float along;
    float centre;
    float widen;
};

/** The pixels a column covers across the line for one thickness. */
struct Span
{
    int m0, m1;   // first and last pixel, inside the image; m1 < m0 when none
    float lo, hi; // the covered interval, in pixels

    /** Coverage of one pixel of the span, 0..255, the column's share
        included. */
    int coverageAt (int minor, float along) const noexcept
    {
        const float coverage = along * (std::min ((float) minor + 1.0f, hi) - std::max ((float) minor, lo));
        return std::min (255, (int) (coverage * 255.0f + 0.5f));
    }
};

inline Span spanOf (const Column& c, float thickness, int minorLimit) noexcept
{
    const float half = 0.5f * std::max (thickness, 0.0f) * c.widen;
    const float lo = c.centre - half, hi = c.centre + half;
    return { std::max (0, floorInt (std::max (lo, -1.0f))), std::min (minorLimit - 1, floorInt (std::min (hi, (float) minorLimit))), lo, hi };
}

/** Walks the segment a..b one pixel at a time along its major axis, inside
    an image of width x height, calling visit (column, steep) for every
    column it touches. A steep line's major axis is y. Non-finite ends draw
    nothing. */
template <typename Visit>
void walk (juce::Point<float> a, juce::Point<float> b, int width, int height, Visit&& visit)
{
    if (! (std::isfinite (a.x) && std::isfinite (a.y) && std::isfinite (b.x) && std::isfinite (b.y)))
        return;

    const bool steep = std::abs (b.y - a.y) > std::abs (b.x - a.x);

    if (steep)
    {
        std::swap (a.x, a.y);
        std::swap (b.x, b.y);
    }

    if (a.x > b.x)
        std::swap (a, b);

    const float dx = b.x - a.x, dy = b.y - a.y;
    const float slope = dx > 0.0f ? dy / dx : 0.0f;
    const float widen = std::sqrt (1.0f + slope * slope);
    const int majorLimit = steep ? height : width;
    const int first = std::max (0, floorInt (std::max (a.x - 0.5f, -1.0f)));
    const int last = std::min (majorLimit - 1, floorInt (std::min (b.x + 0.5f, (float) majorLimit)));
    const float from = dx > 0.0f ? a.x : a.x - 0.5f, to = dx > 0.0f ? b.x : a.x + 0.5f;

    for (int major = first; major <= last; ++major)
    {
        // The part of this column the segment spans; a point-like segment
        // still leaves a dot of its thickness.
        const float along = std::max (0.0f, std::min ((float) major + 1.0f, to) - std::max ((float) major, from));

        if (along <= 0.0f)
            continue;

        const float centre = a.y + slope * (juce::jlimit (a.x, b.x, (float) major + 0.5f) - a.x);
        visit (Column { major, along, centre, widen }, steep);
    }
}

} // namespace orvale::linewalk
