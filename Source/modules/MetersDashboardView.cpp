/*
 * Shows the meter readings in two cards. The loudness card holds the integrated number, the
 * short-term and momentary tiles, the statistics, a trend line, LRA and true peak; the peaks card
 * holds two channel bars with held peaks, over lights and numbers. setReadouts stores each
 * snapshot as targets and pushes the trend history, and the timer then glides the displayed values
 * toward the targets, refreshes the numbers at their slower rate and releases held peaks.
 * requestRepaints keys each area on what it shows. paint copies a cached layer of backgrounds and
 * static parts, then draws the live parts of each card in the clip. resized must lay out the
 * loudness card before layoutPeaks, which borrows its text scale.
 */
#include "MetersDashboardView.h"
#include "ui/BeneathPainter.h"
#include "ui/ReadoutGlossary.h"

#include "ui/IconButton.h"
#include "ui/ThemeManager.h"
#include "ui/VantorTypography.h"
#include "ui/DrawnText.h"

#include <cmath>

namespace orvale
{

namespace
{
// Once every slot is within this distance of its target, the display snaps to the targets, so the
// glide ends and the timer can stop.
constexpr float settleTolerance = 0.01f;
// Readings at or below this, or not finite, read as "-Inf" or "--"; the -120 that showReset and
// the constructor write therefore counts as missing.
constexpr float missingAtOrBelow = -119.9f;

bool isMissing (float v) noexcept { return ! std::isfinite (v) || v <= missingAtOrBelow; }

// The true peak and the two sample peaks: their bars rise at once and their
// numbers show the highest value of the interval.
bool isPeakSlot (int slot) noexcept { return slot >= 4; }

// Slot order used by every array here: 0 short-term, 1 integrated, 2 momentary, 3 loudness range,
// 4 true peak, 5 left and 6 right sample peak; any other slot falls to the right sample peak.
float fieldForSlot (const MeteringSnapshot& s, int slot) noexcept
{
    switch (slot)
    {
        case 0:  return s.lufsShortTerm;
        case 1:  return s.lufsIntegrated;
        case 2:  return s.lufsMomentary;
        case 3:  return s.loudnessRangeLu;
        case 4:  return s.truePeakMaxDbtp;
        case 5:  return s.samplePeakLeftDbfs;
        default: return s.samplePeakRightDbfs;
    }
}

// Horizontal placement comes from `just`; vertical placement is always centred.
void drawText (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
               juce::Rectangle<float> area, juce::Justification just)
{
    g.setFont (font);
    g.setColour (colour);
    DrawnText::draw (g, text, area, just.getOnlyHorizontalFlags() | juce::Justification::verticallyCentred, true);
}
} // namespace

MetersDashboardView::MetersDashboardView()
{
    // Loudness slots start at -60, the foot of the loudness scale, LRA at 0 and the peaks at -120,
    // which reads as missing.
    displayed = { -60.0f, -60.0f, -60.0f, 0.0f, -120.0f, -120.0f, -120.0f };
    targets = shownNumbers = intervalPeaks = displayed;
    // The cards' layer is baked over what lies beneath the view, so the peaks'
    // thirty repaints a second copy it instead of painting the panel and the
    // rack under them and blending the cards over that.
    setOpaque (true);

    AppButtonStyle::apply (resetButton, false);
    resetButton.setTooltip ("Restart integrated loudness, loudness range and the peaks (R)");
    resetButton.onClick = [this]
    {
        if (onReset)
            onReset();
    };
    addAndMakeVisible (resetButton);
}

MetersDashboardView::~MetersDashboardView()
{
    stopTimer();
}

//==============================================================================
juce::String MetersDashboardView::formatLufs (float value)
{
    // One decimal, e.g. -23.04 becomes "-23.0"; missing values read "-Inf".
    return isMissing (value) ? juce::String ("-Inf") : juce::String (value, 1);
}

juce::String MetersDashboardView::formatDb (float value)
{
    return formatLufs (value);
}

juce::String MetersDashboardView::formatLu (float value)
{
    // A negative range shows as 0.0, and a non-finite one reads "0.0" rather than "-Inf".
    return std::isfinite (value) ? juce::String (std::max (value, 0.0f), 1) : juce::String ("0.0");
}

// Maps -50..0 dB onto 0..1 and pins anything above 0 to 1: -20 dB gives 30 / 50 = 0.6, and -50 or
// lower gives 0.
float MetersDashboardView::meterNormFromDb (float db) noexcept
{
    if (! std::isfinite (db) || db < -50.0f)
        return 0.0f;

    return (std::min (db, 0.0f) + 50.0f) / 50.0f;
}

// Maps -60..0 LUFS onto 0..1: -23 gives 37 / 60, about 0.62.
float MetersDashboardView::loudnessNormFromLufs (float lufs) noexcept
{
    if (! std::isfinite (lufs) || lufs < -60.0f)
        return 0.0f;

    return (std::min (lufs, 0.0f) + 60.0f) / 60.0f;
}

// Moves the fraction `alpha` of the remaining gap; a non-finite target holds the current value
// instead of spreading NaN.
float MetersDashboardView::smooth (float current, float target, float alpha) noexcept
{
    if (! std::isfinite (target))
        target = current;

    return current + (target - current) * alpha;
}

bool MetersDashboardView::approximatelyEqual (float a, float b, float tolerance) noexcept
{
    return std::abs (a - b) <= tolerance;
}

bool MetersDashboardView::shouldAnimateToTarget (const SmoothedValues& d, const SmoothedValues& t) noexcept
{
    for (int i = 0; i < numSlots; ++i)
        if (! approximatelyEqual (d[(size_t) i], t[(size_t) i], settleTolerance))
            return true;

    return false;
}

// Scales the per-frame glide to the real interval, so that late ticks catch up. One frame gives 1
// - 0.8 = 0.2, and two frames give 1 - 0.64 = 0.36, the same as two steps of 0.2. Intervals under
// a quarter frame count as a quarter.
float MetersDashboardView::alphaForInterval (double dtMs) noexcept
{
    const double e = std::max (dtMs / frameIntervalMs, 0.25);
    return juce::jlimit (0.05f, 1.0f, (float) (1.0 - std::pow (0.8, e)));
}

void MetersDashboardView::stepDisplayValues (float alpha) noexcept
{
    for (int i = 0; i < numSlots; ++i)
        displayed[(size_t) i] = smooth (displayed[(size_t) i], targets[(size_t) i], alpha);
}

// Index 0 is the oldest entry. In a ring of 100 holding 30 entries with historyIndex 30, the
// oldest is at 0; once full with historyIndex 30, the oldest is at 30. Indexes out of range read
// as the -60 floor.
float MetersDashboardView::getHistoryEntry (int index) const noexcept
{
    if (index < 0 || index >= historyCount)
        return -60.0f;

    const int oldest = (historyIndex - historyCount + historySize) % historySize;
    return history[(size_t) ((oldest + index) % historySize)];
}

//==============================================================================
void MetersDashboardView::setReadouts (const MeteringSnapshot& snapshot)
{
    // The whole snapshot is kept for the statistics that refreshNumbers copies out.
    last = snapshot;
    const double now = juce::Time::getMillisecondCounterHiRes();

    // A non-finite programme maximum keeps the previous one.
    if (std::isfinite (snapshot.truePeakProgrammeDbtp))
        programmeTruePeak = snapshot.truePeakProgrammeDbtp;

    for (int i = 0; i < numSlots; ++i)
    {
        const float v = fieldForSlot (snapshot, i);

        // A non-finite reading keeps the slot's previous target rather than dropping the bar.
        if (! std::isfinite (v))
            continue;

        const auto slot = (size_t) i;
        targets[slot] = v;

        if (isPeakSlot (i))
        {
            // A peak shows at once; only its fall glides.
            displayed[slot] = std::max (displayed[slot], v);
            // The first readout after a showing starts the interval's maximum afresh; later ones
            // only raise it.
            intervalPeaks[slot] = intervalHasReadouts ? std::max (intervalPeaks[slot], v) : v;
        }
    }

    for (size_t ch = 0; ch < 2; ++ch)
    {
        const float peak = targets[5 + ch];

        // A higher peak restarts the hold at once; a lower one replaces the held value only once
        // the hold has run out.
        if (peak >= heldPeak[ch] || now >= holdUntilMs[ch])
        {
            heldPeak[ch] = peak;
            holdUntilMs[ch] = now + peakHoldMs;
        }

        const float truePeak = ch == 0 ? snapshot.truePeakLeftDbtp : snapshot.truePeakRightDbtp;

        // An over light latches: it is lit by a sample peak at or above 0 dBFS or by that
        // channel's true peak above the ceiling. It is cleared only by clearOver or showReset.
        if ((std::isfinite (peak) && peak >= 0.0f) || (std::isfinite (truePeak) && truePeak > truePeakCeiling))
            overLit[ch] = true;
    }

    intervalHasReadouts = true;

    // The trend line keeps its pace whatever the rate readouts come at (the
    // editor looks for them less often while everything rests): a readout
    // stands for every drawing frame since the one before, at least one.
    const int frames = lastHistoryMs < 0.0 ? 1 : juce::jlimit (1, historySize, (int) std::lround ((now - lastHistoryMs) * drawFps / 1000.0));
    lastHistoryMs = now;

    for (int i = 0; i < frames; ++i)
    {
        // The trend stores short-term loudness clipped to the -60..0 range of its scale.
        history[(size_t) historyIndex] = juce::jlimit (-60.0f, 0.0f, targets[0]);
        historyIndex = (historyIndex + 1) % historySize;
        historyCount = std::min (historyCount + 1, historySize);
    }

    // Numbers change at most once per numberIntervalMs, however often readouts come.
    if (now - numbersShownMs >= numberIntervalMs)
        refreshNumbers (now);

    // Readings already within the tolerance jump straight to their targets, so no timer is started
    // just to cover the last hundredth.
    if (! shouldAnimateToTarget (displayed, targets))
        displayed = targets;

    requestRepaints();
    ensureTimer();
}

void MetersDashboardView::requestRepaints()
{
    // Each part is repainted only when what it shows changed: the peaks'
    // bars and lights at the drawing rate, the two peak numbers and the
    // loudness card (numbers, trend line) at the numbers' rate, each in its
    // own area (the captions, the scale and the tracks are in the card layer).
    ContentKey bars;
    bars.add (displayed[5]).add (displayed[6]).addRange (heldPeak.data(), heldPeak.size()).add (overLit[0]).add (overLit[1]);
    // A card too short for bars and lights repaints as a whole.
    const auto live = peaks.barArea.getUnion (overLights[0]).getUnion (overLights[1]);
    peakRepaints.request (*this, bars.value(),
                          live.isEmpty() ? peaksCard : live.expanded (2.0f).getSmallestIntegerContainer().getIntersection (peaksCard));

    ContentKey peakNumbers;
    peakNumbers.add (shownNumbers[5]).add (shownNumbers[6]);
    const auto numbersArea = peaks.cells[0].getUnion (peaks.cells[1]).getSmallestIntegerContainer();

    if (! numbersArea.isEmpty())
        peakNumberRepaints.request (*this, peakNumbers.value(), numbersArea);

    ContentKey loudness;
    // Only slots 0 to 4 belong to the loudness card. Every history entry is in the key, so each
    // new point of the trend repaints the card even when no number changed.
    loudness.addRange (shownNumbers.data(), 5).addRange (shownStatistics.data(), shownStatistics.size());
    loudness.add (programmeTruePeak).add (truePeakCeiling).add (historyCount);

    for (int i = 0; i < historyCount; ++i)
        loudness.add (getHistoryEntry (i));

    loudnessRepaints.request (*this, loudness.value(), loudnessCard);
}

void MetersDashboardView::refreshNumbers (double nowMs) noexcept
{
    // A peak number shows the highest peak of the readouts since the last
    // showing; with none since, the latest.
    for (size_t i = 0; i < (size_t) numSlots; ++i)
        shownNumbers[i] = isPeakSlot ((int) i) && intervalHasReadouts ? intervalPeaks[i] : targets[i];

    shownStatistics = { last.lufsShortTermMax, last.lufsMomentaryMax, last.plrDb, last.psrDb };
    // Starts a new interval: the next peak readout resets intervalPeaks.
    intervalHasReadouts = false;
    numbersShownMs = nowMs;
}

// True while a refresh would change a shown number; it keeps the timer alive until the numbers'
// interval has passed.
bool MetersDashboardView::numbersPending() const noexcept
{
    for (size_t i = 0; i < (size_t) numSlots; ++i)
        if (shownNumbers[i] != (isPeakSlot ((int) i) && intervalHasReadouts ? intervalPeaks[i] : targets[i]))
            return true;

    return false;
}

void MetersDashboardView::ensureTimer()
{
    // A held peak above the current one is a hold still waiting to fall, and a held-back repaint
    // request still has to be delivered, so either keeps the timer running.
    const bool needed = shouldAnimateToTarget (displayed, targets) || numbersPending()
                        || heldPeak[0] > targets[5] || heldPeak[1] > targets[6]
                        || peakRepaints.isHeldBack() || peakNumberRepaints.isHeldBack() || loudnessRepaints.isHeldBack();

    if (! needed)
        stopTimer();
    else if (! isTimerRunning())
    {
        // Restarting measures the first tick from now, not from when the timer last stopped, so
        // the glide does not jump a whole pause in one step.
        lastTickMs = juce::Time::getMillisecondCounterHiRes();
        startTimerHz ((int) drawFps);
    }
}

void MetersDashboardView::setTruePeakCeiling (float dbtp)
{
    // Ignores non-finite and unchanged ceilings, which would otherwise repaint the whole view.
    if (std::isfinite (dbtp) && dbtp != truePeakCeiling)
    {
        truePeakCeiling = dbtp;
        repaint();
    }
}

void MetersDashboardView::clearOver (int channel)
{
    // `& 1` maps any channel number onto 0 or 1.
    overLit[(size_t) (channel & 1)] = false;
    repaint();
}

void MetersDashboardView::mouseDown (const juce::MouseEvent& e)
{
    // Hit areas are 2 px larger than the small lights.
    for (int ch = 0; ch < 2; ++ch)
        if (overLights[(size_t) ch].expanded (2.0f).contains (e.position))
            clearOver (ch);
}

juce::String MetersDashboardView::getShownText (int slot) const
{
    // The slot is clamped for the lookup, and slot 3 alone is formatted as LU.
    const float v = shownNumbers[(size_t) juce::jlimit (0, numSlots - 1, slot)];
    return slot == 3 ? formatLu (v) : formatLufs (v);
}

void MetersDashboardView::showReset()
{
    // Everything returns to -120, which reads as missing, so the numbers show "-Inf" until
    // readings arrive; LRA returns to 0.
    displayed = { -120.0f, -120.0f, -120.0f, 0.0f, -120.0f, -120.0f, -120.0f };
    targets = shownNumbers = intervalPeaks = displayed;
    shownStatistics.fill (-120.0f);
    intervalHasReadouts = false;
    // Far in the past, so the first readout after a reset refreshes the numbers at once.
    numbersShownMs = -1.0e9;
    heldPeak = { -120.0f, -120.0f };
    holdUntilMs = {};
    overLit = {};
    programmeTruePeak = -120.0f;
    history.fill (0.0f);
    historyIndex = historyCount = 0;
    // Negative marks no history yet, so the next readout adds a single entry.
    lastHistoryMs = -1.0;
    stopTimer();
    repaint();
}

juce::String MetersDashboardView::formatProgrammeTruePeak (float dbtp)
{
    return "Max " + (isMissing (dbtp) ? juce::String ("-Inf") : juce::String (dbtp, 1));
}

// Produces "Max -0.4 over" when the maximum is above the ceiling and the word fits, and "Max -0.4"
// otherwise.
juce::String MetersDashboardView::formatProgrammeTruePeak (float dbtp, float ceiling, bool roomForWord)
{
    const bool over = ! isMissing (dbtp) && dbtp > ceiling;
    return formatProgrammeTruePeak (dbtp) + (over && roomForWord ? " over" : "");
}

void MetersDashboardView::timerCallback()
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    // With no previous tick, one nominal frame is assumed.
    const double dt = lastTickMs >= 0.0 ? now - lastTickMs : frameIntervalMs;
    lastTickMs = now;

