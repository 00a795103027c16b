/*
 * Shows the readings of a MeteringSnapshot as labelled rows, each with a coloured strip, a label
 * and a number. setStats holds incoming records as one pending record and shows it at most once
 * per numberIntervalMs. showPendingStats copies that record into `stats`, and updateRowValues
 * turns it into per-row targets, availability, a held true peak and text. The 10 Hz timer does two
 * jobs: it shows records that were held back, and it glides row numbers toward their targets.
 * rebuildRowList picks the rows for the expanded, wide or narrow view, and rebuildLayout positions
 * them. paint reuses a cached image of the static parts keyed on row state, then draws only the
 * values, with tooltips coming from explain.
 */
#include "StatsRailComponent.h"

#include "ui/ReadoutGlossary.h"

#include "ui/ThemeManager.h"
#include "ui/VantorTypography.h"
#include "ui/DrawnText.h"

#include <cmath>

namespace orvale
{

namespace
{
// Scales the time between timer ticks into a glide step. A 100 ms tick gives 100 / 140 ≈ 0.71, so
// a row covers about 71 % of its remaining distance per tick.
constexpr double glideMs = 140.0;
// A displayed number within 0.01 of its target snaps to the target, which lets the glide end and
// the timer stop.
constexpr float settleTolerance = 0.01f;
// -120 stands for "nothing measured" and -240 for the true-peak floor of a
// silent channel: neither is a reading.
constexpr float missingAtOrBelow = -119.9f;

// Level rows are the ones whose sentinels at or below -119.9 mean "missing". The range test covers
// every RowId that lies numerically between truePeak and psr in the enum.
bool isLevelRow (StatsRailComponent::RowId id) noexcept
{
    using R = StatsRailComponent;
    return id == R::lufsI || id == R::lufsS || id == R::lufsM || (id >= R::truePeak && id <= R::psr);
}

// Stricter than the sentinel test: any value at or below -99 counts as silence when deciding
// between "No Audio" and "Running".
bool isReading (float v) noexcept { return std::isfinite (v) && v > -99.0f; }

// Peak rows skip the glide and jump straight to each new value, so a transient is never shown
// lower than it was.
bool isPeakRow (StatsRailComponent::RowId id) noexcept
{
    using R = StatsRailComponent;
    return id >= R::truePeak && id <= R::truePeakProgramme;
}

// Numbers that change faster than ten times a second cannot be read.
constexpr int numberRateHz = 10;

// Built once and returned by reference as the value text of every unavailable row.
const juce::String& dash()
{
    static const juce::String text (juce::CharPointer_UTF8 ("\xe2\x80\x94"));
    return text;
}
} // namespace

// The fonts start at 12 and 14 px until rebuildLayout sizes them from the row height.
StatsRailComponent::StatsRailComponent()
    : ModuleView (0, true),
      labelFont (VantorTypography::uiLabel (12.0f)),
      valueFont (VantorTypography::uiLabel (14.0f))
{
}

StatsRailComponent::~StatsRailComponent()
{
    // Stops the timer so no glide or pending-stats tick runs on a destroyed component.
    stopTimer();
}

// The row list is rebuilt before the layout because rebuildLayout reads rowCount and sectionSizes.
void StatsRailComponent::expandedChanged()
{
    rebuildRowList();
    rebuildLayout();
    repaint();
}

//==============================================================================
juce::String StatsRailComponent::labelFor (RowId id)
{
    // Full labels. In the expanded view, rebuildRowList replaces the truePeak label with "TP Max
    // dBTP".
    switch (id)
    {
        case status:        return "Status";
        case lufsI:         return "LUFS I";
        case lufsS:         return "LUFS S";
        case lufsM:         return "LUFS M";
        case lra:           return "LRA";
        case dynamicRange:  return "Dynamic Range";
        case crest:         return "Crest";
        case correlation:   return "Correlation";
        case truePeak:      return "True Peak";
        case truePeakLeft:  return "TP L dBTP";
        case truePeakRight: return "TP R dBTP";
        case peakMax:       return "Peak Max dBFS";
        case peakLeft:      return "Peak L dBFS";
        case peakRight:     return "Peak R dBFS";
        case truePeakProgramme: return "Prog. Max dBTP";
        case lufsMomentaryMax:  return "Max M LUFS";
        case lufsShortTermMax:  return "Max S LUFS";
        case plr:           return "PLR dB";
        case psr:           return "PSR dB";
        default:            return {};
    }
}

// Only exact matches are shortened; any other label, such as "LUFS I", comes back unchanged.
juce::String StatsRailComponent::shortLabelFor (const juce::String& label)
{
    // Standard abbreviations for a narrow column; the tooltip says the rest.
    static const std::pair<const char*, const char*> shorter[] {
        { "Dynamic Range", "Dyn. range" }, { "Correlation", "Corr." }, { "True Peak", "TP" }, { "TP Max dBTP", "TP max" },
        { "TP L dBTP", "TP L" }, { "TP R dBTP", "TP R" }, { "Peak Max dBFS", "Peak max" }, { "Peak L dBFS", "Peak L" },
        { "Peak R dBFS", "Peak R" }, { "Prog. Max dBTP", "Prog. max" }, { "Max M LUFS", "Max M" }, { "Max S LUFS", "Max S" },
        { "PLR dB", "PLR" }, { "PSR dB", "PSR" },
    };

    for (const auto& [longer, brief] : shorter)
        if (label == longer)
            return brief;

    return label;
}

juce::String StatsRailComponent::getShownLabel (int index) const
{
    // The index is clamped to 0..maxRows-1 so an out-of-range index reads an edge row. The full
    // label is used when it fits the label box at the current font, otherwise the short form.
    const auto i = (size_t) juce::jlimit (0, maxRows - 1, index);
    const auto& label = rows[i].label;
    return labelFont.getStringWidthFloat (label) <= labelBounds[i].getWidth() ? label : shortLabelFor (label);
}

juce::Colour StatsRailComponent::accentFor (RowId id)
{
    // The accent is looked up once per row in appendRow and stored in the row.
    const auto& t = tokens();

    switch (id)
    {
        case status:                                    return t.textSecondary;
        case lufsI: case lufsS: case lufsM:
        case lufsMomentaryMax: case lufsShortTermMax:   return t.textPrimary;
        case lra: case crest: case plr: case psr:       return t.accent;
        case dynamicRange:                              return t.positive;
        case correlation:                               return t.warning;
        case truePeak: case truePeakLeft: case truePeakRight: case truePeakProgramme: return t.negative;
        case peakMax: case peakLeft: case peakRight:    return t.warning;
        default:                                        return t.textSecondary;
    }
}

float StatsRailComponent::valueFor (RowId id) const
{
    // Reads the shown record `stats`, not the pending one. Status returns 0, which is never
    // formatted.
    switch (id)
    {
        case lufsI:         return stats.lufsIntegrated;
        case lufsS:         return stats.lufsShortTerm;
        case lufsM:         return stats.lufsMomentary;
        case lra:           return stats.loudnessRangeLu;
        case dynamicRange:  return stats.dynamicRangeDb;
        case crest:
            // A difference of two sentinels is not a crest factor.
            if (stats.peakDbtp <= missingAtOrBelow || stats.lufsShortTerm <= missingAtOrBelow)
                return std::numeric_limits<float>::quiet_NaN();
            return crestFactor();
        case correlation:   return stats.correlation;
        case truePeak:      return stats.truePeakMaxDbtp;
        case truePeakLeft:  return stats.truePeakLeftDbtp;
        case truePeakRight: return stats.truePeakRightDbtp;
        case peakMax:       return stats.samplePeakDbfs;
        case peakLeft:      return stats.samplePeakLeftDbfs;
        case peakRight:     return stats.samplePeakRightDbfs;
        case truePeakProgramme: return stats.truePeakProgrammeDbtp;
        case lufsMomentaryMax:  return stats.lufsMomentaryMax;
        case lufsShortTermMax:  return stats.lufsShortTermMax;
        case plr:           return stats.plrDb;
        case psr:           return stats.psrDb;
        case status:
        default:            return 0.0f;
    }
}

// Checks run in this order. Status is always available. A non-finite value never is. Correlation
// passes within ±1.5. Level rows fail at or below -119.9. Any other finite value passes.
bool StatsRailComponent::isValueAvailable (RowId id, float value) noexcept
{
    if (isStatusRow (id))
        return true;

    if (! std::isfinite (value))
        return false;

    if (id == correlation)
        return std::abs (value) <= 1.5f;

    return ! (isLevelRow (id) && value <= missingAtOrBelow);
}

// Correlation shows 2 decimals and other rows 1. For example, -0.04 rounds to -0.0, which compares
// equal to 0 and is replaced by +0, so the row shows "0.0".
juce::String StatsRailComponent::formatValue (RowId id, float value)
{
    if (isStatusRow (id))
        return {};

    // Rounded first, so that nothing shows as "-0.0".
    const int decimals = id == correlation ? 2 : 1;
    const float scale = id == correlation ? 100.0f : 10.0f;
    const float shown = std::round (value * scale) / scale;
    return juce::String (shown == 0.0f ? 0.0f : shown, decimals);
}

// True-peak rows above 0 dBTP get a 26 % negative tint, and loudness rows above -9 LUFS a 14 %
// warning tint. paint treats any colour other than the plain base as "hot".
juce::Colour StatsRailComponent::tintedRowColour (RowId id, float value)
{
    const auto& t = tokens();
    const auto base = t.surfaceRaised.brighter (0.05f).overlaidWith (juce::Colours::black.withAlpha (0.08f));

    if ((id == truePeak || id == truePeakLeft || id == truePeakRight || id == truePeakProgramme) && value > 0.0f)
        return base.overlaidWith (t.negative.withAlpha (0.26f));

    if ((id == lufsI || id == lufsS || id == lufsM) && value > -9.0f)
        return base.overlaidWith (t.warning.withAlpha (0.14f));

    return base;
}

// Linear search of the current rows. Returns nullptr for an id not in this view, such as peakLeft
// in the collapsed view.
const StatsRailComponent::RowState* StatsRailComponent::findRow (RowId id) const noexcept
{
    for (int i = 0; i < rowCount; ++i)
        if (rows[(size_t) i].id == id)
            return &rows[(size_t) i];

    return nullptr;
}

//==============================================================================
void StatsRailComponent::setStats (const MeteringSnapshot& s)
{
    // Records that arrive between two showings are folded into the next one
    // shown, so a peak number shows the highest peak of its interval.
    auto incoming = s;

    // The still-unshown record is folded into the newer one before replacing it, so nothing
    // pending is lost.
    if (hasPendingStats)
        incoming.foldEarlierPeaks (pendingStats);

    pendingStats = incoming;
    hasPendingStats = true;

    // Shows the record at once if the interval has passed since the last showing. Otherwise the 10
    // Hz timer shows it in timerCallback.
    if (juce::Time::getMillisecondCounterHiRes() - statsShownMs >= numberIntervalMs)
        showPendingStats();
    else if (! isTimerRunning())
        startTimerHz (numberRateHz);
}

void StatsRailComponent::showPendingStats()
{
    // Without a pending record there is nothing new to show.
    if (! hasPendingStats)
        return;

    stats = pendingStats;
    hasPendingStats = false;
    receivedStats = true;
    // The stamp that both setStats and timerCallback measure the interval from.
    statsShownMs = juce::Time::getMillisecondCounterHiRes();

    // Builds the rows lazily when a record arrives before the first resized.
    if (rowCount == 0)
        rebuildRowList();

    updateRowValues();
    repaint();
}

void StatsRailComponent::setWideTileMode (bool shouldBeWide)
{
    // An unchanged setting does no work.
    if (shouldBeWide == wide)
        return;

    wide = shouldBeWide;

    // The expanded list ignores `wide`, so only the flag is stored. It takes effect on the next
    // rebuild after collapsing.
    if (isExpanded())
        return;

    rebuildRowList();
    rebuildLayout();
    repaint();
}

void StatsRailComponent::setPeakHoldSeconds (float seconds)
{
    // Negative times are clamped to 0, and 0 turns the hold off and clears the held peak.
    // Resetting the expiry lets the next reading start a fresh hold.
    holdSeconds = std::max (seconds, 0.0f);
    holdExpiryMs = 0.0;

    if (holdSeconds == 0.0f)
        heldPeak = std::numeric_limits<float>::quiet_NaN();

    updateRowValues();
    repaint();
}

void StatsRailComponent::resetLocal()
{
    // Drops the pending record and the hold but keeps `stats`, so the rows are recomputed from the
    // last shown record.
    hasPendingStats = false;
    holdExpiryMs = 0.0;
    heldPeak = std::numeric_limits<float>::quiet_NaN();
    updateRowValues();
    repaint();
}

void StatsRailComponent::appendRow (RowId id, const juce::String& label)
{
    // Rows past maxRows are dropped silently.
    if (rowCount >= maxRows)
        return;

    RowState row;
    row.id = id;
    row.label = label;
    row.accent = accentFor (id);
    rows[(size_t) rowCount++] = row;
}

void StatsRailComponent::rebuildRowList()
{
    // Indices 0 and 1 of sectionSizes are the collapsed columns, and 2 and 3 the expanded
    // sections. Each size must match its add list, because layoutColumn indexes rows by these
    // counts.
    rowCount = 0;
    std::fill (std::begin (sectionSizes), std::end (sectionSizes), 0);

    auto add = [this] (std::initializer_list<RowId> ids)
    {
        for (auto id : ids)
            appendRow (id, isExpanded() && id == truePeak ? juce::String ("TP Max dBTP") : labelFor (id));
    };

    if (isExpanded())
    {
        add ({ status, lufsI, lufsS, lufsM, lufsShortTermMax, lufsMomentaryMax, lra, plr, psr, dynamicRange, crest, correlation });
        add ({ truePeak, truePeakProgramme, truePeakLeft, truePeakRight, peakMax, peakLeft, peakRight });
        sectionSizes[2] = 12;
        sectionSizes[3] = 7;
    }
    else if (wide)
    {
        add ({ truePeak, lufsI, lufsS, lufsM });
        add ({ lra, crest, correlation, dynamicRange });
        sectionSizes[0] = sectionSizes[1] = 4;
    }
    else
    {
        add ({ truePeak, lufsI, lufsS });
        add ({ lufsM, lra, crest, correlation });
        sectionSizes[0] = 3;
        sectionSizes[1] = 4;
    }

    layoutDirty = true;
}

void StatsRailComponent::updateRowValues()
{
    const double now = juce::Time::getMillisecondCounterHiRes();

    if (holdSeconds > 0.0f)
    {
        // Only readings are held: the record's defaults (0 dBTP before any
        // snapshot) and the missing-value sentinels would otherwise stand as
        // a phantom peak for the whole hold.
        const float tp = stats.truePeakMaxDbtp;
        const bool reading = receivedStats && std::isfinite (tp) && tp > missingAtOrBelow;

        // Example with a 2 s hold: -3 dBTP then -6 dBTP. The -6 is below the held -3, so -3 stays
        // for the full 2 s and is then replaced by the current reading.
        if (reading && (! std::isfinite (heldPeak) || tp >= heldPeak || now >= holdExpiryMs))
        {
            heldPeak = tp;
            holdExpiryMs = now + holdSeconds * 1000.0;
        }
        else if (! reading && now >= holdExpiryMs)
        {
            heldPeak = std::numeric_limits<float>::quiet_NaN();
        }
    }
    else
    {
        heldPeak = std::numeric_limits<float>::quiet_NaN();
    }

    const bool loudness = isReading (stats.lufsMomentary) || isReading (stats.lufsShortTerm) || isReading (stats.lufsIntegrated);
    // With no audio, every non-status row shows the dash, correlation included.
    const bool noAudio = ! loudness && ! isReading (stats.truePeakMaxDbtp);
    bool gliding = false;

    for (int i = 0; i < rowCount; ++i)
    {
        auto& row = rows[(size_t) i];

        if (isStatusRow (row.id))
        {
            row.valueText = noAudio ? "No Audio" : "Running";
            row.available = true;
            row.hasDisplayValue = false;
            continue;
        }

        float value = valueFor (row.id);

        // The truePeak row shows the held peak in place of the current maximum.
        if (row.id == truePeak && holdSeconds > 0.0f && std::isfinite (heldPeak))
            value = heldPeak;

        row.available = ! noAudio && isValueAvailable (row.id, value);

        if (! row.available)
        {
            // The display value is pinned to the raw value so a later reading starts a fresh row
            // with no glide from stale numbers.
            row.displayValue = row.targetValue = value;
            row.hasDisplayValue = false;
            row.valueText = dash();
            continue;
        }

        row.targetValue = value;

        // The first value after a missing stretch, and any peak row, jump straight to the value.
        // Other rows keep their display value and glide toward the target.
        if (! row.hasDisplayValue || isPeakRow (row.id))
        {
            row.displayValue = value;
            row.hasDisplayValue = true;
        }
        else if (std::abs (value - row.displayValue) > settleTolerance)
        {
            gliding = true;
        }

        row.valueText = formatValue (row.id, row.displayValue);
    }

    if (gliding)
    {
        if (! isTimerRunning())
        {
            // Sets the glide clock to now so the first tick's step comes from the real elapsed
            // time.
            glideClockMs = now;
            startTimerHz (numberRateHz);
        }
    }
    else if (! hasPendingStats)
    {
        stopTimer();
    }
}

void StatsRailComponent::timerCallback()
{
    // Pending records are shown first so the glide below works toward the newest targets.
    if (hasPendingStats && juce::Time::getMillisecondCounterHiRes() - statsShownMs >= numberIntervalMs)
        showPendingStats();

    const double now = juce::Time::getMillisecondCounterHiRes();
    // Step = elapsed / glideMs, with a fixed step when the clock is unset. Clamping to 0.05..1
    // keeps a very short tick moving and lets a long stall land on the target in one tick.
    const double raw = glideClockMs > 0.0 ? (now - glideClockMs) / glideMs : 0.11904761904761905;
    const auto step = (float) juce::jlimit (0.05, 1.0, raw);
    glideClockMs = now;
    bool moving = false;

    for (int i = 0; i < rowCount; ++i)
    {
        auto& row = rows[(size_t) i];

        if (isStatusRow (row.id) || ! row.available || ! row.hasDisplayValue)
            continue;

        // Each tick closes `step` of the gap. With display -20, target -14 and step 0.5, the
        // display becomes -17.
        row.displayValue += (row.targetValue - row.displayValue) * step;

        if (std::abs (row.targetValue - row.displayValue) <= settleTolerance)
            row.displayValue = row.targetValue;
        else
            moving = true;

        row.valueText = formatValue (row.id, row.displayValue);
    }

    repaint();

    // The timer stays on while a row is still moving or a record is still waiting.
    if (! moving && ! hasPendingStats)
        stopTimer();
}

//==============================================================================
void StatsRailComponent::resized()
{
    // Builds the rows lazily when the first size arrives before any stats.
    if (rowCount == 0)
        rebuildRowList();

    rebuildLayout();
    repaint();
}

void StatsRailComponent::layoutColumn (int first, int count, float x0, float y0, float cw, float ch, float valueShare)
{
    if (count <= 0)
        return;

    // The height is split into equal slots with 2 px between them. For ch = 100 and 4 rows, slot =
    // 23.5, rows start at y0 + 1, +26.5, +52 and +77.5, and each is 21.5 high.
    const float slot = (ch - 2.0f * (float) (count - 1)) / (float) count;

    for (int i = 0; i < count; ++i)
    {
        const auto index = (size_t) (first + i);
        const float y = y0 + 1.0f + (float) i * (slot + 2.0f);
        rowBounds[index] = { x0, y, cw, std::max (slot - 2.0f, 0.0f) };

        const float innerW = std::max (cw - 10.0f, 0.0f);
        const float innerH = std::max (rowBounds[index].getHeight() - 2.0f, 0.0f);
        // A 5 px inset on each side. The value takes valueShare of the inner width at the right,
        // and the label takes the rest.
        const float valueW = std::min (innerW, valueShare * innerW);
        labelBounds[index] = { x0 + 5.0f, y + 1.0f, innerW - valueW, innerH };
        valueBounds[index] = { x0 + 5.0f + innerW - valueW, y + 1.0f, valueW, innerH };
    }
}

void StatsRailComponent::rebuildLayout()
{
    const auto bounds = getLocalBounds();

    // A zero-sized component keeps its old layout.
    if (bounds.getWidth() <= 0 || bounds.getHeight() <= 0)
        return;

    // Skipped when neither the rows nor the bounds changed since the last pass.
    if (! layoutDirty && bounds == lastLayoutBounds && rowCount > 0)
        return;

    lastLayoutBounds = bounds;

    // Expanded: two columns when the width is at least 1.3 × the height and the peak section has
    // rows. For example, 260 × 200 qualifies because 260 ≥ 260. Collapsed: two columns exactly
    // when `wide`.
    twoColumns = isExpanded() ? ((float) bounds.getWidth() >= 1.3f * (float) bounds.getHeight() && sectionSizes[3] > 0) : wide;

    const auto content = bounds.toFloat().reduced (4.0f);
    const float cx = content.getX(), cy = content.getY();
    const float cw = std::max (content.getWidth(), 0.0f), chTotal = std::max (content.getHeight(), 0.0f);
    dividerX = content.getCentreX();
    headerA = headerB = {};

    const int firstCount = isExpanded() ? sectionSizes[2] : sectionSizes[0];
    const int secondCount = isExpanded() ? sectionSizes[3] : sectionSizes[1];

    if (twoColumns)
    {
        const float share = isExpanded() ? 0.48f : 0.42f;
        // The gap is 8 % of the content width, up to 20 px, and the divider sits in its middle.
        const float gap = std::min (0.08f * cw, 20.0f);
        const float colW = std::max ((cw - gap) * 0.5f, 0.0f);
        const float rightX = cx + colW + gap;
        dividerX = cx + colW + gap * 0.5f;
        float y0 = cy, ch = chTotal;

        if (isExpanded())
        {
            // The header is up to 16 px with a gap of up to 3 px below it. Both shrink on a short
            // component so the rows never get a negative height.
            const float headerH = std::min (chTotal, 16.0f);
            headerA = { cx, cy, colW, headerH };
            headerB = { rightX, cy, colW, headerH };
            const float gapBelow = std::min (chTotal - headerH, 3.0f);
            y0 = cy + headerH + gapBelow;
            ch = std::max (chTotal - headerH - gapBelow, 0.0f);
        }

        layoutColumn (0, firstCount, cx, y0, colW, ch, share);
        layoutColumn (firstCount, secondCount, rightX, y0, colW, ch, share);
    }
    else if (isExpanded())
    {
        const float headerH = std::min (chTotal, 16.0f);
        headerA = { cx, cy, cw, headerH };
        const float gapBelow = std::min (chTotal - headerH, 3.0f);
        layoutColumn (0, rowCount, cx, cy + headerH + gapBelow, cw, std::max (chTotal - headerH - gapBelow, 0.0f), 0.48f);
    }
    else
    {
        layoutColumn (0, rowCount, cx, cy, cw, chTotal, 0.45f);
    }

    // Fonts follow the first row's height. With a collapsed h = 21.5, the label is 0.48h = 10.3,
    // clamped up to 11, and the value is 0.56h ≈ 12.04. Components narrower than 171 px scale both
    // by 0.88.
    const float h = rowCount > 0 ? rowBounds[0].getHeight() : 20.0f;
    const float scale = getWidth() < 171 ? 0.88f : 1.0f;
    auto clampLowLast = [] (float v, float lo, float hi) { return std::max (lo, std::min (v, hi)); };

    labelFont = VantorTypography::uiLabel ((isExpanded() ? clampLowLast (0.48f * h, 12.0f, 17.0f) : clampLowLast (0.48f * h, 11.0f, 15.0f)) * scale);
    valueFont = VantorTypography::uiLabel ((isExpanded() ? clampLowLast (0.56f * h, 13.0f, 20.0f) : clampLowLast (0.56f * h, 12.0f, 17.0f)) * scale);
    layoutDirty = false;
}

void StatsRailComponent::paint (juce::Graphics& g)
{
    const auto& t = tokens();

    // Row backgrounds, strips and labels change only with the layout, the
    // theme, a row turning hot or a value going missing: they are kept as an
    // image and only the values are drawn each frame.
    std::uint64_t states = 0;

    for (int i = 0; i < rowCount; ++i)
    {
        const auto& row = rows[(size_t) i];
        // A row counts as hot whenever its tint differs from the plain base, which is what lra at
        // 0 returns.
        const bool hot = tintedRowColour (row.id, row.displayValue) != tintedRowColour (lra, 0.0f);
        states |= (std::uint64_t) ((hot ? 1u : 0u) | (row.available ? 2u : 0u)) << (2 * i);
    }

    // Row states start at bit 8, two bits per row. The theme sits at bit 4, then the expanded,
    // wide and two-column flags in bits 2 to 0. Any change of key repaints the cached layer.
    const auto key = (states << 8) | ((std::uint64_t) ThemeManager::instance().getTheme() << 4) | (isExpanded() ? 4u : 0u)
                     | (wide ? 2u : 0u) | (twoColumns ? 1u : 0u);
    rowLayer.draw (g, getLocalBounds(), key, [this] (juce::Graphics& layer) { paintStaticParts (layer); });

    for (int i = 0; i < rowCount; ++i)
    {
        const auto& row = rows[(size_t) i];
        auto font = valueFont;

        if (isExpanded() && row.id == lufsI)
            font = valueFont.withHeight (std::max (1.9f * valueFont.getHeight(), 36.0f));

        if (isExpanded() && row.available)
        {
            // The bars take the value area left of the number, so the number
            // stays readable over them.
            const auto v = valueBounds[(size_t) i].withTrimmedRight (font.getStringWidthFloat (row.valueText) + 6.0f);

            if (row.id == lufsS || row.id == lufsM)
            {
                const juce::Rectangle<float> track (v.getX() + 4.0f, v.getY() + 6.0f, std::max (v.getWidth() - 8.0f, 0.0f),
                                                    std::max (v.getHeight() - 12.0f, 0.0f));
                g.setColour (t.surface);
                g.fillRoundedRectangle (track, 3.0f);
                g.setColour (row.accent.withAlpha (0.62f));
                // Fill = (display + 60) / 60, clamped. -15 LUFS fills 0.75 of the track; -60 or
                // lower shows empty and 0 or higher full.
                g.fillRoundedRectangle (track.withWidth (track.getWidth() * juce::jlimit (0.0f, 1.0f, (row.displayValue + 60.0f) / 60.0f)), 3.0f);
            }
            else if (row.id == correlation)
            {
                const juce::Rectangle<float> area (v.getX() + 4.0f, v.getY() + 8.0f, std::max (v.getWidth() - 8.0f, 0.0f),
                                                   std::max (v.getHeight() - 16.0f, 0.0f));
                g.setColour (juce::Colours::white.withAlpha (0.12f));
                g.drawLine (area.getX(), area.getCentreY(), area.getRight(), area.getCentreY(), 1.0f);
                g.drawLine (area.getCentreX(), area.getY(), area.getCentreX(), area.getBottom(), 1.0f);
                // Maps -1..+1 to the left edge..right edge: 0 sits on the centre line and -0.5 a
                // quarter of the way across.
                const float x = area.getX() + juce::jlimit (0.0f, 1.0f, (row.displayValue + 1.0f) * 0.5f) * area.getWidth();
                g.setColour (row.accent.withAlpha (0.68f));
                g.fillEllipse (x - 3.0f, area.getCentreY() - 3.0f, 6.0f, 6.0f);
            }
        }

        g.setFont (font);
        // Unavailable rows are drawn at 0.35 alpha so the dash reads as absent rather than as a
        // value.
        g.setColour (row.accent.brighter (0.08f).withAlpha (row.available ? 0.96f : 0.35f));
        DrawnText::draw (g, row.valueText, valueBounds[(size_t) i], juce::Justification::centredRight, false);
    }
}

// Runs only inside the cached layer. It reads the layout fields, so it depends on rebuildLayout
// having run.
void StatsRailComponent::paintStaticParts (juce::Graphics& g) const
{
    const auto& t = tokens();
    const auto bounds = getLocalBounds().toFloat();

    g.setColour (t.surfaceRaised.brighter (0.05f).withAlpha (0.92f));
    g.fillRect (bounds);
    g.setColour (t.border);
    g.drawRect (bounds, 1.0f);

    if (twoColumns)
    {
        g.setColour (juce::Colours::white.withAlpha (0.09f));
        g.drawLine (dividerX, bounds.getY() + 4.0f, dividerX, bounds.getBottom() - 4.0f, 1.0f);
    }

    if (isExpanded())
    {
        g.setFont (labelFont.boldened());
        g.setColour (juce::Colours::white.withAlpha (0.62f));

        if (! headerA.isEmpty())
            DrawnText::draw (g, twoColumns ? "Loudness" : "Readouts", headerA, juce::Justification::centredLeft, true);

        if (! headerB.isEmpty())
            DrawnText::draw (g, "Peaks", headerB, juce::Justification::centredLeft, true);
    }

    for (int i = 0; i < rowCount; ++i)
    {
        const auto& row = rows[(size_t) i];
        const auto r = rowBounds[(size_t) i];

        // The tint uses displayValue, the same value the paint key's hot bit uses, so the cached
        // tint matches the key.
        g.setColour (tintedRowColour (row.id, row.displayValue));
        g.fillRoundedRectangle (r, 3.0f);
        g.setColour (juce::Colours::white.withAlpha (0.03f));
        g.drawHorizontalLine (juce::roundToInt (r.getY() + r.getHeight() - 1.0f), r.getX(), r.getRight());

        g.setColour (row.accent.withAlpha (row.available ? 0.72f : 0.30f));
        g.fillRoundedRectangle (r.withWidth (4.0f), 2.0f);

        g.setFont (labelFont);
        g.setColour (juce::Colours::white.withAlpha (row.available ? 1.0f : 0.55f));
        DrawnText::draw (g, getShownLabel (i), labelBounds[(size_t) i], juce::Justification::centredLeft, true);
    }
}


juce::String StatsRailComponent::explain (RowId id)
{
    using R = ReadoutGlossary::Reading;

    // The left and right channel rows carry their own text; every other row comes from the
    // glossary.
    switch (id)
    {
        case status:            return ReadoutGlossary::explain (R::status);
        case lufsI:             return ReadoutGlossary::explain (R::integrated);
        case lufsS:             return ReadoutGlossary::explain (R::shortTerm);
        case lufsM:             return ReadoutGlossary::explain (R::momentary);
        case lra:               return ReadoutGlossary::explain (R::loudnessRange);
        case dynamicRange:      return ReadoutGlossary::explain (R::dynamicRange);
        case crest:             return ReadoutGlossary::explain (R::crest);
        case correlation:       return ReadoutGlossary::explain (R::correlation);
        case truePeak:          return ReadoutGlossary::explain (R::truePeak);
        case truePeakLeft:      return "True peak of the left channel (dBTP)";
        case truePeakRight:     return "True peak of the right channel (dBTP)";
        case peakMax:           return ReadoutGlossary::explain (R::samplePeak);
        case peakLeft:          return "Sample peak of the left channel (dBFS)";
        case peakRight:         return "Sample peak of the right channel (dBFS)";
        case truePeakProgramme: return ReadoutGlossary::explain (R::truePeakProgramme);
        case lufsMomentaryMax:  return ReadoutGlossary::explain (R::maxMomentary);
        case lufsShortTermMax:  return ReadoutGlossary::explain (R::maxShortTerm);
        case plr:               return ReadoutGlossary::explain (R::plr);
        case psr:               return ReadoutGlossary::explain (R::psr);
    }

    return {};
}

juce::String StatsRailComponent::getTooltip()
{
    // Hit-tests the mouse against the row boxes, so the gaps and headers get no tooltip.
    const auto p = getMouseXYRelative().toFloat();

    for (int i = 0; i < rowCount; ++i)
        if (rowBounds[(size_t) i].contains (p))
            return explain (rows[(size_t) i].id);

    return {};
}

} // namespace orvale
