/*
 * Plots a loudness history as six series (momentary, short-term, integrated, true peak, dynamic
 * range and crest) over a window of session time. The window follows the present, or the user
 * drags and zooms it. refresh and the setters go through requestPaint, which asks the throttle for
 * a frame only when contentKey changes. paint reduces the shown range to one summary point per
 * pixel column, rasterises grid, marks and traces into plotLayer, and reuses that image while its
 * key holds. Legend clicks fade series in or out on a 60 Hz timer that stops once the weights
 * settle.
 */
#include "OverviewGraphComponent.h"

#include "ui/IconButton.h"
#include "ui/LineRaster.h"
#include "ui/ThemeManager.h"
#include "ui/VantorTypography.h"
#include "ui/DrawnText.h"

#include <cmath>
#include <limits>

namespace orvale
{
namespace
{
// NaN marks "no value": mapValue passes it through and the trace breaks at it.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

using H = LoudnessHistory;
} // namespace

OverviewGraphComponent::OverviewGraphComponent() : ModuleView (0, true)
{
    // Children still receive clicks, so the "now" button works over the plot.
    setInterceptsMouseClicks (true, true);
    // A drag here scrolls the history; the tile around it moves only by its header.
    getProperties().set ("claimsPointerDrags", true);
    AppButtonStyle::apply (nowButton, false);
    nowButton.setTooltip ("Follow the present again (or double-click the graph)");
    nowButton.onClick = [this] { returnToPresent(); };
    addChildComponent (nowButton);
    setTooltip ("Wheel: zoom the time axis. Drag: scroll back. Double-click: follow the present");
}

OverviewGraphComponent::~OverviewGraphComponent()
{
    stopTimer();
}

void OverviewGraphComponent::expandedChanged()
{
    // Points arrive ten times a second: more frames would draw the same.
    repaints.setFrameRate (15.0);
    layout();
    repaint();
}

//==============================================================================
juce::Range<float> OverviewGraphComponent::rangeOf (int series)
{
    // Dynamic range and crest (series 4 and 5) share the right-hand 0 to dynamicsTop scale; series
    // 0 to 3 share the level scale.
    return series >= 4 ? juce::Range<float> (0.0f, dynamicsTop) : juce::Range<float> (levelBottom, levelTop);
}

float OverviewGraphComponent::valueOf (int series, const LoudnessHistory::Point& p) noexcept
{
    // An unmeasured point gives NaN for every series, so each trace shows a gap there.
    if (! p.isMeasured())
        return nan;

    switch (series)
    {
        case 0:  return p.values[H::momentary];
        case 1:  return p.values[H::shortTerm];
        case 2:  return p.values[H::integrated];
        case 3:  return p.values[H::truePeak];
        case 4:  return p.values[H::dynamicRange];
        default:
        {
            // If either reading is infinite the difference is not finite either, and it becomes
            // NaN rather than an off-scale value.
            const float crest = p.values[H::truePeak] - p.values[H::shortTerm];
            return std::isfinite (crest) ? crest : nan;
        }
    }
}

juce::String OverviewGraphComponent::legendLabelOf (int series)
{
    static const char* labels[] = { "LUFS-M", "LUFS-S", "LUFS-I", "True peak", "Dyn. range", "Crest" };
    // An out-of-range series clamps to the first or last entry.
    return labels[juce::jlimit (0, numSeries - 1, series)];
}

juce::Colour OverviewGraphComponent::colourOf (int series)
{
    static const juce::uint32 argb[] = { 0xFF4A9EFF, 0xFF89C2FF, 0xFFFFD166, 0xFFE57373, 0xFF7FD68A, 0xFFB586FF };
    const juce::Colour c (argb[juce::jlimit (0, numSeries - 1, series)]);
    // Every series except true peak is drawn desaturated.
    return series == 3 ? c : VantorTheme::reduceSaturation (c, 0.74f);
}

float OverviewGraphComponent::mapValue (float value, juce::Range<float> range, float height, float bottom) noexcept
{
    if (std::isnan (value))
        return value;

    // Values beyond the range pin to its edge. With a range of -60 to 0 and a height of 100, -15
    // gives norm 0.75 and y = bottom - 75.
    const float norm = juce::jlimit (0.0f, 1.0f, (value - range.getStart()) / (range.getEnd() - range.getStart()));
    return bottom - norm * height;
}

juce::String OverviewGraphComponent::formatTime (double seconds, bool tenths)
{
    seconds = std::max (0.0, seconds);
    // Without tenths the seconds round to the nearest: 3725.6 s gives "1:02:06". With tenths they
    // are truncated so the digit after the point is the remainder: 75.46 s gives "1:15.4".
    const auto whole = (long long) std::floor (seconds + (tenths ? 0.0 : 0.5));
    const auto h = whole / 3600, m = (whole / 60) % 60, s = whole % 60;
    juce::String text = h > 0 ? juce::String (h) + ":" + juce::String (m).paddedLeft ('0', 2) : juce::String (m);
    text << ":" << juce::String (s).paddedLeft ('0', 2);

    if (tenths)
        text << "." << juce::String ((int) std::floor ((seconds - (double) whole) * 10.0));

    return text;
}

double OverviewGraphComponent::timeStepFor (double span, float width, float minPixels) noexcept
{
    static constexpr double steps[] { 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800 };

    // Takes the smallest step whose spacing reaches minPixels. For 300 s across 600 px with a 64
    // px minimum, 30 s gives 60 px and 60 s gives 120 px, so 60 s is chosen. The span is floored
    // at 1 ms to keep the division finite.
    for (double step : steps)
        if (width <= 0.0f || (double) width * step / std::max (span, 1.0e-3) >= (double) minPixels)
            return step;

    return steps[std::size (steps) - 1];
}

//==============================================================================
void OverviewGraphComponent::setHistory (const LoudnessHistory* store)
{
    history = store;
    // Columns built from the old store are dropped, and the throttle lets the next request through
    // even if the key is unchanged.
    columns.clear();
    repaints.forceNext();
    repaint();
}

void OverviewGraphComponent::refresh()
{
    // While nothing is measured (a stopped transport, a silence) only the
    // gap at the present grows: the picture moves on once a second instead
    // of with every point. The first unmeasured point, and anything
    // measured, shows at once.
    if (history != nullptr && window.isFollowing())
    {
        const auto size = history->size();
        LoudnessHistory::Point newest, lastShown;
        // Pausing needs both the newest point and the point last refreshed to be unmeasured. The
        // first unmeasured point after measured ones therefore still shows at once.
        const bool pausing = size > 0 && history->read (size - 1, newest) && ! newest.isMeasured() && refreshedSize > 0
                             && history->read (refreshedSize - 1, lastShown) && ! lastShown.isMeasured();

        // Skipped until pausedPointsPerPicture points have arrived. A view scrolled back never
        // gets here and always requests.
        if (pausing && size - refreshedSize < pausedPointsPerPicture)
            return;

        refreshedSize = size;
    }

    requestPaint();
}

void OverviewGraphComponent::setTargetLufs (std::optional<float> lufs)
{
    // Equal values, or both empty, change nothing and cost no repaint.
    if (lufs == targetLufs)
        return;

    targetLufs = lufs;
    requestPaint();
}

void OverviewGraphComponent::setTimeRangeSeconds (float seconds)
{
    window.setSpan (seconds, getSessionSeconds());
    requestPaint();
}

void OverviewGraphComponent::returnToPresent()
{
    window.follow();
    nowButton.setVisible (false);
    requestPaint();
}

juce::Range<double> OverviewGraphComponent::getShownRange() const noexcept
{
    const double now = getSessionSeconds();
    return { window.start (now), window.end (now) };
}

void OverviewGraphComponent::requestPaint()
{
    // The button's visibility is brought up to date on every paint request, whatever caused it.
    nowButton.setVisible (! window.isFollowing());
    repaints.request (*this, contentKey());
}

std::uint64_t OverviewGraphComponent::contentKey() const
{
    // What the paint reads: the stretch, the points in it (their count is
    // enough: points never change once written), the look.
    ContentKey key;
    const auto shown = getShownRange();
    // hoverIndex is part of the key, so moving the hover line repaints even when nothing else
    // changed.
    key.add (getEmptyStateTitle()).add ((float) shown.getStart()).add ((float) shown.getEnd()).add ((int) hoverIndex);
    key.add (history != nullptr ? (int) history->size() : -1).add (targetLufs.value_or (nan)).add (isExpanded() ? 1 : 0);
    key.addRange (weight.data(), weight.size());
    return key.value();
}

juce::String OverviewGraphComponent::getEmptyStateTitle() const
{
    if (history == nullptr || history->size() == 0)
        return "Overview idle";

    return {};
}

bool OverviewGraphComponent::anyDynamicsShown() const noexcept
{
    // This is the same threshold renderPlotLayer uses to skip a series, so the right scale shows
    // only while a dynamics trace is drawn.
    return weight[4] > 0.001f || weight[5] > 0.001f;
}

//==============================================================================
void OverviewGraphComponent::resized()
{
    layout();
    repaint();
}

void OverviewGraphComponent::layout()
{
    // The footer is short: its margins, legend and scales are as tight as
    // they can be read, so the plot keeps most of the view.
    const bool tight = ! isExpanded() && getHeight() < 240;
    // Views shorter than 240 px outside the expanded mode get the tight margins.
    auto inner = getLocalBounds().toFloat().reduced (tight ? 6.0f : 10.0f, tight ? 4.0f : 8.0f);
    const float legendH = std::min (isExpanded() ? 18.0f : (tight ? 15.0f : 16.0f), inner.getHeight());
    legendArea = inner.removeFromBottom (legendH);
    inner.removeFromBottom (tight ? 2.0f : 4.0f);

    // Scales where they fit and leave the plot at least 60 % of the view:
    // the dynamics' axis goes first (the legend and the hover still give
    // their values), then the others.
    const float timeH = tight ? 12.0f : 14.0f, leftW = tight ? 24.0f : 28.0f, rightW = tight ? 20.0f : 22.0f, gapW = tight ? 0.0f : 4.0f;
    const float viewArea = (float) getWidth() * (float) getHeight();
    // The plot left after trimming must keep 60 % of the whole view's area. For a 400 by 200 view
    // (tight), the inner area is 388 by 175. Trimming 24 px for the left scale and 12 px for the
    // time scale leaves 364 by 163 = 59332, which is at least 48000, so the scales fit.
    auto keepsPlot = [&] (float trimW) { return (inner.getWidth() - trimW) * (inner.getHeight() - timeH) >= 0.6f * viewArea; };
    const bool roomForScales = inner.getHeight() >= 60.0f && inner.getWidth() >= 160.0f && keepsPlot (leftW + gapW);
    const bool roomForRight = roomForScales && anyDynamicsShown() && keepsPlot (leftW + gapW + rightW);
    timeAxisArea = roomForScales ? inner.removeFromBottom (timeH) : juce::Rectangle<float>();
    leftAxisArea = roomForScales ? inner.removeFromLeft (leftW) : juce::Rectangle<float>();
    rightAxisArea = roomForRight ? inner.removeFromRight (rightW) : juce::Rectangle<float>();
    inner.removeFromLeft (roomForScales ? gapW : 0.0f);
    // The height is never negative, so later arithmetic on the plot stays sane in a tiny view.
    plotArea = inner.withHeight (std::max (inner.getHeight(), 0.0f));
    // The time scale spans exactly the plot, so its labels line up with xOf.
    timeAxisArea = timeAxisArea.withX (plotArea.getX()).withWidth (plotArea.getWidth());

    nowButton.setBounds (juce::Rectangle<int> ((int) plotArea.getRight() - 48, (int) plotArea.getY() + 4, 44, 18));
}

void OverviewGraphComponent::buildColumns (juce::Range<double> shown)
{
    // One column per whole pixel of plot width; a column left untouched keeps NaN values and draws
    // as a gap.
    const int width = std::max (0, (int) plotArea.getWidth());
    LoudnessHistory::Point none;
    none.values.fill (nan);
    columns.assign ((size_t) width, none);

    if (history == nullptr || width == 0)
        return;

    const double perPixel = shown.getLength() / (double) width;

    for (int x = 0; x < width; ++x)
    {
        const double t0 = shown.getStart() + x * perPixel;
        // A column narrower than a point shows the point under its middle.
        auto first = (std::int64_t) std::floor ((perPixel < H::pointSeconds ? t0 + 0.5 * perPixel : t0) / H::pointSeconds);
        auto last = perPixel < H::pointSeconds ? first + 1 : (std::int64_t) std::ceil ((t0 + perPixel) / H::pointSeconds - 1.0e-9);

        // Many points to a column: its edges on whole entries of the first
        // decimated level, so the summary reads entries, not points; a
        // column moves by at most a quarter of its width.
        if (constexpr std::int64_t grain = std::int64_t { 1 } << H::firstLevel; perPixel >= 4.0 * (double) grain * H::pointSeconds)
        {
            first = first / grain * grain;
            last = std::max (first + grain, last / grain * grain);
        }

        // Columns wholly before time 0 or beyond the written points stay empty.
        if (last <= 0 || first >= history->size())
            continue;

        // The start is clamped to 0, and the range covers at least one point.
        columns[(size_t) x] = history->summarise (std::max<std::int64_t> (first, 0), std::max (last, first + 1));
    }
}

juce::Colour OverviewGraphComponent::backgroundColour()
{
    // Opaque: the plot is a picture copied in one piece, never blended.
    return tokens().surfaceRaised.brighter (0.05f);
}

void OverviewGraphComponent::paint (juce::Graphics& g)
{
    const auto& t = tokens();
    const auto bounds = getLocalBounds().toFloat();

    if (legendArea.isEmpty() && plotArea.isEmpty())
        layout();

    const auto title = getEmptyStateTitle();

    {
        // The plot's picture covers its area: the card is filled around it.
        juce::Graphics::ScopedSaveState save (g);

        // The plot image is opaque and covers its area, so the card fill skips it. In the empty
        // state there is no image, so the whole card is filled.
        if (title.isEmpty())
            g.excludeClipRegion (plotArea.toNearestInt());

        g.setColour (backgroundColour());
        g.fillRoundedRectangle (bounds, 8.0f);
    }

    g.setColour (t.border);
    g.drawRoundedRectangle (bounds.reduced (0.5f), 8.0f, 1.0f);

    g.setColour (t.surface.withAlpha (0.76f));
    g.fillRoundedRectangle (legendArea, 4.0f);
    drawLegend (g, legendArea.reduced (2.0f));

    if (title.isNotEmpty())
    {
        g.setColour (juce::Colours::white.withAlpha (0.72f));
        g.setFont (VantorTypography::uiTitle (13.0f));
        DrawnText::draw (g, title, plotArea.withTrimmedLeft (12.0f).withHeight (std::min (plotArea.getHeight(), 40.0f)).withCentre (plotArea.getCentre()),
                    juce::Justification::centredLeft, true);
        g.setColour (t.textSecondary.withAlpha (0.78f));
        g.setFont (VantorTypography::uiLabel (11.4f));
        DrawnText::draw (g, "The loudness history fills as audio plays", plotArea.withTrimmedLeft (12.0f).withTrimmedTop (plotArea.getHeight() * 0.5f + 8.0f),
                    juce::Justification::topLeft, true);
        return;
    }

    const auto shown = getShownRange();

    // The plot (grid, gaps, marks, target, traces) is drawn again only when
    // the stretch, the points or the look change; any other repaint copies it.
    ContentKey key;
    key.add ((float) shown.getStart()).add ((float) shown.getEnd()).add (history != nullptr ? (int) history->size() : -1);
    key.add ((int) plotArea.getWidth()).add ((int) plotArea.getHeight()).addRange (weight.data(), weight.size());
    key.add (targetLufs.value_or (nan)).add ((int) backgroundColour().getARGB()).add (isExpanded() ? 1 : 0);

    // plotLayer.isNull covers the first paint, before any key has been drawn.
    if (key.value() != plotKey || plotLayer.isNull())
    {
        buildColumns (shown);
        renderPlotLayer (shown);
        plotKey = key.value();
    }

    // An image is drawn at the current colour's opacity: the legend's last
    // text colour would have dimmed the plot and made its copy a blend.
    g.setOpacity (1.0f);
    g.drawImageAt (plotLayer, (int) plotArea.getX(), (int) plotArea.getY());
    drawAxisLabels (g, shown);

    if (isExpanded() && hover.isActive() && hoverIndex >= 0)
    {
        g.setColour (juce::Colours::white.withAlpha (0.25f));
        // The hover line runs through the middle of the hovered point's time span.
        g.drawVerticalLine (juce::roundToInt (xOf (((double) hoverIndex + 0.5) * H::pointSeconds, shown)), plotArea.getY(), plotArea.getBottom());
    }
}

void OverviewGraphComponent::renderPlotLayer (juce::Range<double> shown)
{
    const int w = std::max (1, (int) plotArea.getWidth()), h = std::max (1, (int) plotArea.getHeight());

    // The image is reallocated only when its size changes. It is RGB with no alpha, which the
    // opaque copy in paint relies on.
    if (plotLayer.getWidth() != w || plotLayer.getHeight() != h)
        plotLayer = juce::Image (juce::Image::RGB, w, h, false);

    {
        juce::Graphics lg (plotLayer);
        lg.fillAll (backgroundColour());
        // The shifted origin lets drawGrid and drawMarks use component coordinates, which already
        // include plotArea's offset.
        lg.setOrigin (-juce::Point<int> ((int) plotArea.getX(), (int) plotArea.getY()));
        drawGrid (lg, shown);
        drawMarks (lg);
    }

    // The traces use layer coordinates, with 0, 0 at the plot's corner.
    LineRaster raster (plotLayer);
    const float height = (float) h;

    // The integrated loudness first: it is the slow reference the others
    // move about, and at the same level it would hide the short-term line.
    for (int series : { 2, 0, 1, 3, 4, 5 })
    {
        const float weightNow = weight[(size_t) series];

        if (weightNow <= 0.001f)
            continue;

        // The alpha follows the fade weight, so a toggled series fades rather than popping.
        const auto colour = colourOf (series).withAlpha (weightNow * 0.92f);
        const float thickness = series == 2 ? 1.4f : 1.6f;
        trace.clear();

        auto flush = [&]
        {
            // A lone point would draw nothing, so a second point 0.8 px to its right makes it show
            // as a dot.
            if (trace.size() == 1)
                trace.push_back (trace.back() + juce::Point<float> (0.8f, 0.0f));

            raster.drawPolyline (trace.data(), trace.size(), colour, thickness);
            trace.clear();
        };

        for (size_t x = 0; x < columns.size(); ++x)
        {
            // Values map from 0.5 to h - 0.5, so after flooring, each y lands on a pixel centre
            // inside the image.
            const float y = mapValue (valueOf (series, columns[x]), rangeOf (series), height - 1.0f, height - 0.5f);

            // A gap breaks the line: nothing is drawn across what was not measured.
            if (! std::isfinite (y))
            {
                flush();
                continue;
            }

            // Points on the pixels' edges across and their centres along:
            // each column is covered once and fully, so the trace is as
            // bright and sharp as a stroked one.
            trace.push_back ({ (float) x, std::floor (y) + 0.5f });
        }

        flush();
    }

    // The label is drawn last, over the traces, in component coordinates like the grid.
    juce::Graphics lg (plotLayer);
    lg.setOrigin (-juce::Point<int> ((int) plotArea.getX(), (int) plotArea.getY()));
    drawTargetLabel (lg);
}

void OverviewGraphComponent::drawGrid (juce::Graphics& g, juce::Range<double> shown)
{
    const auto& t = tokens();

    // Lines run from levelBottom up to 0 dB, and the 0 dB line is drawn brighter.
    for (float db = levelBottom; db <= 0.0f; db += levelStep())
    {
        const float y = mapValue (db, rangeOf (0), plotArea.getHeight(), plotArea.getBottom());
        g.setColour (juce::Colours::white.withAlpha (db == 0.0f ? 0.07f : 0.035f));
        g.drawHorizontalLine (juce::roundToInt (y), plotArea.getX(), plotArea.getRight());
    }

    const double step = timeStep (shown);
    g.setColour (juce::Colours::white.withAlpha (0.035f));

    // The first multiple of the step at or after the start; the tolerance keeps a line that falls
    // exactly on the end.
    for (double time = std::ceil (shown.getStart() / step) * step; time <= shown.getEnd() + 1.0e-6; time += step)
        g.drawVerticalLine (juce::roundToInt (xOf (time, shown)), plotArea.getY(), plotArea.getBottom());

    if (targetLufs)
    {
        const float y = mapValue (*targetLufs, rangeOf (0), plotArea.getHeight(), plotArea.getBottom());
        const float dashes[] { 5.0f, 4.0f };
        g.setColour (t.accent.withAlpha (0.6f));
        g.drawDashedLine ({ plotArea.getX(), y, plotArea.getRight(), y }, dashes, 2, 1.0f);
    }
}

void OverviewGraphComponent::drawTargetLabel (juce::Graphics& g)
{
    if (! targetLufs)
        return;

    // Over the traces, on a patch of the plot's background, so that a
    // trace running along the target does not cross out its name.
    const auto& t = tokens();
    const auto text = "Target " + juce::String (*targetLufs, 1);
    const auto font = VantorTypography::uiLabel (9.5f);
    const float y = mapValue (*targetLufs, rangeOf (0), plotArea.getHeight(), plotArea.getBottom());
    // The box sits just above the target line, and never above the plot's top.
    const juce::Rectangle<float> box (plotArea.getX() + 4.0f, std::max (plotArea.getY(), y - 13.0f), font.getStringWidthFloat (text) + 6.0f, 12.0f);
    g.setColour (backgroundColour().withAlpha (0.85f));
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (t.accent.withAlpha (0.9f));
    g.setFont (font);
    DrawnText::draw (g, text, box.withTrimmedLeft (3.0f), juce::Justification::centredLeft, false);
}

float OverviewGraphComponent::levelStep() const noexcept
{
    // Level lines every 6, 12 or 20 dB: the closest that leaves a label's
    // height and some air between two labels.
    for (float step : { 6.0f, 12.0f })
        if (plotArea.getHeight() * step / (levelTop - levelBottom) >= 18.0f)
            return step;

    return 20.0f;
}

double OverviewGraphComponent::timeStep (juce::Range<double> shown) const noexcept
{
    return timeStepFor (shown.getLength(), plotArea.getWidth(), isExpanded() ? 80.0f : 64.0f);
}

float OverviewGraphComponent::xOf (double time, juce::Range<double> shown) const noexcept
{
    return plotArea.getX() + (float) ((time - shown.getStart()) / shown.getLength()) * plotArea.getWidth();
}

void OverviewGraphComponent::drawAxisLabels (juce::Graphics& g, juce::Range<double> shown)
{
    const auto& t = tokens();
    const auto font = VantorTypography::uiLabel (isExpanded() ? 10.5f : 9.5f);
    g.setFont (font);

    if (! leftAxisArea.isEmpty())
    {
        g.setColour (t.textSecondary.withAlpha (0.75f));

        for (float db = levelBottom; db <= 0.0f; db += levelStep())
        {
            const float y = mapValue (db, rangeOf (0), plotArea.getHeight(), plotArea.getBottom());
            DrawnText::draw (g, juce::String ((int) db), juce::Rectangle<float> (leftAxisArea.getX(), y - 6.0f, leftAxisArea.getWidth() - 2.0f, 12.0f),
                        juce::Justification::centredRight, false);
        }

        // The units under their scales, beside the time labels.
        if (! timeAxisArea.isEmpty())
        {
            g.setColour (t.textMuted.withAlpha (0.85f));
            DrawnText::draw (g, "LUFS", juce::Rectangle<float> (0.0f, timeAxisArea.getY() + 1.0f, leftAxisArea.getRight() - 2.0f, timeAxisArea.getHeight() - 1.0f),
                        juce::Justification::centredRight, false);
        }
    }

    if (! rightAxisArea.isEmpty())
    {
        g.setColour (colourOf (4).withAlpha (0.85f));

        // The dynamics scale steps every 10 dB when the plot is at least 80 px tall, otherwise
        // every 15.
        for (float db = 0.0f; db <= dynamicsTop; db += plotArea.getHeight() >= 80.0f ? 10.0f : 15.0f)
        {
            const float y = mapValue (db, rangeOf (4), plotArea.getHeight(), plotArea.getBottom());
            DrawnText::draw (g, juce::String ((int) db), juce::Rectangle<float> (rightAxisArea.getX() + 3.0f, y - 6.0f, rightAxisArea.getWidth() - 3.0f, 12.0f),
                        juce::Justification::centredLeft, false);
        }

        if (! timeAxisArea.isEmpty())
            DrawnText::draw (g, "dB", juce::Rectangle<float> (rightAxisArea.getX() + 3.0f, timeAxisArea.getY() + 1.0f, rightAxisArea.getWidth() - 3.0f, timeAxisArea.getHeight() - 1.0f),
                        juce::Justification::centredLeft, false);
    }

    if (timeAxisArea.isEmpty())
        return;

    // Elapsed session time.
    const double step = timeStep (shown);
    g.setColour (t.textSecondary.withAlpha (0.75f));

    for (double time = std::ceil (shown.getStart() / step) * step; time <= shown.getEnd() + 1.0e-6; time += step)
    {
        // A window that reaches before the session's start shows no negative times.
        if (time < 0.0)
            continue;

        const auto label = formatTime (time);
        const float w = font.getStringWidthFloat (label) + 4.0f;
        // Each label is centred on its tick but kept inside the axis; the std::max keeps the clamp
        // valid when a label is wider than the axis.
        const float left = juce::jlimit (timeAxisArea.getX(), std::max (timeAxisArea.getX(), timeAxisArea.getRight() - w), xOf (time, shown) - w * 0.5f);
        DrawnText::draw (g, label, juce::Rectangle<float> (left, timeAxisArea.getY() + 1.0f, w, timeAxisArea.getHeight() - 1.0f), juce::Justification::centred, false);
    }
}

void OverviewGraphComponent::drawMarks (juce::Graphics& g)
{
    const auto& t = tokens();

    for (size_t x = 0; x < columns.size(); ++x)
    {
        const auto& c = columns[x];
        const float px = plotArea.getX() + (float) x;

        // Nothing measured: a faint band, so a gap reads as one.
        if (! c.isMeasured() && c.flags != 0)
        {
            g.setColour (juce::Colours::white.withAlpha (0.025f));
            g.fillRect (px, plotArea.getY(), 1.0f, plotArea.getHeight());
        }

        if (c.has (H::resetMark))
        {
            g.setColour (t.accent.withAlpha (0.9f));
            g.fillRect (px, plotArea.getBottom() - 8.0f, 1.5f, 8.0f);
            g.fillRect (px, plotArea.getY(), 1.5f, 4.0f);
        }

        if (c.has (H::stopMark) || c.has (H::jumpMark))
        {
            g.setColour (t.textSecondary.withAlpha (0.8f));
            g.fillRect (px, plotArea.getBottom() - (c.has (H::stopMark) ? 6.0f : 4.0f), 1.0f, c.has (H::stopMark) ? 6.0f : 4.0f);
        }
    }
}

void OverviewGraphComponent::drawLegend (juce::Graphics& g, juce::Rectangle<float> area)
{
    // Each chip is a sixth of the legend, but at least 22 px. Chips past the strip's end get zero
    // width, so clicks never hit them.
    const int chipW = std::max (juce::roundToInt (area.getWidth() / (float) numSeries), 22);
    auto strip = area.toNearestInt();

    for (int series = 0; series < numSeries; ++series)
    {
        auto chip = strip.removeFromLeft (std::min (chipW, strip.getWidth()));
        // The chip bounds are stored during paint, and mouseUp and the cursor test against the
        // last painted legend.
        chips[(size_t) series] = chip;

        if (chip.getWidth() <= 0 || chip.getHeight() <= 0)
            continue;

        const float w = weight[(size_t) series];
        const auto cf = chip.toFloat();
        g.setColour (juce::Colours::white.withAlpha (w * 0.03f + 0.02f));
        g.fillRoundedRectangle (cf.reduced (2.0f), 3.0f);
        g.setColour (colourOf (series).withAlpha (w * 0.82f + 0.18f));
        g.fillEllipse (cf.getX() + 3.0f, cf.getCentreY() - 3.5f, 7.0f, 7.0f);

        const int dotSpace = std::min (chip.getWidth(), 12);
        g.setColour (juce::Colours::white.withAlpha (w * 0.54f + 0.42f));
        g.setFont (VantorTypography::uiLabel (isExpanded() ? 10.5f : 9.6f));
        g.drawFittedText (legendLabelOf (series),
                          juce::Rectangle<int> (chip.getX() + dotSpace + 2, chip.getY() + 1, std::max (chip.getWidth() - dotSpace - 4, 0),
                                                std::max (chip.getHeight() - 2, 0)),
                          juce::Justification::centredLeft, 1, 0.85f);
    }
}

//==============================================================================
void OverviewGraphComponent::mouseDown (const juce::MouseEvent&)
{
    dragging = false;
    // The shown end at the press is the fixed reference; each drag event measures its offset from
    // it.
    dragStartEnd = getShownRange().getEnd();
}

void OverviewGraphComponent::mouseDrag (const juce::MouseEvent& e)
{
    // Only drags that start in the plot scroll. A 3 px dead zone keeps a click from counting as a
    // drag.
    if (! plotArea.contains (e.getMouseDownPosition().toFloat()) || plotArea.getWidth() <= 0.0f)
        return;

    if (! dragging && std::abs (e.getDistanceFromDragStartX()) < 3)
        return;

    dragging = true;
    const double now = getSessionSeconds();
    // For example, 60 s over 600 px is 0.1 s per pixel, so dragging 50 px right moves the end 5 s
    // earlier.
    const double perPixel = window.getSpan() / (double) plotArea.getWidth();
    // Dragging right pulls earlier audio into view.
    const double wantedEnd = dragStartEnd - e.getDistanceFromDragStartX() * perPixel;
    // Scrolling by the difference to the current end makes each event land on an absolute
    // position, so repeated events do not add up.
    window.scroll (wantedEnd - window.end (now), now);
    hover.clear (*this);
    requestPaint();
}

void OverviewGraphComponent::mouseUp (const juce::MouseEvent& e)
{
    // The flag is reset here, and the release of a drag never toggles a chip.
    if (std::exchange (dragging, false))
        return;

    const auto p = e.getPosition();

    for (int series = 0; series < numSeries; ++series)
    {
        if (! chips[(size_t) series].contains (p))
            continue;

        visible[(size_t) series] = ! visible[(size_t) series];
        targetWeight[(size_t) series] = visible[(size_t) series] ? 1.0f : 0.0f;
        // Restarting the fade clock makes the first tick measure its step from the click.
        fadeClockMs = juce::Time::getMillisecondCounterHiRes();

        // The timer runs only for the fade: the view was built with poll rate 0, so polling never
        // starts or stops it.
        if (! isTimerRunning())
            startTimerHz (60);

        layout();
        repaints.forceNext();
        repaint();
        updateMouseCursor (p);
        return;
    }
}

void OverviewGraphComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (plotArea.contains (e.position))
        returnToPresent();
}

void OverviewGraphComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (plotArea.getWidth() <= 0.0f || wheel.deltaY == 0.0f)
        return;

    // Up, or away from the user, shows less time.
    const double factor = std::pow (2.0, -(double) wheel.deltaY * (wheel.isReversed ? -1.0 : 1.0) * 2.0);
    // The anchor is the pointer's fraction across the plot, so the time under the pointer stays
    // put while zooming.
    const double anchor = (double) (e.position.x - plotArea.getX()) / (double) plotArea.getWidth();
    window.zoom (factor, anchor, getSessionSeconds());
    updateHover (e.getPosition());
    requestPaint();
}

void OverviewGraphComponent::timerCallback()
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    // A full fade takes 120 ms of real time. The fallback is one 60 Hz tick's share (16.67 / 120).
    // The clamp means a very late tick finishes the fade at once.
    const double raw = fadeClockMs > 0.0 ? (now - fadeClockMs) / 120.0 : 0.1388888888888889;
    const auto step = (float) juce::jlimit (0.01, 1.0, raw);
    fadeClockMs = now;
    bool settled = true;

    for (int i = 0; i < numSeries; ++i)
    {
        auto& w = weight[(size_t) i];
        const float target = targetWeight[(size_t) i];
        // The weight moves linearly toward its target and never overshoots it.
        w = w < target ? std::min (w + step, target) : std::max (w - step, target);
        settled = settled && w == target;
    }

    repaints.request (*this);

    // Once every weight sits on its target the timer stops, since nothing else here needs it.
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

    // The resize cursor over the plot hints that it can be dragged and zoomed.
    setMouseCursor (plotArea.contains (p.toFloat()) ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::NormalCursor);
}