    stepDisplayValues (alphaForInterval (dt));

    if (! shouldAnimateToTarget (displayed, targets))
        displayed = targets;

    if (now - numbersShownMs >= numberIntervalMs)
        refreshNumbers (now);

    // A hold that has run out falls to the current peak, while the bar itself keeps gliding.
    for (size_t ch = 0; ch < 2; ++ch)
        if (now >= holdUntilMs[ch])
            heldPeak[ch] = targets[5 + ch];

    requestRepaints();
    // Last, so the timer stops itself once nothing is moving or pending.
    ensureTimer();
}

//==============================================================================
void MetersDashboardView::resized()
{
    const auto inner = getLocalBounds().reduced (1);

    // A view with no room clears both cards; layoutPeaks then empties the peaks geometry, which
    // paint tests before drawing.
    if (inner.getWidth() <= 0 || inner.getHeight() <= 0)
    {
        loudnessCard = peaksCard = {};
        layoutPeaks();
        return;
    }

    const int h = getHeight() - 10;
    const int proposed = juce::roundToInt (0.62 * std::max (h, 1));
    const int upper = std::max (h, 244) - 108;
    // 214 px in a panel of the first opening's height; a taller panel gives
    // the loudness numbers the room first (up to 1.9 times), the bars what
    // is left: they are what engineers came for.
    const int cap = juce::roundToInt (214.0 * juce::jlimit (1.0, 1.9, h / 520.0));
    // Height 530 gives h = 520: proposed 322, upper 412, cap 214, so the card is 214. Height 1000
    // gives min(614, 882, 407) = 407. Height 200 gives proposed 118, under the 136 floor, so the
    // card is 136. The upper bound leaves the peaks card at least 108 px minus the gap.
    const int cardHeight = proposed < 136 ? 136 : std::max (1, std::min ({ proposed, upper, cap }));

    auto area = inner;
    loudnessCard = area.removeFromTop (std::min (cardHeight, area.getHeight()));
    area.removeFromTop (std::min (area.getHeight(), 8));
    peaksCard = area;
    layoutPeaks();
    layoutResetButton();
}

