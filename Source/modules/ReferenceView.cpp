/*
 * Turns each UI snapshot into a loudness report. setSnapshot tracks how long audible playback has
 * run since the processor last restarted its integration, keeps the track's highest true peak, and
 * decides whether the integrated reading counts as a valid estimate. From that state, getReadings
 * feeds the delivery-standards panel, and updateTargetsTableLayout turns each platform preset into
 * a row of prepared text with column widths, held by the scrolled rows component. paint draws the
 * cards, captions and headers through a cached layer, then draws the changing tile numbers over
 * it. The rows component caches its own image, keyed by a hash of every cell.
 */
#include "ReferenceView.h"

#include "ui/IconButton.h"
#include "ui/RepaintThrottle.h"
#include "ui/ThemeManager.h"
#include "ui/VantorTypography.h"
#include "ui/DrawnText.h"

#include <cmath>

namespace orvale
{

namespace
{
// Time credited to a drained snapshot whose own time is not finite or is negative.
constexpr double fallbackFrameSeconds = 1.0 / 30.0;
// Caps one step of played time, so a gap of 3 s between snapshots adds at most 0.5 s.
constexpr double longestFrameSeconds = 0.5;
// Steps back of this much or less are treated as jitter, not as a jump.
constexpr double jumpBackSeconds = 0.05;
constexpr double integrationRestartBelowSeconds = 0.1;

// The caller's vertical flags are dropped, so text is always centred vertically; ellipsis is
// passed on to DrawnText.
void drawText (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
               juce::Rectangle<int> area, juce::Justification just, bool ellipsis = true)
{
    g.setFont (font);
    g.setColour (colour);
    DrawnText::draw (g, text, area, just.getOnlyHorizontalFlags() | juce::Justification::verticallyCentred, ellipsis);
}

// Rejects NaN, infinities and negative times; zero is a usable time.
bool usableTime (double t) noexcept { return std::isfinite (t) && t >= 0.0; }
} // namespace

// The viewport shows content without owning it (content is a member), and only the vertical scroll
// bar is shown. The table is laid out here once, so its rows exist before the first snapshot.
ReferenceView::ReferenceView()
{
    setOpaque (false);
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (8);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colours::white.withAlpha (0.18f));
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::trackColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (viewport);
    AppButtonStyle::apply (exportButton, false);
    exportButton.setTooltip ("Save this session's readouts, targets report and loudness history (JSON, CSV, PNG)");
    // The callback is read at click time, so it can be set after construction; if it is unset, a
    // click does nothing.
    exportButton.onClick = [this]
    {
        if (onExportReport)
            onExportReport();
    };
    addAndMakeVisible (exportButton);
    addAndMakeVisible (standards);
    updateTargetsTableLayout();
}

ReferenceView::~ReferenceView() = default;

