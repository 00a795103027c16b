#include "OverviewGraphComponent.h"

#include "ui/ThemeManager.h"
#include "ui/VantorTypography.h"

#include <cmath>
#include <limits>

namespace orvale
{

namespace
{
bool isReading (float v) noexcept { return std::isfinite (v) && v > -99.0f; }
} // namespace

OverviewGraphComponent::OverviewGraphComponent() : ModuleView (0, true)
{
    setInterceptsMouseClicks (true, false);
}

OverviewGraphComponent::~OverviewGraphComponent()
{
    stopTimer();
}

void OverviewGraphComponent::expandedChanged()
{
    // A 45-second history moves a pixel in about a tenth of a second.
    repaints.setFrameRate (isExpanded() ? 30.0 : 15.0);
    repaint();
}

//==============================================================================
juce::Range<float> OverviewGraphComponent::rangeOf (int series)
{
    switch (series)
    {
        case 0: case 1: return { -60.0f, 0.0f };
        case 2:         return { -12.0f, 3.0f };
        case 3:         return { 0.0f, 30.0f };
        default:        return { 0.0f, 24.0f };
    }
}

float OverviewGraphComponent::valueOf (int series, const MeteringSnapshot& m)
{
    // A level that is missing (-120: below the gate, or a window not yet
    // filled since a reset) is a gap in the trace, not a line at the floor.
    auto level = [] (float v) { return std::isfinite (v) && v > -119.9f ? v : std::numeric_limits<float>::quiet_NaN(); };

    switch (series)
    {
        case 0:  return level (m.lufsMomentary);
        case 1:  return level (m.lufsShortTerm);
        case 2:  return level (m.peakDbtp);
        case 3:  return m.dynamicRangeDb;
        default: return std::isnan (level (m.peakDbtp)) || std::isnan (level (m.lufsShortTerm)) ? level (-120.0f) : crestFactor (m);
    }
}

juce::String OverviewGraphComponent::legendLabelOf (int series)
{
    static const char* labels[] = { "LUFS-M", "LUFS-S", "Peak", "Dynamic", "Crest" };
    return labels[juce::jlimit (0, numSeries - 1, series)];
}

juce::Colour OverviewGraphComponent::colourOf (int series)
{
    static const juce::uint32 argb[] = { 0xFF4A9EFF, 0xFF89C2FF, 0xFFE57373, 0xFF7FD68A, 0xFFB586FF };
    const juce::Colour c (argb[juce::jlimit (0, numSeries - 1, series)]);
    return series == 2 ? c : VantorTheme::reduceSaturation (c, 0.74f);
}

float OverviewGraphComponent::mapValue (float value, juce::Range<float> range, float height, float bottom) noexcept
{
    if (std::isnan (value))
        return value;

    const float norm = juce::jlimit (0.0f, 1.0f, (value - range.getStart()) / (range.getEnd() - range.getStart()));
    return bottom - norm * height;
}

//==============================================================================
void OverviewGraphComponent::setTimeRangeSeconds (float seconds)
{
    timeRange = juce::jlimit (10.0f, 120.0f, std::isfinite (seconds) ? seconds : 45.0f);
    maximumSamples = std::max ((int) std::lround (timeRange * 90.0f), 300);
    trimHistory();
    repaint();
}

double OverviewGraphComponent::timelineSecondsForSnapshot (const UiSnapshot& s) const
{
    if (s.sampleRate > 0.0 && s.samplePosition >= 0)
        return (double) s.samplePosition / s.sampleRate;

    if (std::isfinite (s.timeSeconds))
        return std::max (s.timeSeconds, 0.0);

    return history.empty() ? 0.0 : history.back().time;
}

void OverviewGraphComponent::pushSnapshot (const UiSnapshot& snapshot)
{
    // A snapshot the editor builds from the transport counts samples from the
    // last transport reset, not from preparation like the drained ones: taken
    // into the timeline it reads as a jump back and wipes the graph.
    if (snapshot.blockSize <= 0)
        return;

    const double t = timelineSecondsForSnapshot (snapshot);

    if (! history.empty() && history.back().time > t + 0.001)
        history.clear();

    history.push_back ({ t, snapshot.metering });
    trimHistory();
    repaints.request (*this, contentKey());
}

std::uint64_t OverviewGraphComponent::contentKey() const
{
    ContentKey key;
    const auto title = getEmptyStateTitle();
    key.add (title).add (hoverIndex).add (timeRange);
    key.addRange (weight.data(), weight.size());

    if (title.isNotEmpty() || history.empty())
        return key.value();

    // The points as the paint places them, to a quarter of a pixel: a trace
    // that only moved by less draws the same.
    const double end = history.back().time;
    const double span = std::max ((double) timeRange, 0.001);

    for (int series = 0; series < numSeries; ++series)
    {
        if (weight[(size_t) series] <= 0.001f)
            continue;

        for (const auto& sample : history)
        {
            const float x = plotArea.getX() + (float) juce::jlimit (0.0, 1.0, (sample.time - (end - span)) / span) * plotArea.getWidth();
            const float y = mapValue (valueOf (series, sample.metrics), rangeOf (series), plotArea.getHeight(), plotArea.getBottom());

            if (std::isfinite (x) && std::isfinite (y))
                key.add (juce::roundToInt (x * 4.0f)).add (juce::roundToInt (y * 4.0f));
            else
                key.add ('-');
        }
    }

    return key.value();
}

void OverviewGraphComponent::clearHistory()
{
    history.clear();
    repaints.forceNext();
    repaint();
}

void OverviewGraphComponent::trimHistory()
{
    if (history.empty())
        return;

    const double oldestKept = history.back().time - timeRange;

    while (history.size() > 1 && history.front().time < oldestKept)
        history.pop_front();

    while ((int) history.size() > maximumSamples)
        history.pop_front();
}

juce::String OverviewGraphComponent::getEmptyStateTitle() const
{
    if (history.empty())
        return "Overview idle";

    const auto& m = history.back().metrics;

    if (! (isReading (m.lufsMomentary) || isReading (m.lufsShortTerm) || isReading (m.lufsIntegrated) || isReading (m.truePeakMaxDbtp)))
        return "No signal";

    return {};
}

//==============================================================================
void OverviewGraphComponent::layout (juce::Rectangle<float> bounds, juce::Rectangle<float>& legend)
{
    auto inner = bounds.reduced (12.0f);
    inner.setSize (std::max (inner.getWidth(), 0.0f), std::max (inner.getHeight(), 0.0f));
    const float legendH = std::min (isExpanded() ? 18.0f : 16.0f, inner.getHeight());
    legend = inner.withTrimmedTop (inner.getHeight() - legendH);
    plotArea = inner.withHeight (std::max (inner.getHeight() - legendH - 6.0f, 0.0f));
}

void OverviewGraphComponent::paint (juce::Graphics& g)
{
    const auto& t = tokens();
    const auto bounds = getLocalBounds().toFloat();

    g.setColour (t.surfaceRaised.brighter (0.05f).withAlpha (0.94f));
    g.fillRoundedRectangle (bounds, 8.0f);
    g.setColour (t.border);
    g.drawRoundedRectangle (bounds.reduced (0.5f), 8.0f, 1.0f);

    juce::Rectangle<float> legend;
    layout (bounds, legend);
    g.setColour (t.surface.withAlpha (0.76f));
    g.fillRoundedRectangle (legend, 4.0f);
    g.setColour (juce::Colours::white.withAlpha (0.04f));
    g.drawRoundedRectangle (legend.reduced (0.5f), 4.0f, 1.0f);
    drawLegend (g, legend.reduced (2.0f));

    const auto title = getEmptyStateTitle();

    if (title.isNotEmpty())
    {
        const auto card = juce::Rectangle<float> (std::max (plotArea.getWidth() - 6.0f, 0.0f),
                                                  std::max (plotArea.getHeight() - 6.0f, 0.0f) * 0.5f)
                              .withCentre (plotArea.getCentre());
        g.setColour (t.surface.withAlpha (0.64f));
        g.fillRoundedRectangle (card, 6.0f);
        g.setColour (juce::Colours::white.withAlpha (0.045f));
        g.drawRoundedRectangle (card.reduced (0.5f), 6.0f, 1.0f);

        const int x = (int) card.getX() + 12;
        const int w = std::max ((int) card.getWidth() - 24, 0);
        const int inner = std::max ((int) card.getHeight() - 20, 0);
        const juce::Rectangle<int> titleArea (x, (int) card.getY() + 10, w, std::min (inner, 18));
        g.setColour (juce::Colours::white.withAlpha (0.72f));
        g.setFont (VantorTypography::uiTitle (13.0f));
        g.drawText (title, titleArea, juce::Justification::centredLeft, true);
        g.setColour (t.textSecondary.withAlpha (0.78f));
        g.setFont (VantorTypography::uiLabel (11.4f));
        g.drawText ("Metrics populate when audio is present",
                    juce::Rectangle<int> (x, titleArea.getBottom(), w, std::max (0, (int) card.getY() + 10 + inner - titleArea.getBottom())),
                    juce::Justification::centredLeft, true);
        return;
    }

    const double end = history.back().time;
    const double t0 = end - timeRange;
    const double span = std::max (end - t0, 0.001);
    auto xOf = [&] (double time) { return plotArea.getX() + (float) juce::jlimit (0.0, 1.0, (time - t0) / span) * plotArea.getWidth(); };

    const int divisions = isExpanded() ? 8 : 6;
    g.setColour (juce::Colours::white.withAlpha (0.03f));

    for (int i = 0; i <= divisions; ++i)
        g.drawVerticalLine (juce::roundToInt (plotArea.getX() + (float) i * plotArea.getWidth() / (float) divisions),
                            plotArea.getY(), plotArea.getBottom());

    {
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (plotArea.toNearestInt());

        for (int series = 0; series < numSeries; ++series)
        {
            const float w = weight[(size_t) series];

            if (w <= 0.001f)
                continue;

            juce::Path path;
            bool previousValid = false;
            float lastX = 0.0f, subPathStart = 0.0f;

            for (const auto& sample : history)
            {
                const float x = xOf (sample.time);
                const float y = mapValue (valueOf (series, sample.metrics), rangeOf (series), plotArea.getHeight(), plotArea.getBottom());

                if (! std::isfinite (x) || ! std::isfinite (y))
                {
                    previousValid = false;
                    continue;
                }

                if (previousValid)
                {
                    path.lineTo (x, y);
                }
                else
                {
                    path.startNewSubPath (x, y);
                    subPathStart = x;
                }

                lastX = x;
                previousValid = true;
            }

            if (path.isEmpty())
                continue;

            const auto colour = colourOf (series);
            auto area = path;
            area.lineTo (lastX, plotArea.getBottom());
            area.lineTo (subPathStart, plotArea.getBottom());
            area.closeSubPath();
            g.setColour (colour.withAlpha (w * 0.045f));
            g.fillPath (area);
            g.setColour (colour.withAlpha (w * 0.92f));
            g.strokePath (path, juce::PathStrokeType (1.8f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        }
    }

    g.setColour (t.border);
    g.setFont (juce::Font (isExpanded() ? 12.0f : 11.0f));
    g.drawText ("Last " + juce::String (timeRange) + " seconds", juce::Rectangle<float> (plotArea.getX(), plotArea.getBottom() - 18.0f, plotArea.getWidth(), 18.0f),
                juce::Justification::centredRight, true);

    if (isExpanded() && hover.isActive() && hoverIndex >= 0 && hoverIndex < (int) history.size())
    {
        g.setColour (juce::Colours::white.withAlpha (0.25f));
        g.drawVerticalLine (juce::roundToInt (xOf (history[(size_t) hoverIndex].time)), plotArea.getY(), plotArea.getBottom());
    }
}

void OverviewGraphComponent::drawLegend (juce::Graphics& g, juce::Rectangle<float> area)
{
    const int chipW = std::max (juce::roundToInt (area.getWidth() / (float) numSeries), 22);
    auto strip = area.toNearestInt();

    for (int series = 0; series < numSeries; ++series)
    {
        auto chip = strip.removeFromLeft (std::min (chipW, strip.getWidth()));
        chips[(size_t) series] = chip;

        if (chip.getWidth() <= 0 || chip.getHeight() <= 0)
            continue;

        const float w = weight[(size_t) series];
        const auto cf = chip.toFloat();
        g.setColour (juce::Colours::white.withAlpha (w * 0.03f + 0.02f));
        g.fillRoundedRectangle (cf.reduced (2.0f), 3.0f);
        g.setColour (juce::Colours::white.withAlpha (w * 0.02f + 0.02f));
        g.drawRoundedRectangle (cf.reduced (2.5f), 3.0f, 1.0f);
        g.setColour (colourOf (series).withAlpha (w * 0.82f + 0.18f));
        g.fillEllipse (cf.getX() + 4.0f - 4.0f, cf.getCentreY() - 4.0f, 8.0f, 8.0f);

        const int dotSpace = std::min (chip.getWidth(), 12);
        g.setColour (juce::Colours::white.withAlpha (w * 0.54f + 0.42f));
        g.setFont (juce::Font (isExpanded() ? 10.0f : 9.6f));
        g.drawText (legendLabelOf (series),
                    juce::Rectangle<int> (chip.getX() + dotSpace + 2, chip.getY() + 1, std::max (chip.getWidth() - dotSpace - 4, 0),
                                          std::max (chip.getHeight() - 2, 0)),
                    juce::Justification::centredLeft, true);
    }
}

//==============================================================================
void OverviewGraphComponent::mouseUp (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();

    for (int series = 0; series < numSeries; ++series)
    {
        if (! chips[(size_t) series].contains (p))
            continue;

        visible[(size_t) series] = ! visible[(size_t) series];
        targetWeight[(size_t) series] = visible[(size_t) series] ? 1.0f : 0.0f;
        fadeClockMs = juce::Time::getMillisecondCounterHiRes();

        if (! isTimerRunning())
            startTimerHz (60);

        repaints.forceNext();
        repaint();
        updateMouseCursor (p);
        return;
    }
}

void OverviewGraphComponent::timerCallback()
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    const double raw = fadeClockMs > 0.0 ? (now - fadeClockMs) / 120.0 : 0.1388888888888889;
    const auto step = (float) juce::jlimit (0.01, 1.0, raw);
    fadeClockMs = now;
    bool settled = true;

    for (int i = 0; i < numSeries; ++i)
    {
        auto& w = weight[(size_t) i];
        const float target = targetWeight[(size_t) i];
        w = w < target ? std::min (w + step, target) : std::max (w - step, target);
        settled = settled && w == target;
    }

    repaints.request (*this);

    if (settled)
        stopTimer();
}

void OverviewGraphComponent::updateMouseCursor (juce::Point<int> p)
{
    for (const auto& chip : chips)
    {
        if (chip.contains (p))
        {
            setMouseCursor (juce::MouseCursor::PointingHandCursor);
            return;
        }
    }

    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void OverviewGraphComponent::mouseMove (const juce::MouseEvent& e)
{
    updateMouseCursor (e.getPosition());
    updateHover (e.getPosition());
}

void OverviewGraphComponent::mouseExit (const juce::MouseEvent&)
{
    hover.clear (*this);
}

void OverviewGraphComponent::updateHover (juce::Point<int> p)
{
    if (! isExpanded() || history.empty())
    {
        hover.clear (*this);
        return;
    }

    if (plotArea.contains (p.toFloat()))
    {
        const double newest = history.back().time;
        const double t0 = newest - timeRange;
        const double f = juce::jlimit (0.0, 1.0, (double) (p.x - plotArea.getX()) / (double) plotArea.getWidth());
        const double target = t0 + f * std::max (newest - t0, 0.001);
        int best = 0;
        double bestDistance = std::abs (history.front().time - target);

        for (int i = 1; i < (int) history.size(); ++i)
        {
            const double d = std::abs (history[(size_t) i].time - target);

            // On a tie the older sample (found first) stays.
            if (d < bestDistance)
            {
                best = i;
                bestDistance = d;
            }
        }

        const auto& m = history[(size_t) best].metrics;
        hoverIndex = best;
        hover.show (*this, p.toFloat(),
                    "LUFS M " + juce::String (m.lufsMomentary, 1) + "  LUFS S " + juce::String (m.lufsShortTerm, 1) + "  TP " + juce::String (m.peakDbtp, 1));
        return;
    }

    hover.clear (*this);
}

} // namespace orvale