// A card 320 tall and 300 wide gives min(1.50, 1.67), a scale of about 1.5.
float MetersDashboardView::textScaleFor (juce::Rectangle<float> card) noexcept
{
    // Text grows with the card, as far as its width lets the captions and
    // values of two tiles side by side keep their room.
    return juce::jlimit (1.0f, 1.6f, std::min (card.getHeight() / 214.0f, card.getWidth() / 180.0f));
}

void MetersDashboardView::layoutResetButton()
{
    // At the right of the card's header, beside its title.
    const float s = textScaleFor (loudnessCard.toFloat());
    const auto header = loudnessCard.toFloat().reduced (8.0f).removeFromTop (18.0f * s);
    const float titleW = VantorTypography::uiTitle (13.2f * s).getStringWidthFloat ("Loudness");
    const float buttonW = 44.0f * s, buttonH = 17.0f * s, gap = 6.0f;
    const float right = header.getRight();
    // The button is hidden, not squeezed, when the header cannot hold the title, the gap and the
    // button.
    const bool fits = header.getWidth() >= titleW + gap + buttonW && header.getHeight() > 0.0f;
    resetButton.setVisible (fits);
    resetButton.setBounds (juce::Rectangle<float> (right - buttonW, header.getCentreY() - buttonH * 0.5f, buttonW, buttonH).toNearestInt());
}