//==============================================================================
//==============================================================================
void ReferenceView::setSnapshot (const UiSnapshot& snapshot)
{
    metering = snapshot.metering;

    const double t = snapshot.timeSeconds;
    // A positive block size marks a snapshot drained from the processor; the editor builds the
    // others from the transport.
    const bool drained = snapshot.blockSize > 0;

    // The processor starts its integration again on a stop, on a jump back and
    // within the first 100 ms; whatever was played before no longer counts.
    const bool stopped = lastPlaying && ! snapshot.isPlaying;
    // lastTimeSeconds >= 0 means a time has been seen. Example: last 12.0 and now 11.9 is a jump
    // back, because 12.0 > 11.95; now 11.97 is not.
    const bool jumpedBack = usableTime (t) && lastTimeSeconds >= 0.0 && lastTimeSeconds > t + jumpBackSeconds;
    const bool atStart = usableTime (t) && t < integrationRestartBelowSeconds && snapshot.isPlaying;

    // With restarts turned off, none of these three cases resets the clock or the peak.
    if (restartsWithTransport && (stopped || jumpedBack || atStart))
    {
        playedSeconds = 0.0;
        hasTruePeakValue = false;
        trackTruePeak = -120.0f;
    }

    // Stored after the stop check, which needs the previous playing state.
    lastPlaying = snapshot.isPlaying;

    double dt = 0.0;

    // A snapshot the editor built from the transport repeats the time of the
    // last drained one: it says nothing about time passing.
    if (drained)
    {
        // Examples: last 10.00 and now 10.04 gives dt 0.04; last 10.0 and now 12.0 gives 0.5 after
        // the cap; an equal or earlier time gives 0.
        if (! usableTime (t))
            dt = fallbackFrameSeconds;
        else if (lastTimeSeconds >= 0.0 && t > lastTimeSeconds)
            dt = std::min (t - lastTimeSeconds, longestFrameSeconds);

        // A time that is not usable keeps the previous one, so the next usable time measures from
        // it.
        lastTimeSeconds = usableTime (t) ? t : lastTimeSeconds;
    }
    else if (usableTime (t) && lastTimeSeconds < 0.0)
    {
        // An undrained snapshot only seeds the first time, giving the next drained one a starting
        // point; it never adds played time.
        lastTimeSeconds = t;
    }

    // Silent means that sample peak, true peak and momentary loudness are all not finite meter
    // values. Silence while playing does not move the clock.
    const bool silent = ! PlatformTargets::isFiniteMeterValue (metering.samplePeakDbfs) && ! PlatformTargets::isFiniteMeterValue (metering.truePeakMaxDbtp)
                        && ! PlatformTargets::isFiniteMeterValue (metering.lufsMomentary);

    // Capped at maximumPlayedSeconds (600 s), so the played time stops growing after ten minutes.
    if (snapshot.isPlaying && ! silent)
        playedSeconds = std::min (playedSeconds + dt, maximumPlayedSeconds);

    // Validity depends on both the integrated reading and the played time, so it can switch off
    // again after a restart.
    validEstimate = PlatformTargets::isValidIntegratedLufs (metering.lufsIntegrated, playedSeconds);

    // The snapshot's true peak is a held value that decays; the report needs
    // the track's own maximum: the programme's, when the snapshot has it.
    if (PlatformTargets::isFiniteMeterValue (metering.truePeakProgrammeDbtp))
    {
        trackTruePeak = metering.truePeakProgrammeDbtp;
        hasTruePeakValue = true;
    }
    else if (PlatformTargets::isFiniteMeterValue (metering.truePeakMaxDbtp))
    {
        // Without a programme value, the held maximum is folded into a running maximum; the first
        // value seen is taken as it is.
        trackTruePeak = hasTruePeakValue ? std::max (trackTruePeak, metering.truePeakMaxDbtp) : metering.truePeakMaxDbtp;
        hasTruePeakValue = true;
    }

    // The panel is updated on every snapshot, before the table's early return below.
    standards.setReadings (getReadings());

    // The table's texts follow from these alone: a snapshot that changes
    // none of them (silence, a stopped transport, a settled reading) leaves
    // the table as it is.
    ContentKey key;
    key.add (metering.lufsIntegrated).add (metering.lufsShortTerm).add (metering.truePeakMaxDbtp).add (metering.loudnessRangeLu);
    key.add (trackTruePeak).add (hasTruePeakValue).add (validEstimate).add (playedSeconds);
    key.add (viewport.getMaximumVisibleWidth()).add (viewport.getHeight());

    // hasTableKey makes the first snapshot always pass, even if its key happens to equal the
    // initial tableKey.
    if (key.value() == tableKey && hasTableKey)
        return;

    tableKey = key.value();
    hasTableKey = true;

    // The layout update still runs when the view is hidden, so the rows are current when it
    // appears.
    if (isShowing())
        repaint();

    updateTargetsTableLayout();
}

