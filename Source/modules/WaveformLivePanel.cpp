/*
 * Drains two FIFOs, one of per-block channel peaks and one of band colour records, and turns them
 * into per-point histories whose length follows the width and the window seconds.
 * refreshEnvelopeHistory runs the whole path: pop both FIFOs, decide whether to update, restart on
 * a rate change or a pending reset, rebin when the span changes, fold records into partial points,
 * pad to length, smooth, and build a content key for the repaint request. Painting reads only the
 * raw and smoothed histories. It draws either coloured columns or, when expanded, a detail
 * waveform above a mid/side overview, using shared scratch vectors and one reusable path.
 */
#include "modules/WaveformLivePanel.h"

#include "ui/VantorTypography.h"
#include "ui/ThemeManager.h"
#include "ui/UIThemeTokens.h"
#include "ui/DrawnText.h"

#include <algorithm>
#include <cmath>

namespace orvale
{
namespace
{
// Colour of clipped columns and of the outlines drawn on clipped runs.
constexpr juce::uint32 clipColour = 0xFFFF3B30;

float clamp01 (float x) noexcept { return juce::jlimit (0.0f, 1.0f, x); }

// Example: toDb (0.5, 1.0e-9f) is about -6.02; a zero level gives 20 × log10 (1e-9) = -180.
float toDb (float linear, float floor) noexcept { return 20.0f * std::log10 (std::max (linear, floor)); }

/** Reads every record ready in a FIFO into out (sized to its capacity). */
template <typename Fifo, typename Record>
int popAll (Fifo* fifo, std::vector<Record>& out)
{
    // A null FIFO leaves out untouched and reports nothing popped.
    if (fifo == nullptr)
        return 0;

    // Sized to the capacity so both copies below always fit; entries past the returned count keep
    // stale records and must not be read.
    out.resize ((std::size_t) Fifo::capacity);
    auto& f = fifo->getFifo();
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    // Asking for the whole capacity returns everything ready, split into two runs when it wraps
    // the end of the storage.
    f.prepareToRead (Fifo::capacity, start1, size1, start2, size2);
    const auto* storage = fifo->getStorage();
    std::copy (storage + start1, storage + start1 + size1, out.begin());
    std::copy (storage + start2, storage + start2 + size2, out.begin() + size1);
    f.finishedRead (size1 + size2);
    return size1 + size2;
}

/** Appends x after dropping the oldest entries so that at most h remain. */
template <typename T>
void pushBounded (std::vector<T>& history, const T& x, std::size_t h)
{
    if (h == 0)
        return;

    // Example: with 10 entries and h 10, one is dropped before the push; if h shrank to 4, seven
    // are dropped and the push leaves 4.
    if (history.size() >= h)
        history.erase (history.begin(), history.begin() + (std::ptrdiff_t) (history.size() - h + 1));

    history.push_back (x);
}

/** Keeps the newest h entries, padding the front with empty ones. */
template <typename T>
void fitFront (std::vector<T>& history, std::size_t h)
{
    // The newest entries sit at the back, so trimming and padding both happen at the front (the
    // oldest, left-hand side).
    if (history.size() > h)
        history.erase (history.begin(), history.begin() + (std::ptrdiff_t) (history.size() - h));
    else if (history.size() < h)
        history.insert (history.begin(), h - history.size(), T {});
}

/** Re-divides a history of points of oldSpan samples into newLength points of
    newSpan samples, newest aligned, so a resize keeps the picture in time.
    Each old point lands in the one new point its centre falls in (merged
    with the others there) or, when the points get shorter, each new point
    takes the old point under its centre: a point never reaches two
    neighbours, so the many resizes of a window drag cannot widen a peak
    step by step into a block. */
template <typename T, typename Merge>
void rebinHistory (std::vector<T>& history, std::vector<T>& scratch, double oldSpan, std::size_t newLength, double newSpan, Merge merge)
{
    const auto oldLength = history.size();
    scratch.assign (newLength, T {});

    if (oldLength > 0 && newLength > 0)
    {
        if (newSpan >= oldSpan)
        {
            std::vector<bool> filled (newLength, false);

            for (std::size_t k = 0; k < oldLength; ++k)
            {
                // Age in samples of the old point's centre, counted back from now. Example:
                // oldSpan 100, newest k gives 50 and the one before gives 150; with newSpan 200
                // both floor to 0 and merge into the newest new point.
                const double age = ((double) (oldLength - 1 - k) + 0.5) * oldSpan;
                const auto fromNewest = (std::size_t) std::floor (age / newSpan);

                // Old points older than the whole new window are dropped.
                if (fromNewest >= newLength)
                    continue;

                const auto j = newLength - 1 - fromNewest;
                // The first old point to land in a new point is copied, and later ones are merged
                // into it.
                scratch[j] = filled[j] ? merge (scratch[j], history[k]) : history[k];
                filled[j] = true;
            }
        }
        else
        {
            for (std::size_t j = 0; j < newLength; ++j)
            {
                // Example: newSpan 50, oldSpan 100: the two newest new points have centre ages 25
                // and 75, both floor to old point 0, so each old point is repeated twice. New
                // points older than the old history stay empty.
                const double age = ((double) (newLength - 1 - j) + 0.5) * newSpan;
                const auto fromNewest = (std::size_t) std::floor (age / oldSpan);

                if (fromNewest < oldLength)
                    scratch[j] = history[oldLength - 1 - fromNewest];
            }
        }
    }

    // The old history's buffer ends up in scratch, so the next rebin reuses it.
    history.swap (scratch);
}

WaveColourSample mergeColour (const WaveColourSample& a, const WaveColourSample& b) noexcept
{
    // Levels and clip ratio take the maximum, sample counts add up, and a clip in either marks the
    // result.
    return { std::max (a.low, b.low), std::max (a.mid, b.mid), std::max (a.high, b.high), std::max (a.largest, b.largest),
             std::max (a.clipRatio, b.clipRatio), a.numSamples + b.numSamples, a.clipped || b.clipped };
}

// One-pole smoothing run from oldest to newest, seeded by the first value, with every input
// clamped to 0..1. The output always has the input's size, so an empty input gives an empty
// output.
void smoothLevels (const std::vector<float>& raw, std::vector<float>& out)
{
    out.resize (raw.size());

    if (raw.empty())
        return;

    float s = clamp01 (raw[0]);
    out[0] = s;

    for (std::size_t i = 1; i < raw.size(); ++i)
    {
        s += (clamp01 (raw[i]) - s) * WaveformLivePanel::smoothing;
        out[i] = s;
    }
}

/** A history's value at a fraction of its length, linearly interpolated. */
float valueAt (const std::vector<float>& history, float fraction) noexcept
{
    if (history.empty())
        return 0.0f;

    if (history.size() == 1)
        return history[0];

    // Fraction 0 is the oldest point and 1 the newest. Example: size 5 and fraction 0.6 give
    // position 2.4, i = 2 and t = 0.4.
    const float position = juce::jlimit (0.0f, 1.0f, fraction) * (float) (history.size() - 1);
    // The cap keeps i + 1 in range at fraction 1: position 4 gives i = 3 and t = 1, which lands
    // exactly on the last point.
    const auto i = std::min ((std::size_t) position, history.size() - 2);
    const float t = position - (float) i;
    return history[i] + (history[i + 1] - history[i]) * t;
}

} // namespace

WaveformLivePanel::WaveformLivePanel() : ModuleView (30, true)
{
    setOpaque (true);
    // Reserving the full capacities here means the resize in popAll does not allocate during
    // refreshes.
    poppedLevels.reserve ((std::size_t) LevelFifo::capacity);
    poppedColours.reserve ((std::size_t) BandFifo::capacity);
}

void WaveformLivePanel::activeChanged()
{
    // Records queued while the panel was inactive are dropped, and the history starts empty.
    if (isActive())
        discardQueued();
}

void WaveformLivePanel::expandedChanged()
{
    // The hover readout exists only in the expanded view.
    if (! isExpanded())
        clearHover();

    repaint();
}

WaveformLivePanel::~WaveformLivePanel()
{
    stopTimer();
}

void WaveformLivePanel::setFifos (LevelFifo* level, BandFifo* band)
{
    // Setting the same pair again keeps both the queued records and the history.
    if (level == levelFifo && band == bandFifo)
        return;

    levelFifo = level;
    bandFifo = band;
    // What queued up before this panel read the FIFOs is old, and a full FIFO
    // dropped whatever came after it: begin with what arrives from now on.
    // Detaching keeps the picture.
    if (level != nullptr || band != nullptr)
        discardQueued();
}

void WaveformLivePanel::setDisplayGain (float gain) noexcept
{
    // A non-finite gain falls back to 1, and any other gain is limited to 0..16.
    displayGain = std::isfinite (gain) ? juce::jlimit (0.0f, 16.0f, gain) : 1.0f;
}

void WaveformLivePanel::setOverlayEnabled (bool shouldShow)
{
    overlay = shouldShow;
    repaint();
}

void WaveformLivePanel::setWindowSeconds (double seconds)
{
    // A new value takes effect at the next refresh, where the changed span makes the history
    // rebin.
    windowSeconds = std::isfinite (seconds) ? juce::jlimit (1.0, 600.0, seconds) : 10.0;
}

void WaveformLivePanel::setAutoScroll (bool shouldScroll)
{
    if (shouldScroll == autoScroll)
        return;

    autoScroll = shouldScroll;

    // Resuming starts from an empty picture rather than joining the frozen history to new records
    // across a gap.
    if (autoScroll)
        discardQueued();
}

// Both FIFOs are emptied and the records thrown away, then the histories are cleared.
void WaveformLivePanel::discardQueued()
{
    popEnvelopeFifo();
    popWaveColourFifo();
    startFresh();
}

void WaveformLivePanel::startFresh()
{
    // Only the histories, partial points and pending flag are reset; sampleRate and
    // samplesPerPoint keep their values, so the next refresh only rebins when the span really
    // differs.
    for (auto* v : { &rawLeft, &rawRight, &rawMid, &rawSide, &smoothLeft, &smoothRight, &smoothMid, &smoothSide })
        v->clear();

    rawColour.clear();
    smoothColour.clear();
    pendingLevel = {};
    pendingColour = {};
    resetPending = false;
}

int WaveformLivePanel::popEnvelopeFifo()
{
    // The count tells refreshEnvelopeHistory how many entries of poppedLevels are valid.
    levelsPopped = popAll (levelFifo, poppedLevels);
    return levelsPopped;
}

int WaveformLivePanel::popWaveColourFifo()
{
    coloursPopped = popAll (bandFifo, poppedColours);
    return coloursPopped;
}

void WaveformLivePanel::pushValue (std::vector<float>& history, float x, std::size_t h)
{
    // Points store magnitudes, so a negative peak counts as much as a positive one.
    pushBounded (history, std::abs (x), h);
}

std::size_t WaveformLivePanel::historyLengthFor (int width, double seconds) noexcept
{
    // Example: width 400 gives 400 points at 10 s, 2400 at 60 s (factor 6), and 200 at 2 s (factor
    // held at 0.5).
    const double points = (double) std::max (width, 1) * juce::jlimit (0.5, 6.0, seconds / 10.0);
    // Never fewer than one point, even for a zero or negative width.
    return (std::size_t) std::max (1.0, std::trunc (points));
}

bool WaveformLivePanel::canUpdate() const
{
    if (! updatesEnabled || getWidth() <= 0 || getHeight() <= 0)
        return false;

    // Visible up the whole chain, not only on a desktop, so a panel painted
    // off-screen still updates.
    for (auto* c = static_cast<const juce::Component*> (this); c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;

    return true;
}

double WaveformLivePanel::currentSampleRate() const noexcept
{
    // The shared atomic rate wins when supplied; otherwise the snapshot's rate is used. A
    // non-finite or non-positive rate falls back to 48000.
    const double rate = audioSampleRate != nullptr ? audioSampleRate->load (std::memory_order_relaxed) : lastSnapshot.sampleRate;
    return std::isfinite (rate) && rate > 0.0 ? rate : 48000.0;
}

void WaveformLivePanel::refreshEnvelopeHistory()
{
    popEnvelopeFifo();
    popWaveColourFifo();

    if (! canUpdate())
    {
        // Records drained while hidden are lost, so the next update starts fresh instead of
        // joining old and new history across the gap.
        if (levelsPopped + coloursPopped > 0)
            resetPending = true;

        return;
    }

    // Frozen: the FIFOs keep draining, the picture stays.
    if (! autoScroll)
        return;

    const double rate = currentSampleRate();

    // Records around a rate change may come from either rate: drop them and
    // start again rather than draw them at the wrong time scale.
    if (rate != sampleRate)
    {
        sampleRate = rate;
        startFresh();
        // Zeroing the counts keeps the records just popped from being appended.
        levelsPopped = coloursPopped = 0;
    }

    if (resetPending)
        startFresh();

    const auto h = historyLengthFor (getWidth(), windowSeconds);
    // Samples per point. Example: 10 s at 48000 Hz with 400 points gives 1200, and the span never
    // drops below one sample.
    const double span = std::max (1.0, windowSeconds * sampleRate / (double) h);

    // A rebin needs a previous span (samplesPerPoint > 0) and a relative change above 1e-9. This
    // happens when the width or the window seconds change.
    if (samplesPerPoint > 0.0 && std::abs (span - samplesPerPoint) > 1.0e-9 * span)
        rebin (h, span);

    samplesPerPoint = span;

    // Levels are appended before the padding, so new points push the oldest out at the front.
    for (int i = 0; i < levelsPopped; ++i)
        appendLevel (poppedLevels[(std::size_t) i], h);

    for (int i = 0; i < coloursPopped; ++i)
        appendColour (poppedColours[(std::size_t) i], h);

    // Every raw history ends exactly h long; buildWaveColumns relies on the colour history
    // matching the level history's size.
    fitToLength (h);
    smoothLevels (rawLeft, smoothLeft);
    smoothLevels (rawRight, smoothRight);
    smoothLevels (rawMid, smoothMid);
    smoothLevels (rawSide, smoothSide);
    smoothWaveHistory();

    // Silence scrolling through a history that is already silent draws the
    // same picture: only a change is painted.
    ContentKey key;
    // Every setting that changes the drawing goes into the key alongside the smoothed data.
    key.add (displayGain).add (overlay).add (windowSeconds).add (hostPlaying);

    // The diagnostics strip reads the clock.
    if (overlay)
        key.add (lastSnapshot.timeSeconds).add (levelFifo != nullptr ? levelFifo->getNumReady() : 0);

    for (const auto* v : { &smoothLeft, &smoothRight, &smoothMid, &smoothSide })
        key.addRange (v->data(), v->size()).add (v->size());

    for (const auto& c : smoothColour)
        key.add (c.low).add (c.mid).add (c.high).add (c.largest).add (c.clipRatio).add (c.clipped);

    noteContentChanged (repaints.request (*this, key.value()));
}

void WaveformLivePanel::appendLevel (const EnvelopePoint& p, std::size_t h)
{
    // A block longer than the history adds nothing the newest points don't show.
    double remaining = std::min ((double) std::max (p.numSamples, 0), (double) (h + 1) * samplesPerPoint);
    auto& acc = pendingLevel;

    while (remaining > 0.0)
    {
        // The record's peaks enter the partial point before the check, so a record that only
        // partly fills a point still counts in it.
        acc.peaks.peakLeft = std::max (acc.peaks.peakLeft, std::abs (p.peakLeft));
        acc.peaks.peakRight = std::max (acc.peaks.peakRight, std::abs (p.peakRight));
        acc.peaks.peakMid = std::max (acc.peaks.peakMid, std::abs (p.peakMid));
        acc.peaks.peakSide = std::max (acc.peaks.peakSide, std::abs (p.peakSide));
        // The span is fractional, so need may be fractional too. Example: span 1200 with 1000
        // samples pending and a 512-sample record: 200 complete the point and 312 start the next
        // one.
        const double need = samplesPerPoint - acc.samples;

        if (remaining < need)
        {
            acc.samples += remaining;
            return;
        }

        remaining -= need;
        pushValue (rawLeft, acc.peaks.peakLeft, h);
        pushValue (rawRight, acc.peaks.peakRight, h);
        pushValue (rawMid, acc.peaks.peakMid, h);
        pushValue (rawSide, acc.peaks.peakSide, h);
        // Each completed point starts the next from zero peaks; the remaining samples then refill
        // it from this same record.
        acc = {};
    }
}

void WaveformLivePanel::appendColour (const WaveColourSample& c, std::size_t h)
{
    double remaining = std::min ((double) std::max (c.numSamples, 0), (double) (h + 1) * samplesPerPoint);
    auto& acc = pendingColour;

    while (remaining > 0.0)
    {
        acc.colour = mergeColour (acc.colour, c);
        const double need = samplesPerPoint - acc.samples;

        if (remaining < need)
        {
            acc.samples += remaining;
            return;
        }

        remaining -= need;
        // The stored count is the span rounded, not the sum of the merged record counts.
        acc.colour.numSamples = (int) std::lround (samplesPerPoint);
        pushBounded (rawColour, acc.colour, h);
        acc = {};
    }
}

void WaveformLivePanel::rebin (std::size_t newLength, double newSpan)
{
    auto maxOf = [] (float a, float b) { return std::max (a, b); };

    for (auto* v : { &rawLeft, &rawRight, &rawMid, &rawSide })
        rebinHistory (*v, rebinScratch, samplesPerPoint, newLength, newSpan, maxOf);

    rebinHistory (rawColour, rebinColourScratch, samplesPerPoint, newLength, newSpan, mergeColour);

    // The partial point keeps its samples, now counted against the new span.
    pendingLevel.samples = std::min (pendingLevel.samples, newSpan * 0.999);
    pendingColour.samples = std::min (pendingColour.samples, newSpan * 0.999);
}

void WaveformLivePanel::fitToLength (std::size_t h)
{
    for (auto* v : { &rawLeft, &rawRight, &rawMid, &rawSide })
        fitFront (*v, h);

    fitFront (rawColour, h);
}

// Applies the same one-pole smoothing as the level histories to each band field. The sample count
// is copied, and a point is marked clipped when its smoothed clip ratio passes 0.02 or its raw
// point was flagged.
void WaveformLivePanel::smoothWaveHistory()
{
    smoothColour.resize (rawColour.size());

    if (rawColour.empty())
        return;

    WaveColourSample s = rawColour[0];

    for (std::size_t i = 0; i < rawColour.size(); ++i)
    {
        const auto& x = rawColour[i];

        if (i > 0)
        {
            s.low += (x.low - s.low) * smoothing;
            s.mid += (x.mid - s.mid) * smoothing;
            s.high += (x.high - s.high) * smoothing;
            s.largest += (x.largest - s.largest) * smoothing;
            s.clipRatio += (x.clipRatio - s.clipRatio) * smoothing;
        }

        s.numSamples = x.numSamples;
        s.clipped = s.clipRatio > 0.02f || x.clipped;
        smoothColour[i] = s;
    }
}

WaveColourSample WaveformLivePanel::sampleWaveColour (float fraction) const
{
    // Falls back to the raw history while the smoothed one is empty.
    const auto& history = smoothColour.empty() ? rawColour : smoothColour;

    if (history.empty())
        return {};

    if (history.size() == 1)
        return history[0];

    const float position = juce::jlimit (0.0f, 1.0f, fraction) * (float) (history.size() - 1);
    const auto i = std::min ((std::size_t) position, history.size() - 2);
    const float t = position - (float) i;
    const auto& a = history[i];
    const auto& b = history[i + 1];
    auto lerp = [t] (float x, float y) { return x + (y - x) * t; };

    WaveColourSample s { lerp (a.low, b.low), lerp (a.mid, b.mid), lerp (a.high, b.high), lerp (a.largest, b.largest),
                         lerp (a.clipRatio, b.clipRatio), a.numSamples, a.clipped || b.clipped };
    s.clipped = s.clipped || s.clipRatio > 0.02f;
    return s;
}

float WaveformLivePanel::sampleCombinedEnvelope (const std::vector<float>& a, const std::vector<float>& b, float fraction) const
{
    // At each fraction the louder of the two channels wins.
    return std::max (valueAt (a, fraction), valueAt (b, fraction));
}

juce::Colour WaveformLivePanel::paletteColour (float levelDb, bool clipped) noexcept
{
    // A clip or any level at or above 0 dB gets the clip colour.
    if (clipped || levelDb >= 0.0f)
        return juce::Colour (clipColour);

    struct Step { float floorDb; juce::uint32 argb; };
    static constexpr Step steps[] = { { -3.0f, 0xFFFF6A00 },  { -6.0f, 0xFFFFB000 },  { -9.0f, 0xFFFFD34D },  { -12.0f, 0xFF7CFF6B },
                                      { -15.0f, 0xFF00D6A3 }, { -20.0f, 0xFF00C2FF }, { -25.0f, 0xFF2A7BFF }, { -30.0f, 0xFF6A5CFF },
                                      { -35.0f, 0xFF9B4DFF }, { -40.0f, 0xFFC13BFF } };

    // Steps are scanned from the loudest floor down, so the first floor the level reaches wins.
    // Example: -7 dB fails -3 and -6 and takes the -9 dB step; anything below -40 dB gets the dark
    // fallback.
    for (const auto& s : steps)
        if (levelDb >= s.floorDb)
            return juce::Colour (s.argb);

    return juce::Colour (0xFF2B2F3A);
}

juce::Colour WaveformLivePanel::visibleBandColour (juce::Colour colour, bool clipped)
{
    if (clipped)
        return juce::Colour (clipColour);

    // Saturation gets a small lift, and brightness is held within 0.2..0.75 so columns never go
    // black or wash out; the hue is kept.
    return juce::Colour::fromHSV (colour.getHue(),
                                  juce::jlimit (0.0f, 1.0f, colour.getSaturation() * 1.1f + 0.02f),
                                  juce::jlimit (0.2f, 0.75f, colour.getBrightness() * 1.08f + 0.03f),
                                  1.0f);
}

const std::vector<WaveformLivePanel::Column>& WaveformLivePanel::buildWaveColumns (int contentWidth)
{
    // At least two columns, even when the area is narrower.
    const auto n = (std::size_t) std::max (contentWidth, 2);
    columns.assign (n, Column {});
    const auto h = rawLeft.size();

    if (h == 0)
        return columns;

    const auto& colours = smoothColour.empty() ? rawColour : smoothColour;

    for (std::size_t i = 0; i < n; ++i)
    {
        // Each column covers history points [start, end). Example: h 400 and n 200 give points 2i
        // and 2i + 1; h 100 and n 400 give one point repeated over four columns.
        const auto start = std::min (h - 1, h * i / n);
        // Rounding up and clamping to at least start + 1 keeps every column non-empty and inside
        // the history.
        const auto end = std::clamp ((h * (i + 1) + n - 1) / n, start + 1, h);
        float maxSmooth = 0.0f, sumSmooth = 0.0f, maxRaw = 0.0f, minRaw = 1.0e9f;

        // The louder channel, as the expanded view shows it.
        for (auto k = start; k < end; ++k)
        {
            const float raw = std::max (rawLeft[k], rawRight[k]);
            // Smoothed values are used only when their size matches; otherwise the raw value
            // stands in.
            const float smooth = smoothLeft.size() == h ? std::max (smoothLeft[k], smoothRight[k]) : raw;
            maxSmooth = std::max (maxSmooth, smooth);
            sumSmooth += smooth;
            maxRaw = std::max (maxRaw, raw);
            minRaw = std::min (minRaw, raw);
        }

        auto& c = columns[i];
        // Mostly the smoothed maximum, blended with the smoothed mean, but never below the raw
        // maximum, so a short spike keeps its full height.
        c.peak = std::max (0.74f * maxSmooth + 0.26f * sumSmooth / (float) (end - start), maxRaw);
        // minRaw always takes a real value, because every column covers at least one point.
        c.floor = std::min (c.peak, minRaw);
        c.clipped = c.peak >= 1.0f;

        // Band data marks clips; the height and the palette come from the
        // peaks alone (a band level is a scaled RMS, not a peak).
        if (colours.size() == h)
            for (auto k = start; k < end; ++k)
                c.clipped = c.clipped || colours[k].clipped || colours[k].clipRatio > 0.002f;
    }

    // Each neighbour is read before it is overwritten, because previousPeak stores the unmodified
    // value, so the filter works on the first pass's peaks only.
    float previousPeak = columns[0].peak, previousFloor = columns[0].floor;

    for (std::size_t j = 0; j < n; ++j)
    {
        auto& c = columns[j];
        const float peak = c.peak, floor = c.floor;
        const float nextPeak = j + 1 < n ? columns[j + 1].peak : peak;
        const float nextFloor = j + 1 < n ? columns[j + 1].floor : floor;
        // The filter weights are 1/4, 1/2, 1/4, and it never lowers a peak by more than 10%.
        // Example: a lone 1.0 between zeros filters to 0.5 but keeps 0.9.
        c.peak = std::max ((2.0f * peak + previousPeak + nextPeak) * 0.25f, 0.9f * peak);
        c.floor = juce::jlimit (0.0f, c.peak, std::max ((2.0f * floor + previousFloor + nextFloor) * 0.25f, 0.9f * floor));
        // The dB level comes from the filtered peak, which is the value the palette and the height
        // both use.
        c.levelDb = toDb (c.peak, 1.0e-9f);
        previousPeak = peak;
        previousFloor = floor;
    }

    return columns;
}

juce::Rectangle<float> WaveformLivePanel::contentArea() const
{
    // The same 5-pixel inset is used by the painting and by the hover mapping, so the hover
    // fraction lines up with the drawn columns.
    return getLocalBounds().toFloat().reduced (5.0f);
}

void WaveformLivePanel::paint (juce::Graphics& g)
{
    const auto& t = tokens();
    const auto bounds = getLocalBounds().toFloat();
    g.fillAll (t.surfaceRaised.brighter (0.05f));
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.drawRect (bounds, 1.0f);

    auto content = contentArea();

    if (content.isEmpty())
        return;

    auto centreLine = [&g] (juce::Rectangle<float> area)
    {
        g.setColour (juce::Colours::white.withAlpha (0.04f));
        g.fillRect (area.getX(), std::floor (area.getCentreY()), area.getWidth(), 1.0f);
    };

    if (! isExpanded())
    {
        centreLine (content);
        drawWaveColour (g, content);
        drawTimeAxis (g, content);
    }
    else
    {
        // Example: content 200 px high gives a 126 px detail area, a 4 px gap and a 70 px
        // overview.
        const float detailHeight = std::max (content.getHeight() - (0.35f * content.getHeight() + 4.0f), 0.0f);
        const auto detail = content.removeFromTop (detailHeight);
        content.removeFromTop (4.0f);
        const auto overview = content;

        centreLine (detail);
        centreLine (overview);
        drawExpandedDetailWaveform (g, detail);
        drawTimeAxis (g, detail);
        drawChannel (g, overview, smoothMid, VantorTheme::reduceSaturation (juce::Colour (0xFF4A9EFF), 0.74f).withAlpha (0.65f));
        drawChannel (g, overview, smoothSide, VantorTheme::reduceSaturation (juce::Colour (0xFFB586FF), 0.74f).withAlpha (0.55f));

        g.setColour (juce::Colours::white.withAlpha (0.6f));
        g.setFont (juce::Font (11.0f));
        DrawnText::draw (g, "Detail", detail.withHeight (16.0f).withTrimmedLeft (4.0f), juce::Justification::centredLeft, false);
        DrawnText::draw (g, "Overview", overview.withHeight (16.0f).withTrimmedLeft (4.0f), juce::Justification::centredLeft, false);

        if (hover.isActive())
        {
            g.setColour (juce::Colours::white.withAlpha (0.25f));
            // The hover marker spans the full panel height, not just the detail area.
            g.fillRect (std::floor (hover.getPosition().x), bounds.getY() + 5.0f, 1.0f, bounds.getHeight() - 10.0f);
        }
    }

    if (overlay)
        drawOverlay (g);
}

double WaveformLivePanel::timeLabelStep (double windowSeconds, float width) noexcept
{
    // The smallest step whose labels sit at least 70 px apart. Example: 700 px over 10 s gives 1
    // s; 350 px over 60 s gives 15 s, because 10 s steps are only about 58 px apart.
    for (double step : { 1.0, 2.0, 5.0, 10.0, 15.0, 30.0 })
        if (width * (float) (step / std::max (windowSeconds, 0.001)) >= 70.0f)
            return step;

    return 60.0;
}

void WaveformLivePanel::drawTimeAxis (juce::Graphics& g, juce::Rectangle<float> area)
{
    // Seconds before now along the foot of the picture, the newest at the
    // right edge; left out where they would crowd the waveform.
    if (area.getHeight() < 40.0f || area.getWidth() < 140.0f)
        return;

    const auto font = VantorTypography::uiLabel (9.5f);
    const double step = timeLabelStep (windowSeconds, area.getWidth());
    g.setFont (font);

    // Labels stop a quarter step short of the left edge. Example: 10 s with 1 s steps gives labels
    // -1 s to -9 s.
    for (double ago = step; ago < windowSeconds - 0.25 * step; ago += step)
    {
        const float x = area.getRight() - (float) (ago / windowSeconds) * area.getWidth();
        const auto label = "-" + juce::String ((int) std::lround (ago)) + " s";
        const float w = font.getStringWidthFloat (label) + 4.0f;
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        g.fillRect (std::round (x), area.getBottom() - 4.0f, 1.0f, 4.0f);
        g.setColour (tokens().textSecondary.withAlpha (0.8f));
        DrawnText::draw (g, label, juce::Rectangle<float> (x - w * 0.5f, area.getBottom() - 16.0f, w, 11.0f), juce::Justification::centred, false);
    }
}

void WaveformLivePanel::drawWaveColour (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto& cols = buildWaveColumns ((int) std::floor (area.getWidth()));
    const auto n = cols.size();
    const float centre = area.getCentreY(), half = area.getHeight() * 0.5f;
    const float step = area.getWidth() / (float) n;

    // Each column's extent and colour once (the colour goes through HSV).
    columnExtents.resize (n);
    columnColours.resize (n);

    for (std::size_t k = 0; k < n; ++k)
    {
        const auto& c = cols[k];
        // Gain may push a value up to 1.25, but the extent is still capped at half the height.
        const float v = juce::jlimit (0.0f, 1.25f, c.peak * displayGain);
        // Values at or below 0.01 draw nothing; any visible column is at least 1 px tall.
        columnExtents[k] = v <= 0.01f ? 0.0f : std::max (1.0f, std::min (v * half, half));
        columnColours[k] = columnExtents[k] > 0.0f ? visibleBandColour (paletteColour (c.levelDb, c.clipped), c.clipped) : juce::Colour();
    }

    auto extentOf = [this] (std::size_t k) { return columnExtents[k]; };

    std::size_t i = 0;

    while (i < n)
    {
        const float e = extentOf (i);

        if (e <= 0.0f)
        {
            ++i;
            continue;
        }

        // One shape per run of columns of the same colour.
        const auto colour = columnColours[i];
        const bool clipped = cols[i].clipped;
        auto end = i + 1;

        // Adjacent visible columns of the same colour join one run; an empty column or a colour
        // change ends it.
        while (end < n && extentOf (end) > 0.0f && columnColours[end] == colour)
            ++end;

        const float x0 = area.getX() + (float) i * step, x1 = area.getX() + (float) end * step;
        float top = centre, bottom = centre;
        runPath.clear();
        // The outline runs along the top through each column's centre to the run's right edge,
        // then back along the mirrored bottom.
        runPath.startNewSubPath (x0, centre - extentOf (i));

        for (auto k = i; k < end; ++k)
        {
            const float ek = extentOf (k);
            runPath.lineTo (area.getX() + ((float) k + 0.5f) * step, centre - ek);
            top = std::min (top, centre - ek);
            bottom = std::max (bottom, centre + ek);
        }

        runPath.lineTo (x1, centre - extentOf (end - 1));
        runPath.lineTo (x1, centre + extentOf (end - 1));

        for (auto k = end; k-- > i;)
            runPath.lineTo (area.getX() + ((float) k + 0.5f) * step, centre + extentOf (k));

        runPath.lineTo (x0, centre + extentOf (i));
        runPath.closeSubPath();

        // A vertical gradient across the run's tallest extent; bottom is kept at least 1 px below
        // top so the gradient never has zero length.
        juce::ColourGradient gradient (colour.brighter (0.06f).withAlpha (0.95f), 0.0f, top, colour.darker (0.1f).withAlpha (0.95f), 0.0f, std::max (bottom, top + 1.0f), false);
        gradient.addColour (0.55, colour.withAlpha (0.95f));
        g.setGradientFill (gradient);
        g.fillPath (runPath);

        // Whether the run is clipped comes from its first column; the top and bottom outlines are
        // then stroked in the clip colour at clipRed alpha.
        if (clipped)
        {
            g.setColour (juce::Colour (clipColour).withAlpha (clipRed));

            for (float sign : { -1.0f, 1.0f })
            {
                runPath.clear();
                runPath.startNewSubPath (x0, centre + sign * extentOf (i));

                for (auto k = i; k < end; ++k)
                    runPath.lineTo (area.getX() + ((float) k + 0.5f) * step, centre + sign * extentOf (k));

                runPath.lineTo (x1, centre + sign * extentOf (end - 1));
                g.strokePath (runPath, juce::PathStrokeType (1.15f));
            }
        }

        i = end;
    }
}

void WaveformLivePanel::drawExpandedDetailWaveform (juce::Graphics& g, juce::Rectangle<float> area)
{
    const int n = std::max ((int) std::floor (area.getWidth()), 2);
    const float centre = area.getCentreY(), half = area.getHeight() * 0.5f;
    columnExtents.resize ((std::size_t) n);
    columnColours.resize ((std::size_t) n);

    for (int i = 0; i < n; ++i)
    {
        // Samples the histories at n evenly spaced fractions instead of binning them into columns.
        const float f = (float) i / (float) (n - 1);
        const float raw = sampleCombinedEnvelope (rawLeft, rawRight, f);
        const float smooth = sampleCombinedEnvelope (smoothLeft, smoothRight, f);
        // Mostly the smoothed level, with some raw level mixed back in so transients still show.
        const float level = clamp01 (0.78f * smooth + 0.22f * raw);
        const float v = clamp01 (displayGain * level);
        columnExtents[(std::size_t) i] = v > 0.0025f ? std::max (1.0f, v * half) : 0.0f;

        if (v > 0.0025f)
        {
            const auto sample = sampleWaveColour (f);
            // A level within 0.001 of full scale, or band data over a 0.2% clip ratio, marks the
            // column clipped.
            const bool clipped = level >= 0.999f || sample.clipRatio > 0.002f || sample.clipped;
            // The palette follows the peak level; band data only marks clips.
            columnColours[(std::size_t) i] = visibleBandColour (paletteColour (toDb (level, 1.0e-9f), clipped), clipped).withAlpha (clipped ? 0.96f : 0.88f);
        }
    }

    // Each column is a one-pixel line: its whole pixels are a plain
    // rectangle (no edge table to build), its end pixels are blended by how
    // much of them the line covers.
    const int left = (int) std::floor (area.getX());

    for (int i = 0; i < n; ++i)
    {
        const float e = columnExtents[(std::size_t) i];

        if (e <= 0.0f)
            continue;

        const auto colour = columnColours[(std::size_t) i];
        // Columns start at the area's left edge rounded down, one whole pixel each.
        const int x = left + i;
        const float top = centre - e, bottom = centre + e;
        // Example: top 10.3 and bottom 30.6 fill rows 11 to 29; row 10 is drawn at 0.7 alpha and
        // row 30 at 0.6 alpha.
        const int innerTop = (int) std::ceil (top), innerBottom = (int) std::floor (bottom);
        g.setColour (colour);

        if (innerBottom > innerTop)
            g.fillRect (x, innerTop, 1, innerBottom - innerTop);

        const float topPart = (float) innerTop - top, bottomPart = bottom - (float) innerBottom;

        if (topPart > 0.01f)
        {
            g.setColour (colour.withMultipliedAlpha (topPart));
            g.fillRect (x, innerTop - 1, 1, 1);
        }

        if (bottomPart > 0.01f)
        {
            g.setColour (colour.withMultipliedAlpha (bottomPart));
            g.fillRect (x, innerBottom, 1, 1);
        }
    }
}

// Draws a history as a band of ±value around the centre line, one point per pixel column. The top
// edge is traced forwards and the bottom edge backwards into one closed path, and the 0.75 px end
// caps give both ends the same half-width as the lines between columns.
void WaveformLivePanel::drawChannel (juce::Graphics& g, juce::Rectangle<float> area, const std::vector<float>& history, juce::Colour colour)
{
    const int n = std::max ((int) std::floor (area.getWidth()), 2);
    const float centre = area.getCentreY(), half = area.getHeight() * 0.5f;

    // Lines 1.5 pixels wide at every column overlap into one shape: filled as
    // such, each pixel is blended once.
    runPath.clear();
    bool any = false;

    for (int i = 0; i < n; ++i)
    {
        const float v = clamp01 (valueAt (history, (float) i / (float) (n - 1)) * displayGain);
        const juce::Point<float> p (area.getX() + (float) i + 0.5f, centre - v * half);
        any = any || v > 0.0f;

        if (i == 0)
            runPath.startNewSubPath (p.translated (-0.75f, 0.0f));

        runPath.lineTo (p);

        if (i == n - 1)
            runPath.lineTo (p.translated (0.75f, 0.0f));
    }

    // An all-zero history draws nothing, not even a flat line.
    if (! any)
        return;

    for (int i = n; --i >= 0;)
    {
        const float v = clamp01 (valueAt (history, (float) i / (float) (n - 1)) * displayGain);
        const juce::Point<float> p (area.getX() + (float) i + 0.5f, centre + v * half);

        if (i == n - 1)
            runPath.lineTo (p.translated (0.75f, 0.0f));

        runPath.lineTo (p);

        if (i == 0)
            runPath.lineTo (p.translated (-0.75f, 0.0f));
    }

    runPath.closeSubPath();
    g.setColour (colour);
    g.fillPath (runPath);
}

void WaveformLivePanel::drawOverlay (juce::Graphics& g)
{
    const auto& t = tokens();
    // Example: a 100 px panel gives a 26 px strip, and a 20 px panel an 8 px strip.
    const float stripHeight = juce::jlimit (0.0f, 22.0f, (float) getHeight() - 16.0f) + 4.0f;
    const juce::String rate = audioSampleRate != nullptr ? juce::String (juce::roundToInt (audioSampleRate->load (std::memory_order_relaxed))) : juce::String ("n/a");
    const juce::String text = "W: " + juce::String (getWidth()) + "px  |  " + "FIFO: " + juce::String (levelFifo != nullptr ? levelFifo->getNumReady() : 0)
                              + "  |  " + "SR: " + rate + "  |  " + "t: " + juce::String (lastSnapshot.timeSeconds, 2) + "s  |  "
                              + (hostPlaying ? "PLAY" : "STOP");
    const juce::Font font (11.0f);
    // The strip never runs wider than the panel.
    const float width = std::min ((float) getWidth(), (float) font.getStringWidth (text) + 12.0f);

    g.setColour (t.surface.withAlpha (0.94f));
    g.fillRect (0.0f, 0.0f, width, stripHeight);
    g.setColour (juce::Colours::white);
    g.setFont (font);
    DrawnText::draw (g, text, juce::Rectangle<float> (6.0f, 0.0f, width - 6.0f, stripHeight), juce::Justification::centredLeft, false);
}

void WaveformLivePanel::resized()
{
    // A resize changes the mapping from position to time, so the readout is dropped until the
    // mouse moves again.
    clearHover();
}

void WaveformLivePanel::visibilityChanged()
{
    // Becoming visible drops whatever queued while hidden.
    if (isVisible())
        discardQueued();
}

void WaveformLivePanel::updateHover (juce::Point<float> position)
{
    const auto content = contentArea();

    if (! isExpanded() || ! content.contains (position) || smoothLeft.empty())
    {
        if (hover.isActive())
        {
            clearHover();
            repaint();
        }

        return;
    }

    // Pixel columns run from the oldest point (left) to the newest (right).
    const float f = std::min ((position.x - content.getX()) / std::max (1.0f, content.getWidth() - 1.0f), 1.0f);
    // Example: 400 points of 1200 samples at 48000 Hz cover 10 s, so a fraction of 0.75 reads
    // -2.50 s.
    const double historySeconds = (double) smoothLeft.size() * samplesPerPoint / std::max (1.0, sampleRate);
    double seconds = f < 0.0f ? -historySeconds : -(1.0 - (double) f) * historySeconds;

    // Anything within 5 ms of now reads as 0 s.
    if (seconds > -0.005)
        seconds = 0.0;

    // The readout uses the smoothed louder channel with the display gain applied, and the 1e-6
    // floor limits it to -120 dBFS.
    const float level = clamp01 (sampleCombinedEnvelope (smoothLeft, smoothRight, std::max (f, 0.0f)) * displayGain);
    hover.show (*this, position, juce::String (seconds, 2) + " s  " + juce::String (toDb (level, 1.0e-6f), 1) + " dBFS");
}

void WaveformLivePanel::clearHover()
{
    hover.clear (*this);
}

void WaveformLivePanel::mouseMove (const juce::MouseEvent& e)
{
    // In the collapsed view mouse moves are ignored; any hover was already cleared by
    // expandedChanged.
    if (isExpanded())
        updateHover (e.position);
}

void WaveformLivePanel::mouseExit (const juce::MouseEvent&)
{
    // Leaving the panel always clears the readout and repaints, whether a readout was shown or
    // not.
    clearHover();
    repaint();
}

} // namespace orvale