juce::Colour MetersDashboardView::integratedColour (float lufs, std::optional<juce::Range<double>> window)
{
    const auto& t = tokens();

    if (isMissing (lufs))
        return t.textSecondary;

    if (! window)
        return t.textPrimary;

    // Judged as shown, to a tenth, like the standards' verdicts.
    const double shown = std::round ((double) lufs * 10.0) / 10.0;
    constexpr double slack = 1.0e-9;

    // Too loud takes the negative colour, too quiet the warning colour, and inside the window the
    // positive colour.
    if (shown > window->getEnd() + slack)
        return t.negative;

    return shown < window->getStart() - slack ? t.warning : t.positive;
}

void MetersDashboardView::setIntegratedWindow (std::optional<juce::Range<double>> window)
{
    // Repaints only the loudness card, and only on a real change.
    if (window == integratedWindow)
        return;

    integratedWindow = window;
    repaint (loudnessCard);
}

juce::Colour MetersDashboardView::barColour (float dbfs)
{
    const auto& t = tokens();
    // At or over 0 dBFS takes the negative colour, within the top 1 dB the warning colour, and
    // anything lower the accent.
    return dbfs >= 0.0f ? t.negative : (dbfs >= -1.0f ? t.warning : t.accent);
}

juce::Colour MetersDashboardView::truePeakColour (float dbtp)
{
    const auto& t = tokens();
    return dbtp >= 0.0f ? t.negative : (dbtp >= -1.0f ? t.warning : t.textPrimary);
}