// Puts the view back in the state it has before any snapshot, with the time marked as unseen.
void ReferenceView::resetMeasurement()
{
    playedSeconds = 0.0;
    lastTimeSeconds = -1.0;
    trackTruePeak = -120.0f;
    hasTruePeakValue = false;
    validEstimate = false;
    metering = {};

    // metering is value-initialised first; then the four levels the tiles and table read are set
    // to -120, the same value trackTruePeak starts from.
    for (auto* level : { &metering.lufsMomentary, &metering.lufsShortTerm, &metering.lufsIntegrated, &metering.truePeakMaxDbtp })
        *level = -120.0f;

    standards.setReadings (getReadings());
    updateTargetsTableLayout();
    repaint();
}

DeliveryStandards::Readings ReferenceView::getReadings() const
{
    // Readings that are not finite map to DeliveryStandards::none, so the panel sees no reading
    // instead of a number.
    auto value = [] (float v) { return PlatformTargets::isFiniteMeterValue (v) ? (double) v : DeliveryStandards::none; };
    DeliveryStandards::Readings r;
    // Integrated loudness and its range count only once the estimate is valid.
    r.integratedLufs = validEstimate ? value (metering.lufsIntegrated) : DeliveryStandards::none;
    // The range is checked with std::isfinite alone, not with isFiniteMeterValue as the other
    // readings are.
    r.loudnessRangeLu = validEstimate && std::isfinite (metering.loudnessRangeLu) ? (double) metering.loudnessRangeLu : DeliveryStandards::none;
    r.truePeakDbtp = hasTruePeakValue ? value (trackTruePeak) : DeliveryStandards::none;
    r.maxShortTermLufs = value (metering.lufsShortTermMax);
    r.maxMomentaryLufs = value (metering.lufsMomentaryMax);
    r.rmsDbfs = value (metering.rmsProgrammeDbfs);
    r.samplePeakDbfs = value (metering.samplePeakProgrammeDbfs);
    r.noiseFloorDbfs = value (metering.noiseFloorDbfs);
    return r;
}

// Rebuilds every row from the presets, then recomputes the column widths and row height from the
// viewport.
void ReferenceView::updateTargetsTableLayout()
{
    const auto& table = PlatformTargets::presets();
    content.rows.resize (table.size());
    // The post-normalisation true peak in each report uses the track's peak only once one has been
    // seen.
    const std::optional<float> tp = hasTruePeakValue ? std::optional<float> (trackTruePeak) : std::nullopt;

    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& preset = table[i];
        const auto report = PlatformTargets::makeReport (preset, metering.lufsIntegrated, tp, validEstimate);
        auto& row = content.rows[i];
        row.platform = preset.label;
        row.target = PlatformTargets::formatTargetCell (preset);
        row.change = report.changeText;
        // Shown only when the report has it and the estimate is valid; otherwise the cell reads
        // "--".
        row.postNormTruePeak = report.hasPostNormTruePeak && validEstimate ? juce::String (report.postNormTruePeak, 1) + " dBTP"
                                                                           : juce::String ("--");
        row.status = report.statusText;
        row.warning = report.warningText;
    }

    // The visible width less 24 px; statusW adds the same 24 back.
    const int w = std::max (0, viewport.getMaximumVisibleWidth() - 24);
    content.showTruePeak = hasTruePeakValue;
    // Platform, target, change and true-peak columns take 24, 12, 14 and 16 % of w; status gets
    // the rest.
    content.platformW = juce::roundToInt (0.24 * w);
    content.targetW = juce::roundToInt (0.12 * w);
    content.changeW = juce::roundToInt (0.14 * w);
    content.truePeakW = hasTruePeakValue ? juce::roundToInt (0.16 * w) : 0;
    // There is an 8 px gap after each column before status: three gaps without the true-peak
    // column, four with it.
    const int gaps = hasTruePeakValue ? 32 : 24;
    // Example: visible width 624 gives w 600, then 144, 72, 84 and 96 px, so status = 624 - 32 -
    // 144 - 72 - 84 - 96 = 196. Status is never narrower than 88 px.
    content.statusW = std::max (88, w + 24 - gaps - content.platformW - content.targetW - content.changeW - content.truePeakW);

    const int n = (int) content.rows.size();
    // Rows share the viewport height less one pixel per gap between rows, and are at least 28 px
    // tall. Example: height 400 with 10 rows gives (400 - 9) / 10 = 39.
    content.rowHeight = std::max (28, (viewport.getHeight() - n + 1) / std::max (1, n));
    const int width = std::max (1, viewport.getMaximumVisibleWidth());
    const int height = n * content.rowHeight;

    // If the size is unchanged, the content is repainted instead, so new cell texts still get
    // drawn.
    if (content.getWidth() != width || content.getHeight() != height)
        content.setSize (width, height);
    else
        content.repaint();
}

