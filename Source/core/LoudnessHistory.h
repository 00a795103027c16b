#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

namespace orvale
{

/** The session's loudness history: one point every 100 ms of audio since the
    instance started (momentary, short-term and running integrated loudness,
    the true and sample peaks of the interval, the dynamic range), whether
    the editor is open or not. Point n stands for the 100 ms that end at
    (n + 1) / 10 s of the session's audio. A point is either measured or a
    gap (the transport stood and nothing but digital silence arrived), and
    carries marks for a loudness reset, a transport stop and a jump.

    The store holds the newest capacity points (about 3 h 38 min); older ones
    are dropped. Besides the points it keeps decimated levels (each entry
    the largest values of 2^k points, k from firstLevel) so a view of the
    whole session reads a few entries per pixel instead of every point.

    One writer thread appends (the analysis worker; never the audio thread),
    any number of readers read points and entries that are complete. Storage
    is allocated once; pages are touched only as the session fills them. */
class LoudnessHistory
{
public:
    static constexpr double pointSeconds = 0.1;
    static constexpr int capacityLog2 = 17;
    static constexpr std::int64_t capacity = std::int64_t { 1 } << capacityLog2;
    static constexpr int firstLevel = 4;
    static constexpr int lastLevel = capacityLog2 - 1;

    enum Series
    {
        momentary = 0,
        shortTerm,
        integrated,
        truePeak,
        samplePeak,
        dynamicRange,
        numSeries
    };

    enum Flags : std::uint8_t
    {
        measured = 1,
        resetMark = 2,
        stopMark = 4,
        jumpMark = 8
    };

    /** Values are dB (LUFS, dBTP, dBFS); NaN or -120 and below mean no
        reading and read back as NaN. */
    struct Point
    {
        std::array<float, numSeries> values {};
        std::uint8_t flags = 0;

        bool isMeasured() const noexcept { return (flags & measured) != 0; }
        bool has (Flags f) const noexcept { return (flags & f) != 0; }
    };

    LoudnessHistory();

    /** Writer: appends the next point (drops the oldest when full). */
    void append (const Point& point) noexcept;

    /** Points appended since the start (the newest is size() - 1). */
    std::int64_t size() const noexcept { return written.load (std::memory_order_acquire); }
    /** The oldest point still held. */
    std::int64_t firstHeld() const noexcept;
    /** Seconds of session audio the points cover. */
    double durationSeconds() const noexcept { return (double) size() * pointSeconds; }

    /** Reader: point `index`; false when it was dropped or not yet written. */
    bool read (std::int64_t index, Point& out) const noexcept;

    /** Reader: the largest values and every mark of the 2^level points from
        entry * 2^level on (level from firstLevel to lastLevel); false while
        that stretch is not complete or was dropped. A value stays NaN when
        no point of the stretch measured it; the entry is measured when any
        point was. */
    bool readLevel (int level, std::int64_t entry, Point& out) const noexcept;

    /** The largest values and the marks of points [first, last), from the
        levels where whole entries fit and from the points elsewhere. */
    Point summarise (std::int64_t first, std::int64_t last) const noexcept;

    /** Merges b into a: larger values, marks or'ed. */
    static void merge (Point& a, const Point& b) noexcept;

    /** Bytes the store holds for `points` points (what a session of that
        length costs), levels included. */
    static std::size_t bytesFor (std::int64_t points) noexcept;

private:
    /** A point as stored: six values in hundredths of a dB and the flags,
        packed in two words that readers load as atomics, so a slot the
        writer reuses after a lap is never a data race; a read of a point
        the writer may have overwritten meanwhile is recognised by its
        index and dropped. */
    struct Stored
    {
        std::uint64_t a, b;
    };

    static constexpr std::int16_t noValue = std::numeric_limits<std::int16_t>::min();
    static std::int16_t pack (float db) noexcept;
    static float unpack (std::int16_t v) noexcept;
    static Stored store (const Point& p) noexcept;
    static Point load (const Stored& s) noexcept;
    static void put (std::uint64_t* words, std::int64_t slot, const Stored& s) noexcept;
    static Stored get (const std::uint64_t* words, std::int64_t slot) noexcept;

    std::unique_ptr<std::uint64_t[]> points;
    std::array<std::unique_ptr<std::uint64_t[]>, lastLevel + 1> levels;
    std::array<Point, lastLevel + 1> pending {}; // each level's entry being filled (writer only)
    std::atomic<std::int64_t> written { 0 };
};

} // namespace orvale