void MetersDashboardView::drawCardBackground (juce::Graphics& g, juce::Rectangle<float> card, float shadowAlpha,
                                              float shadowRadius) const
{
    const auto& t = tokens();
    const auto r = card.reduced (0.4f);

    juce::Path shape;
    shape.addRoundedRectangle (r, 10.0f);
    // The shadow falls 2 px below the card.
    juce::DropShadow (juce::Colours::black.withAlpha (shadowAlpha), (int) shadowRadius, { 0, 2 }).drawForPath (g, shape);

    const auto top = t.surfaceRaised.brighter (0.05f);
    juce::ColourGradient fill (top, 0.0f, r.getY(), top.darker (0.25f), 0.0f, r.getBottom(), false);
    // The colour stop at 52% holds the top colour through the upper half, so only the lower half
    // darkens.
    fill.addColour (0.52, top);
    g.setGradientFill (fill);
    g.fillPath (shape);

    juce::ColourGradient highlight (juce::Colours::white.withAlpha (0.05f), 0.0f, r.getY(),
                                    juce::Colours::white.withAlpha (0.0f), 0.0f, r.getY() + r.getHeight() * 0.3f, false);
    g.setGradientFill (highlight);
    g.fillRoundedRectangle (r.withHeight (r.getHeight() * 0.3f), 10.0f);

    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.drawRoundedRectangle (r, 10.0f, 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.3f));
    // A light outer edge and a dark inner edge 1 px inside give the rim its bevel.
    g.drawRoundedRectangle (r.reduced (1.0f), 9.0f, 1.0f);
}

void MetersDashboardView::paint (juce::Graphics& g)
{
    // Shadows and gradients change only with the size and the theme; blurring
    // a shadow on every frame would cost more than the rest of the view.
    cardLayer.setOpaqueBase (tokens().background);
    // The layer is keyed on the theme and on what lies beneath the view, so a change of theme or
    // background redraws it.
    cardLayer.draw (g, getLocalBounds(), (std::uint64_t) ThemeManager::instance().getTheme() ^ BeneathPainter::key (*this), [this] (juce::Graphics& layer)
    {
        BeneathPainter::paint (*this, layer);

        if (! loudnessCard.isEmpty())
            drawCardBackground (layer, loudnessCard.toFloat(), 0.42f, 8.0f);

        if (! peaksCard.isEmpty())
            drawCardBackground (layer, peaksCard.toFloat(), 0.34f, 6.0f);

        drawPeaksStatic (layer);
    });

    // The cards are repainted apart (the peaks thirty times a second, the
    // loudness numbers ten): a card outside the area being painted is not
    // laid out and drawn for nothing.
    if (! loudnessCard.isEmpty() && g.clipRegionIntersects (loudnessCard))
    {
        // Tooltip regions are rebuilt only for a card that is repainted; the other card keeps its
        // regions from its last painting.
        loudnessTips.clear();
        paintLoudnessCard (g, loudnessCard.toFloat());
    }

    if (! peaksCard.isEmpty() && g.clipRegionIntersects (peaksCard))
    {
        peaksTips.clear();
        paintPeaksCard (g);
    }
}