void ReferenceView::resized()
{
    auto area = getLocalBounds().reduced (12);
    // The footer is 13 % of the height inside the margins, kept between 44 and 70 px.
    footer = area.removeFromBottom (juce::jlimit (44, 70, juce::roundToInt (0.13 * (getHeight() - 24))));
    // The button at the footer's right; the note keeps the rest.
    exportButton.setBounds (footer.withTrimmedLeft (std::max (0, footer.getWidth() - 130)).withSizeKeepingCentre (std::min (130, footer.getWidth()), 28));
    // Removes the button's 130 px plus an 8 px gap, leaving footer as the note's area.
    footer.removeFromRight (std::min (footer.getWidth(), 138));
    area.removeFromBottom (std::min (area.getHeight(), 8));
    // The snapshot card takes 30 % of what remains, between 104 and 156 px.
    snapshotCard = area.removeFromTop (juce::jlimit (104, 156, juce::roundToInt (0.3 * area.getHeight())));
    area.removeFromTop (std::min (area.getHeight(), 8));

    // The standard's section beside the streaming report where the view is
    // wide, above it where it is not.
    const int gap = 8;

    // From 760 px wide, the panel sits on the left and takes two fifths of the width, kept between
    // 330 and 440 px.
    if (area.getWidth() >= 760)
    {
        standards.setBounds (area.removeFromLeft (juce::jlimit (330, 440, area.getWidth() * 2 / 5)));
        area.removeFromLeft (gap);
    }
    else
    {
        // When narrower, the panel takes the top half, at most 250 px.
        standards.setBounds (area.removeFromTop (std::min (area.getHeight() / 2, 250)));
        area.removeFromTop (std::min (area.getHeight(), gap));
    }

    reportCard = area;

    auto report = reportCard.reduced (10, 8);
    reportTitle = report.removeFromTop (18);
    // The warning line takes 20 px only while the estimate is invalid. An empty rectangle marks it
    // hidden, which is what paint checks against validEstimate.
    messageLine = validEstimate ? juce::Rectangle<int>() : report.removeFromTop (20);
    columnHeader = report.removeFromTop (18);
    viewport.setBounds (report);
    // Column widths depend on the viewport bounds that were just set.
    updateTargetsTableLayout();
}

