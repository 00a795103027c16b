/*
 * Converts between bars and samples at a fixed tempo. The bar length is derived once in the
 * constructor, along with a table of each bar's sample range clipped to the recording. Invalid
 * parameters leave the lengths at zero and the table empty. Section scaling uses the parameters
 * passed to it, not the grid's own.
 */
#include "arrangement/Grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvale::grid
{
namespace
{
/** Rounded to the nearest integer, halves away from zero, held within the
    64-bit range (a conversion outside it would be undefined). */
long long roundedSamples (double x) noexcept
{
    // Values beyond plus or minus 9e18 are held there, just inside the long long range; NaN gives
    // 0.
    constexpr double limit = 9.0e18;

    if (! std::isfinite (x))
        return x > 0 ? (long long) limit : (x < 0 ? -(long long) limit : 0);

    return (long long) std::llround (std::fmax (-limit, std::fmin (limit, x)));
}

long long clampedSamples (double x) noexcept
{
    constexpr double limit = 9.0e18;
    // Truncates rather than rounds, which is exact for the floor and ceil results passed in; NaN
    // maps to the negative limit.
    return std::isfinite (x) ? (long long) std::fmax (-limit, std::fmin (limit, x)) : (x > 0 ? (long long) limit : -(long long) limit);
}
} // namespace

bool GridParams::isValid() const noexcept
{
    if (! (std::isfinite (bpm) && bpm > 0.0 && beatsPerBar > 0 && std::isfinite (sampleRate) && sampleRate > 0.0 && std::isfinite (offsetBars)
           && totalSamples >= 0))
        return false;

    // A bar shorter than a sample is no grid: its table would hold one
    // entry per sample.
    return beatsPerBar * 60.0 / bpm * sampleRate >= 1.0;
}

bool GridParams::sameAs (const GridParams& o) const noexcept
{
    return bpm == o.bpm && beatsPerBar == o.beatsPerBar && sampleRate == o.sampleRate && totalSamples == o.totalSamples && offsetBars == o.offsetBars;
}

Grid::Grid (const GridParams& p) : params (p)
{
    if (! params.isValid())
        return;

    secondsPerBar = params.beatsPerBar * 60.0 / params.bpm;
    samplesPerBar = secondsPerBar * params.sampleRate;
    samplesPerBarRounded = roundedSamples (samplesPerBar);
    buildLUT();
}

long long Grid::barsToSamples (double bars) const noexcept
{
    return roundedSamples (bars * samplesPerBar);
}

double Grid::barAtSample (long long samples) const noexcept
{
    // Bars are 1-based: at 96000 samples per bar, sample 48000 is bar 1.5.
    return lut.empty() ? 1.0 : (double) samples / samplesPerBar + 1.0;
}

void Grid::buildLUT()
{
    lut.clear();
    const long long total = params.totalSamples;

    if (total <= 0 || ! (samplesPerBar > 0.0) || ! std::isfinite (samplesPerBar))
        return;

    const double s = samplesPerBar, o = params.offsetBars;

    // Bounded by the bar index, whatever the bars contribute.
    for (long long i = 0; i <= maxBarIndex; ++i)
    {
        // With offset 0.5 and 96000 samples per bar, bar 0 spans -48000 to 48000 and is stored as
        // 0 to 48000; neighbouring ranges may share a sample.
        const long long start = clampedSamples (std::floor (((double) i - o) * s));
        const long long end = clampedSamples (std::ceil (((double) i + 1.0 - o) * s));

        // Bars that end at or before sample 0 are skipped, so the first entry need not be bar 0.
        if (end <= 0)
            continue;

        const long long clippedEnd = std::min (end, total);
        lut.emplace_back (std::max (start, 0LL), clippedEnd);

        if (clippedEnd >= total)
            break;
    }
}

std::vector<ScaledSection> Grid::scaleTemplateSections (const std::vector<std::pair<std::string, int>>& sections, const GridParams& p,
                                                        const std::vector<std::optional<std::string>>& colors) const
{
    std::vector<ScaledSection> out;

    if (! p.isValid())
        return out;

    const double s = p.beatsPerBar * 60.0 / p.bpm * p.sampleRate;
    const long long total = p.totalSamples;
    long long runningStart = 1;

    for (size_t i = 0; i < sections.size(); ++i)
    {
        const auto& [label, bars] = sections[i];
        ScaledSection section;
        section.label = label;
        section.bars = bars;
        section.startBar = (int) std::clamp<long long> (runningStart, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        section.endBar = (int) std::clamp<long long> (runningStart + bars - 1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        // At 120 bpm, 4 beats and 48 kHz (96000 samples per bar) with offset 0, a 4-bar intro
        // covers samples 0 to 384000, and the next section starts at bar 5.
        section.startSample = std::max (0LL, roundedSamples (((double) runningStart + p.offsetBars - 1.0) * s));
        section.endSample = roundedSamples (((double) runningStart + bars - 1.0 + p.offsetBars) * s);

        if (section.endSample > total)
        {
            section.endSample = total;
            section.truncated = true;
        }

        if (i < colors.size())
            section.color = colors[i];

        out.push_back (section);
        runningStart += bars;

        // Sections after the one that reaches the end are dropped.
        if (section.endSample >= total)
            break;
    }

    return out;
}

} // namespace orvale::grid