void MetersDashboardView::paintLoudnessCard (juce::Graphics& g, juce::Rectangle<float> card) const
{
    const auto& t = tokens();
    auto area = card.reduced (8.0f);
    const float s = textScaleFor (card);

    auto header = area.removeFromTop (18.0f * s);
    drawText (g, "Loudness", VantorTypography::uiTitle (13.2f * s), t.textSecondary.withAlpha (0.9f), header, juce::Justification::left);


    // What is left after the fixed rows is shared between the big number and
    // the sparkline; the number comes first.
    // The bottom row is taller: the true-peak tile adds the programme's
    // maximum under the held value.
    const float captionH = 13.0f * s, tileRowH = 30.0f * s, bottomRowH = 40.0f * s, gap = 4.0f * s;
    // The programme's statistics take a row of their own where the big
    // number and a trend line of 16 px still fit beside it.
    const float statisticsH = 26.0f * s;
    // Space left after the caption, the tile row, the bottom row and the two gaps; it is shared by
    // the big number, the statistics and the trend line.
    float flexible = std::max (0.0f, area.getHeight() - captionH - tileRowH - bottomRowH - 2.0f * gap);
    statisticsShown = flexible >= statisticsH + gap + 28.0f + 16.0f;

    if (statisticsShown)
        flexible -= statisticsH + gap;

    // The integrated number takes what the height gives it, up to what the
    // card's width holds of its widest reading.
    static const float widest = VantorTypography::uiLabel (100.0f).withExtraKerningFactor (0.012f).getStringWidthFloat ("-88.8") / 100.0f;
    // The font size at most 42 px at the base card height, scaled with it, and at most what lets
    // "-88.8" fill 86% of the width, but never under 28.
    const float numberMax = juce::jmax (28.0f, std::min (42.0f * card.getHeight() / 214.0f, 0.86f * area.getWidth() / widest));
    // Flexible 100 and numberMax 42 give a row of min(60, 56.8) = 56.8, in which the font is 0.74
    // × 56.8, about 42.
    const float valueH = std::min (flexible, juce::jlimit (28.0f, numberMax / 0.74f, flexible * 0.6f));

    using R = ReadoutGlossary::Reading;
    loudnessTips.add (area.withHeight (captionH + valueH), ReadoutGlossary::explain (R::integrated));
    drawText (g, "Integrated LUFS", VantorTypography::uiLabel (10.8f * s), t.textSecondary.withAlpha (0.82f),
              area.removeFromTop (captionH), juce::Justification::centred);

    const float integrated = shownNumbers[1];
    // Never taller than its row: in a short card it would run into the
    // caption above it.
    auto bigFont = VantorTypography::uiLabel (std::min (valueH, juce::jlimit (28.0f, numberMax, 0.74f * valueH)));
    bigFont.setExtraKerningFactor (0.012f);
    drawText (g, formatLufs (integrated), bigFont, integratedColour (integrated, integratedWindow).withAlpha (0.97f),
              area.removeFromTop (valueH), juce::Justification::centred);

    auto tile = [&] (juce::Rectangle<float> r, const juce::String& caption, const juce::String& value, juce::Colour colour,
                     bool filled, const juce::String& note = {}, juce::Colour noteColour = {})
    {
        if (filled)
        {
            g.setColour (t.surface.withAlpha (0.7f));
            g.fillRoundedRectangle (r, 4.0f);
            g.setColour (juce::Colours::white.withAlpha (0.06f));
            g.drawRoundedRectangle (r, 4.0f, 1.0f);
        }

        const float captionSize = (filled ? 10.0f : 10.1f) * s;
        auto valueFont = VantorTypography::uiLabel ((filled ? 13.0f : 16.2f) * s);
        valueFont.setExtraKerningFactor (filled ? 0.0f : 0.01f);
        if (note.isNotEmpty())
        {
            // With a note, the note takes the bottom 30% after 2 px are trimmed from top and
            // bottom; the caption then takes 45% of the rest, or 42% without a note.
            r = r.reduced (0.0f, 2.0f);
            drawText (g, note, VantorTypography::uiLabel (9.8f * s), noteColour, r.removeFromBottom (r.getHeight() * 0.3f),
                      juce::Justification::centred);
        }

        auto top = r.removeFromTop (r.getHeight() * (note.isNotEmpty() ? 0.45f : 0.42f));
        drawText (g, caption, VantorTypography::uiLabel (captionSize), t.textSecondary.withAlpha (filled ? 0.84f : 0.8f), top,
                  juce::Justification::centred);
        drawText (g, value, valueFont, colour.withAlpha (0.96f), r, juce::Justification::centred);
    };

    area.removeFromTop (gap);
    auto row = area.removeFromTop (tileRowH);
    const float half = (row.getWidth() - 6.0f * s) * 0.5f;
    loudnessTips.add (row.withWidth (half), ReadoutGlossary::explain (R::shortTerm));
    // Trimming by width minus half leaves the right half, matching where the Momentary tile is
    // drawn.
    loudnessTips.add (row.withTrimmedLeft (row.getWidth() - half), ReadoutGlossary::explain (R::momentary));
    tile (row.removeFromLeft (half), "Short-term", formatLufs (shownNumbers[0]), t.textPrimary, false);
    tile (row.removeFromRight (half), "Momentary", formatLufs (shownNumbers[2]), t.textPrimary.withAlpha (0.88f), false);

    auto bottomRow = area.removeFromBottom (bottomRowH);
    area.removeFromBottom (gap);

    if (statisticsShown)
    {
        auto statisticsRow = area.removeFromTop (statisticsH);
        area.removeFromTop (gap);
        const char* captions[] { "Max S", "Max M", "PLR", "PSR" };
        const float cellW = statisticsRow.getWidth() / 4.0f;

        for (size_t i = 0; i < shownStatistics.size(); ++i)
        {
            auto cell = statisticsRow.removeFromLeft (cellW);
            static constexpr R meanings[] { R::maxShortTerm, R::maxMomentary, R::plr, R::psr };
            loudnessTips.add (cell, ReadoutGlossary::explain (meanings[i]));
            drawText (g, captions[i], VantorTypography::uiLabel (10.0f * s), t.textSecondary.withAlpha (0.8f),
                      cell.removeFromTop (statisticsH * 0.45f), juce::Justification::centred);
            const float v = shownStatistics[i];
            // Values that would round to -0.0 show as 0.0, and missing ones as "--".
            drawText (g, isMissing (v) ? juce::String ("--") : juce::String (std::abs (v) < 0.05f ? 0.0f : v, 1), VantorTypography::uiLabel (11.4f * s),
                      t.textPrimary.withAlpha (0.9f), cell, juce::Justification::centred);
        }
    }

    // The trend line is drawn only in at least 10 px of what is left between the statistics and
    // the bottom row.
    if (area.getHeight() >= 10.0f)
    {
        const auto box = area.reduced (0.0f, 2.0f);
        const float radius = box.getHeight() * 0.5f;
        juce::ColourGradient fill (t.surface.brighter (0.06f).withAlpha (0.92f), 0.0f, box.getY(),
                                   t.surface.darker (0.18f).withAlpha (0.98f), 0.0f, box.getBottom(), false);
        g.setGradientFill (fill);
        g.fillRoundedRectangle (box, radius);
        g.setColour (juce::Colours::white.withAlpha (0.1f));
        g.drawRoundedRectangle (box, radius, 1.0f);

        if (historyCount > 1)
        {
            juce::Path path;

            for (int i = 0; i < historyCount; ++i)
            {
                // The oldest entry sits at the left edge and the newest at the right, whatever the
                // count, so the line stretches as the history fills.
                const float x = box.getX() + box.getWidth() * (float) i / (float) (historyCount - 1);
                const float y = box.getBottom() - loudnessNormFromLufs (getHistoryEntry (i)) * box.getHeight();

                if (i == 0)
                    path.startNewSubPath (x, y);
                else
                    path.lineTo (x, y);
            }

            // Clipped to the pill, so the wide stroke stays inside the rounded ends. The faint 2.8
            // px stroke under the 1.2 px one forms a glow.
            juce::Graphics::ScopedSaveState clip (g);
            juce::Path clipShape;
            clipShape.addRoundedRectangle (box, radius);
            g.reduceClipRegion (clipShape);
            g.setColour (t.accent.withAlpha (0.22f));
            g.strokePath (path, juce::PathStrokeType (2.8f));
            g.setColour (t.accent.withAlpha (0.86f));
            g.strokePath (path, juce::PathStrokeType (1.2f));
        }
    }

    const float bottomHalf = (bottomRow.getWidth() - 6.0f * s) * 0.5f;
    loudnessTips.add (bottomRow.withWidth (bottomHalf), ReadoutGlossary::explain (R::loudnessRange));
    loudnessTips.add (bottomRow.withTrimmedLeft (bottomRow.getWidth() - bottomHalf), ReadoutGlossary::explain (R::truePeak) + ". Under it: "
                                                                                     + ReadoutGlossary::explain (R::truePeakProgramme).toLowerCase());
    tile (bottomRow.removeFromLeft (bottomHalf), "LRA (LU)", formatLu (shownNumbers[3]), t.textPrimary, true);

    // The programme's maximum above the ceiling is the one number a delivery
    // is rejected for: it takes the warning colour, and the word where the
    // tile has room for it.
    const auto noteFont = VantorTypography::uiLabel (9.8f * s);
    const auto tpTile = bottomRow.removeFromRight (bottomHalf);
    const bool programmeOver = ! isMissing (programmeTruePeak) && programmeTruePeak > truePeakCeiling;
    const auto longNote = formatProgrammeTruePeak (programmeTruePeak, truePeakCeiling, true);
    // Room is measured with the long note; when it does not fit, the tile drops only the word
    // "over" and keeps the colour.
    const bool room = noteFont.getStringWidthFloat (longNote) <= tpTile.getWidth() - 4.0f;
    tile (tpTile, "True Peak", formatDb (shownNumbers[4]) + " dBTP", truePeakColour (shownNumbers[4]), true,
          formatProgrammeTruePeak (programmeTruePeak, truePeakCeiling, room), programmeOver ? t.warning : t.textSecondary.withAlpha (0.9f));
}