void ReferenceView::paint (juce::Graphics& g)
{
    const auto& t = tokens();

    // Layout depends on whether the message line shows.
    if (messageLine.isEmpty() == ! validEstimate)
        resized();

    // The first three tiles are always shown; Max True Peak and LRA are added when available, so
    // there are three to five tiles.
    std::vector<Tile> tiles { { "Integrated LUFS", PlatformTargets::formatLufs (metering.lufsIntegrated), "LUFS" },
                              { "Short-Term LUFS", PlatformTargets::formatLufs (metering.lufsShortTerm), "LUFS" },
                              { "True Peak", PlatformTargets::formatDb (metering.truePeakMaxDbtp), "dBTP" } };

    if (hasTruePeakValue)
        tiles.push_back ({ "Max True Peak", PlatformTargets::formatDb (trackTruePeak), "dBTP" });

    if (std::isfinite (metering.loudnessRangeLu))
        tiles.push_back ({ "LRA", juce::String (metering.loudnessRangeLu, 1), "LU" });

    // Cards, titles, captions and headers change only with the size, the
    // theme and which rows and columns show; the numbers are drawn over them.
    const auto key = (std::uint64_t) ThemeManager::instance().getTheme() * 64u + (validEstimate ? 1u : 0u)
                     + (content.showTruePeak ? 2u : 0u) + (std::uint64_t) tiles.size() * 4u;
    // The view takes the rack's whole main area over the theme's background,
    // so its layer can be opaque: copied, not blended, on every frame.
    staticLayer.setOpaqueBase (t.background);
    // The key keeps validity in bit 0, the true-peak column in bit 1, the tile count from 4 upward
    // and the theme from 64 upward. Five tiles give at most 20, so the fields stay apart.
    staticLayer.draw (g, getLocalBounds(), key, [this, &tiles] (juce::Graphics& layer) { paintStaticParts (layer, tiles); });

    for (size_t i = 0; i < tiles.size(); ++i)
    {
        // Matches paintStaticParts: a 14 px caption, then a value slot of up to 26 px that leaves
        // 12 px for the unit.
        auto tile = tileBounds (i, tiles.size()).reduced (8, 4);
        tile.removeFromTop (14);
        drawText (g, tiles[i].value, VantorTypography::uiLabel (22.0f), t.textPrimary,
                  tile.removeFromTop (std::min (26, std::max (0, tile.getHeight() - 12))), juce::Justification::left);
    }
}

juce::Rectangle<int> ReferenceView::tileBounds (size_t index, size_t count) const
{
    auto snap = snapshotCard.reduced (10, 8);
    snap.removeFromTop (22);
    const int n = (int) count;
    // Tiles split the inner width with 8 px gaps. Example: 600 px and 4 tiles gives (600 - 24) / 4
    // = 144 px each.
    const int tileW = (snap.getWidth() - 8 * (n - 1)) / std::max (1, n);
    return snap.withX (snap.getX() + (int) index * (tileW + 8)).withWidth (tileW);
}

void ReferenceView::paintStaticParts (juce::Graphics& g, const std::vector<Tile>& tiles) const
{
    const auto& t = tokens();

    for (auto card : { snapshotCard, reportCard })
    {
        // The cards are empty before the first layout, so nothing is drawn for them.
        if (card.isEmpty())
            continue;

        g.setColour (t.surfaceRaised.withAlpha (0.92f));
        g.fillRoundedRectangle (card.toFloat(), 8.0f);
        g.setColour (juce::Colours::white.withAlpha (0.07f));
        g.drawRoundedRectangle (card.toFloat().reduced (0.5f), 8.0f, 1.0f);
    }

    drawText (g, "Track Snapshot", VantorTypography::uiTitle (13.0f), t.textSecondary.withAlpha (0.9f),
              snapshotCard.reduced (10, 8).withHeight (18), juce::Justification::left);

    for (size_t i = 0; i < tiles.size(); ++i)
    {
        auto tile = tileBounds (i, tiles.size());
        g.setColour (t.surface.withAlpha (0.6f));
        g.fillRoundedRectangle (tile.toFloat(), 6.0f);
        tile = tile.reduced (8, 4);
        drawText (g, tiles[i].caption, VantorTypography::uiLabel (10.8f), t.textSecondary, tile.removeFromTop (14), juce::Justification::left);
        // Skips the value's slot, which paint fills over the cached layer.
        tile.removeFromTop (std::min (26, std::max (0, tile.getHeight() - 12)));
        drawText (g, tiles[i].unit, VantorTypography::uiLabel (10.2f), t.textMuted, tile.removeFromTop (12), juce::Justification::left);
    }

    drawText (g, "Targets Report", VantorTypography::uiTitle (13.0f), t.textSecondary.withAlpha (0.9f), reportTitle,
              juce::Justification::left);

    if (! validEstimate)
        drawText (g, "Insufficient playback duration for reliable estimate", VantorTypography::uiLabel (11.0f), t.warning,
                  messageLine, juce::Justification::left);

    auto header = columnHeader.withTrimmedLeft (8);
    const auto headerFont = VantorTypography::uiLabel (10.4f);
    // Each header uses the same width and gap as the row cells in paintRows, and both start 8 px
    // in, so headers line up with columns.
    auto column = [&] (const char* text, int width, int gap)
    {
        drawText (g, text, headerFont, t.textMuted, header.removeFromLeft (width), juce::Justification::left);
        header.removeFromLeft (gap);
    };

    column ("Platform", content.platformW, 8);
    column ("Target", content.targetW, 8);
    column ("Change", content.changeW, 8);

    if (content.showTruePeak)
        column ("Post-Norm TP", content.truePeakW, 8);

    column ("Status", content.statusW, 0);

    drawText (g, "Platform targets compiled from widely referenced industry sources. Actual behavior may vary.",
              VantorTypography::uiLabel (10.4f), t.textMuted, footer, juce::Justification::centred);
}