void OverviewGraphComponent::mouseMove (const juce::MouseEvent& e)
{
    updateMouseCursor (e.getPosition());
    updateHover (e.getPosition());
}

void OverviewGraphComponent::mouseExit (const juce::MouseEvent&)
{
    hoverIndex = -1;
    hover.clear (*this);
}

void OverviewGraphComponent::updateHover (juce::Point<int> p)
{
    // The hover readout exists only in the expanded view.
    if (! isExpanded() || history == nullptr || history->size() == 0 || ! plotArea.contains (p.toFloat()))
    {
        hoverIndex = -1;
        hover.clear (*this);
        return;
    }

    const auto shown = getShownRange();
    const double time = shown.getStart() + (double) (p.x - plotArea.getX()) / (double) plotArea.getWidth() * shown.getLength();
    const auto index = (std::int64_t) std::floor (time / H::pointSeconds);
    LoudnessHistory::Point point;

    if (index < 0 || ! history->read (index, point))
    {
        hoverIndex = -1;
        hover.clear (*this);
        return;
    }

    hoverIndex = index;
    // The time shown is the end of the hovered point, with tenths.
    juce::String text = formatTime ((double) (index + 1) * H::pointSeconds, true);

    if (! point.isMeasured())
    {
        text << "  nothing measured";
    }
    else
    {
        static const char* shortNames[] = { "M", "S", "I", "TP", "DR", "Crest" };

        for (int series = 0; series < numSeries; ++series)
        {
            const float v = valueOf (series, point);
            text << "  " << shortNames[series] << " " << (std::isfinite (v) ? juce::String (v, 1) : juce::String ("--"));
        }
    }

    hover.show (*this, p.toFloat(), text);
}

} // namespace orvale