void MetersDashboardView::layoutPeaks()
{
    // Geometry is cleared first, so every early return leaves empty rectangles, which
    // drawPeaksStatic, paintPeaksCard and mouseDown test before use.
    peaks = {};
    leftBar = rightBar = {};
    overLights = {};

    if (peaksCard.isEmpty())
        return;

    const auto card = peaksCard.toFloat();
    auto area = card.reduced (8.0f);
    // The same text size as the loudness card above it.
    peaks.s = textScaleFor (loudnessCard.toFloat());
    const float s = peaks.s;
    peaks.header = area.removeFromTop (16.0f * s);

    // A card too short for the numbers leaves them out rather than cut them;
    // each channel has a cell of its own, so that the left value never runs
    // into the right caption.
    const float cellH = (card.getWidth() >= 188.0f ? 22.0f : 18.0f) * s;
    auto cells = area.removeFromTop (std::min (cellH, area.getHeight()));
    const float cellW = (cells.getWidth() - 8.0f) * 0.5f;

    // Cells are set only when their full height fits, so numbers are left out rather than cut.
    if (cells.getHeight() >= cellH)
    {
        peaks.cells[0] = cells.removeFromLeft (cellW);
        peaks.cells[1] = cells.removeFromRight (cellW);
    }

    area.removeFromTop (6.0f);
    area.removeFromBottom (8.0f);

    // The over lights sit over the bars, where the eye already is.
    constexpr float overH = 12.0f;
    // The over row is taken only when at least 8 px of bar would remain below it and its 4 px gap.
    const auto overRow = area.removeFromTop (area.getHeight() >= 8.0f + overH + 4.0f ? overH : 0.0f);
    area.removeFromTop (overRow.isEmpty() ? 0.0f : 4.0f);

    if (area.getHeight() < 8.0f)
        return;

    constexpr float scaleW = 26.0f;
    peaks.scaleColumn = area.removeFromLeft (scaleW);
    peaks.bars = area.reduced (4.0f, 0.0f);
    // Bars are at most 28 px wide with 10 px between them, centred: in 100 px the bars are 28
    // wide, begin 33 px left of the centre and span 66 px.
    const float barW = std::min (28.0f, (peaks.bars.getWidth() - 10.0f) * 0.5f);
    const float barsX = peaks.bars.getCentreX() - barW - 5.0f;
    leftBar = { barsX, peaks.bars.getY(), std::max (barW, 0.0f), peaks.bars.getHeight() };
    rightBar = leftBar.withX (barsX + barW + 10.0f);
    peaks.barArea = peaks.bars.withX (barsX).withWidth (2.0f * barW + 10.0f);

    for (size_t ch = 0; ch < 2; ++ch)
    {
        const auto bar = ch == 0 ? leftBar : rightBar;
        overLights[ch] = overRow.isEmpty() ? juce::Rectangle<float>() : overRow.withX (bar.getX()).withWidth (bar.getWidth());
    }
}