void ReferenceView::TargetsRowsContent::paint (juce::Graphics& g)
{
    // The table's text changes only when a figure changes by a tenth of a dB;
    // it is kept as an image keyed by what it shows.
    std::uint64_t key = (std::uint64_t) ThemeManager::instance().getTheme() + (showTruePeak ? 8u : 0u) + (std::uint64_t) rowHeight * 16u;

    // Each cell's 64-bit hash is folded into the key. The base holds the theme, the true-peak flag
    // (8) and the row height times 16, so a change of text, layout or theme redraws the image.
    for (const auto& row : rows)
        for (const auto* cell : { &row.platform, &row.target, &row.change, &row.postNormTruePeak, &row.status, &row.warning })
            key = key * 1000003u ^ (std::uint64_t) cell->hashCode64();

    layer.draw (g, getLocalBounds(), key, [this] (juce::Graphics& image) { paintRows (image); });
}

void ReferenceView::TargetsRowsContent::paintRows (juce::Graphics& g) const
{
    const auto& t = tokens();

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        // Rows stack at multiples of rowHeight from the top, and alternating rows get slightly
        // different white tints.
        auto r = juce::Rectangle<int> (0, (int) i * rowHeight, getWidth(), rowHeight);
        g.setColour (juce::Colours::white.withAlpha (i % 2 == 0 ? 0.015f : 0.03f));
        g.fillRect (r);

        r = r.withTrimmedLeft (8);
        auto cell = [&] (const juce::String& text, int width, int gap, const juce::Font& font, juce::Colour colour)
        {
            drawText (g, text, font, colour, r.removeFromLeft (width), juce::Justification::left);
            r.removeFromLeft (gap);
        };

        const auto cellFont = VantorTypography::uiLabel (10.8f);
        const auto cellColour = t.textSecondary.withAlpha (0.96f);
        cell (row.platform, platformW, 8, VantorTypography::uiLabel (11.0f), t.textPrimary.withAlpha (0.94f));
        cell (row.target, targetW, 8, cellFont, cellColour);
        cell (row.change, changeW, 8, cellFont, cellColour);

        if (showTruePeak)
            cell (row.postNormTruePeak, truePeakW, 8, cellFont, cellColour);

        // With a warning, the status cell is split in half: the status above, the warning below in
        // the warning colour.
        if (row.warning.isEmpty())
        {
            drawText (g, row.status, cellFont, cellColour, r.withWidth (statusW), juce::Justification::left);
        }
        else
        {
            auto status = r.withWidth (statusW);
            const int half = status.getHeight() / 2;
            drawText (g, row.status, cellFont, cellColour, status.removeFromTop (half), juce::Justification::left);
            drawText (g, row.warning, VantorTypography::uiLabel (10.0f), t.warning.withAlpha (0.95f), status,
                      juce::Justification::left);
        }
    }
}

} // namespace orvale