void MetersDashboardView::drawPeaksStatic (juce::Graphics& g) const
{
    // What the peaks card shows whatever the level: drawn once into the card
    // layer, not thirty times a second.
    if (peaksCard.isEmpty())
        return;

    const auto& t = tokens();
    const float s = peaks.s;
    drawText (g, "Peaks", VantorTypography::uiTitle (12.4f * s), t.textSecondary.withAlpha (0.88f), peaks.header, juce::Justification::left);
    drawText (g, "dBFS", VantorTypography::uiLabel (10.0f * s), t.textMuted.withAlpha (0.82f), peaks.header, juce::Justification::right);

    for (size_t ch = 0; ch < 2; ++ch)
    {
        const auto cell = peaks.cells[ch];

        if (cell.isEmpty())
            continue;

        g.setColour (juce::Colours::white.withAlpha (0.03f));
        g.fillRoundedRectangle (cell, 4.0f);
        drawText (g, ch == 0 ? "L" : "R", VantorTypography::uiLabel (10.0f * s), t.textSecondary.withAlpha (0.86f), cell.reduced (6.0f, 0.0f),
                  juce::Justification::left);
    }

    if (peaks.bars.isEmpty())
        return;

    const auto bars = peaks.bars;

    // Lines fall at 0 to -50 every 10 dB, with 0, -20 and -40 brighter. -50 maps to the bottom,
    // where "-Inf" is written in its place.
    for (int tick = 0; tick >= -50; tick -= 10)
    {
        const bool major = tick % 20 == 0;
        const float y = bars.getBottom() - meterNormFromDb ((float) tick) * bars.getHeight();
        g.setColour (juce::Colours::white.withAlpha (major ? 0.12f : 0.06f));
        g.drawHorizontalLine (juce::roundToInt (y), peaks.barArea.getX(), peaks.barArea.getRight());

        if (tick > -50)
            drawText (g, juce::String (tick), VantorTypography::uiLabel (9.0f), t.textSecondary.withAlpha (major ? 0.72f : 0.52f),
                      { peaks.scaleColumn.getX(), y - 6.0f, peaks.scaleColumn.getWidth() - 4.0f, 12.0f }, juce::Justification::right);
    }

    drawText (g, "-Inf", VantorTypography::uiLabel (9.0f), t.textSecondary.withAlpha (0.52f),
              { peaks.scaleColumn.getX(), bars.getBottom() - 6.0f, peaks.scaleColumn.getWidth() - 4.0f, 12.0f }, juce::Justification::right);

    for (const auto& bar : { leftBar, rightBar })
    {
        juce::ColourGradient track (t.surface.brighter (0.04f).withAlpha (0.94f), 0.0f, bar.getY(),
                                    t.surface.darker (0.22f).withAlpha (0.98f), 0.0f, bar.getBottom(), false);
        g.setGradientFill (track);
        g.fillRoundedRectangle (bar, 3.0f);
    }
}

void MetersDashboardView::paintPeaksCard (juce::Graphics& g)
{
    const auto& t = tokens();
    const float s = peaks.s;

    for (size_t ch = 0; ch < 2; ++ch)
    {
        const auto cell = peaks.cells[ch];

        if (cell.isEmpty())
            continue;

        peaksTips.add (cell, ReadoutGlossary::explain (ReadoutGlossary::Reading::samplePeak));

        // The bars repaint thirty times a second, the numbers ten, each in
        // its own area: a number outside the area is not laid out for nothing.
        if (g.clipRegionIntersects (cell.getSmallestIntegerContainer()))
            drawText (g, formatDb (shownNumbers[5 + ch]), VantorTypography::uiLabel (10.4f * s), t.textPrimary.withAlpha (0.94f),
                      cell.reduced (6.0f, 0.0f), juce::Justification::right);
    }

    if (peaks.bars.isEmpty())
        return;

    peaksTips.add (leftBar, "Left channel: " + ReadoutGlossary::explain (ReadoutGlossary::Reading::samplePeak));
    peaksTips.add (rightBar, "Right channel: " + ReadoutGlossary::explain (ReadoutGlossary::Reading::samplePeak));

    for (size_t ch = 0; ch < 2; ++ch)
    {
        const auto light = overLights[ch];

        if (light.isEmpty())
            continue;

        peaksTips.add (light, ReadoutGlossary::explain (ReadoutGlossary::Reading::over));

        g.setColour (overLit[ch] ? t.negative : t.surface.darker (0.2f).withAlpha (0.8f));
        g.fillRoundedRectangle (light, 2.5f);

        const auto font = VantorTypography::uiLabel (9.0f);

        // "OVER" is written only when it fits in the light with a 1 px margin each side.
        if (font.getStringWidthFloat ("OVER") <= light.getWidth() - 2.0f)
            drawText (g, "OVER", font, overLit[ch] ? t.textPrimary : t.textMuted.withAlpha (0.6f), light, juce::Justification::centred);
    }

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto bar = ch == 0 ? leftBar : rightBar;
        const float peak = displayed[(size_t) (5 + ch)];
        const auto colour = barColour (peak);
        const float norm = meterNormFromDb (peak);

        // Peaks at or below -50 dB leave the bar empty.
        if (norm > 0.0f)
        {
            const auto fill = bar.withTop (bar.getBottom() - norm * bar.getHeight());
            juce::ColourGradient gradient (colour.withAlpha (0.72f), 0.0f, fill.getY(), colour.withAlpha (0.22f), 0.0f,
                                           fill.getBottom(), false);
            g.setGradientFill (gradient);
            g.fillRoundedRectangle (fill, 2.0f);
            g.setColour (colour.withAlpha (0.96f));
            // A bright cap marks the top of the fill.
            g.fillRect (fill.getX() + 1.2f, fill.getY() - 0.8f, fill.getWidth() - 2.4f, 1.6f);
        }

        const float held = heldPeak[(size_t) ch];

        // The held-peak line is drawn only above -50 dB and takes the colour of its own level.
        if (meterNormFromDb (held) > 0.0f)
        {
            const float y = bar.getBottom() - meterNormFromDb (held) * bar.getHeight();
            g.setColour (barColour (held));
            g.fillRect (bar.getX() + 1.0f, y - 1.0f, bar.getWidth() - 2.0f, 2.0f);
        }

        g.setColour (juce::Colours::white.withAlpha (0.08f));
        g.drawRoundedRectangle (bar, 3.0f, 1.0f);
    }
}

juce::String MetersDashboardView::getTooltip()
{
    // Shows the text of whichever tooltip region was recorded, during the last painting, under the
    // mouse.
    return getTooltipRegions().at (getMouseXYRelative().toFloat());
}

} // namespace orvale
