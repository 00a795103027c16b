/*
 * Drives the file-analysis card through its states and paints it. showAnalysing, showResult and
 * showFailure each reset the fields the next state reads; open then sets the state, relabels the
 * buttons and lays the card out again. setProgress only acts while analysing, and dismiss hides
 * the card and tells the owner whether an analysis was running. paint draws the card, then stacks
 * rows from its top, returning early for progress and failure; a result adds the figure and
 * statistic cells, the optional verdict box and the platform table in whatever height is left.
 */
#include "ui/FileAnalysisOverlay.h"

#include "arrangement/OfflineAnalyser.h"
#include "metering/PlatformTargets.h"
#include "ui/IconButton.h"
#include "ui/RowLayout.h"
#include "ui/ThemeManager.h"
#include "ui/VantorTypography.h"

#include <cmath>

namespace orvale
{

namespace
{
juce::String figure (double value, const char* unit)
{
    // Whatever rounds to zero reads "0.0", never "-0.0".
    return std::isfinite (value) ? juce::String (std::abs (value) < 0.05 ? 0.0 : value, 1) + " " + unit : juce::String ("--");
}

// Font and colour are set on the context each time because g keeps them for later calls; text too
// wide for area is cut with an ellipsis.
void drawText (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour, juce::Rectangle<int> area,
               juce::Justification just)
{
    g.setFont (font);
    g.setColour (colour);
    g.drawText (text, area, just, true);
}
} // namespace

FileAnalysisOverlay::FileAnalysisOverlay()
{
    // Both buttons share the app style; open decides later whether chooseButton is visible.
    for (auto* b : { &chooseButton, &closeButton })
    {
        AppButtonStyle::apply (*b, false);
        addAndMakeVisible (b);
    }

    // onChooseFile may be empty, in which case a click does nothing.
    chooseButton.onClick = [this]
    {
        if (onChooseFile)
            onChooseFile();
    };
    closeButton.onClick = [this] { dismiss(); };
}

void FileAnalysisOverlay::open (State newState)
{
    state = newState;
    // While analysing, the one button cancels, and choosing another file is hidden until the run
    // ends.
    closeButton.setButtonText (state == State::Analysing ? "Cancel" : "Close");
    chooseButton.setVisible (state != State::Analysing);
    present();
    // resized must follow the state change: cardArea depends on state, and a result card is taller
    // than a progress one.
    resized();
    repaint();
}

void FileAnalysisOverlay::showAnalysing (const juce::String& name)
{
    fileName = name;
    // Clearing what the previous run left means paint shows no stale failure, cache tag or table
    // while measuring; result is kept, but paint does not read it in this state.
    failure.clear();
    progress = 0.0f;
    fromCache = false;
    targetRows.clear();
    open (State::Analysing);
}

void FileAnalysisOverlay::setProgress (float proportion)
{
    // Progress that arrives after a result or a dismissal is dropped, and so are NaN and infinite
    // proportions.
    if (state != State::Analysing || ! std::isfinite (proportion))
        return;

    // A proportion of 1.3 is clamped to 1, which draws a full bar and reads "100 %".
    progress = juce::jlimit (0.0f, 1.0f, proportion);
    // Only the card is repainted, since the area around it does not change with progress.
    repaint (getCardBounds());
}

void FileAnalysisOverlay::showResult (const juce::String& name, const AnalysisResult& r, bool cached)
{
    fileName = name;
    result = r;
    fromCache = cached;
    failure.clear();
    // The rows are computed once here, not on each paint.
    targetRows = targetRowsFor (r);
    // The verdict is cleared first, so a result shown without a standard carries no verdict left
    // from an earlier file.
    verdict.reset();

    // A file is judged whole: a reading it has none of fails.
    if (standard)
        verdict = DeliveryStandards::judge (*standard, r.standardReadings(), true);

    open (State::Result);
}

void FileAnalysisOverlay::showFailure (const juce::String& name, const juce::String& reason)
{
    fileName = name;
    failure = reason;
    targetRows.clear();
    open (State::Failed);
}

void FileAnalysisOverlay::dismiss()
{
    // Repeated dismissals, such as Escape after Close, do nothing and do not call onDismissed
    // twice.
    if (state == State::Hidden)
        return;

    // This is read before state changes, since the owner uses it to decide whether to cancel the
    // analysis.
    const bool wasAnalysing = state == State::Analysing;
    state = State::Hidden;

    // Focus held by the card or one of its buttons is given away before the card is hidden.
    if (hasKeyboardFocus (true))
        giveAwayKeyboardFocus();

    setVisible (false);

    // onDismissed is called last, once state and visibility are settled.
    if (onDismissed)
        onDismissed (wasAnalysing);
}

std::vector<FileAnalysisOverlay::TargetRow> FileAnalysisOverlay::targetRowsFor (const AnalysisResult& r)
{
    std::vector<TargetRow> rows;
    // A non-finite true peak is passed as absent rather than as a number.
    const std::optional<float> truePeak = std::isfinite (r.truePeakDbtp) ? std::optional<float> ((float) r.truePeakDbtp) : std::nullopt;

    for (const auto& preset : PlatformTargets::presets())
    {
        // A whole file is a finished measurement: valid whenever it has a
        // loudness at all.
        const auto report = PlatformTargets::makeReport (preset, (float) r.integratedLufs, truePeak, std::isfinite (r.integratedLufs));
        TargetRow row;
        row.platform = preset.label;
        row.change = report.changeText;
        // The peak after normalisation shows "--" unless the report is valid and carries one.
        row.truePeakAfter = report.valid && report.hasPostNormTruePeak ? juce::String (report.postNormTruePeak, 1) + " dBTP" : juce::String ("--");
        // Any warning text from the report marks the row as over the ceiling, and paintTargets
        // then draws its peak in the negative colour.
        row.overCeiling = report.warningText.isNotEmpty();
        rows.push_back (row);
    }

    return rows;
}

juce::String FileAnalysisOverlay::formatDuration (double seconds)
{
    // Negative and non-finite durations read "--" before the analyser's formatter ever sees them.
    if (! std::isfinite (seconds) || seconds < 0.0)
        return "--";

    return OfflineAnalyser::formatTime (seconds);
}

juce::StringArray FileAnalysisOverlay::getFigureTexts() const
{
    // The order must match captions in paintFigures, which pairs captions and texts by index.
    return { figure (result.integratedLufs, "LUFS"), figure (result.loudnessRangeLu, "LU"), figure (result.truePeakDbtp, "dBTP"),
             figure (result.samplePeakDbfs, "dBFS"), formatDuration (result.durationSeconds) };
}

juce::StringArray FileAnalysisOverlay::getStatisticTexts() const
{
    // The order must match statisticCaptions in paint.
    return { figure (result.maxShortTermLufs, "LUFS"), figure (result.maxMomentaryLufs, "LUFS"), figure (result.plrDb, "dB"),
             figure (result.psrDb, "dB") };
}

void FileAnalysisOverlay::setStandard (std::optional<DeliveryStandards::Standard> s)
{
    // A new standard takes effect at the next showResult; a verdict already shown is not judged
    // again.
    standard = std::move (s);
}

juce::Rectangle<int> FileAnalysisOverlay::cardBoundsFor (int w, int h, bool forResult)
{
    // The width is 60% of the view, clamped to 380 to 560, but never more than the view less 16:
    // at w = 800 it is 480, and at w = 300 the 380 is capped to 284.
    const int cw = std::min (w - 16, juce::jlimit (380, 560, juce::roundToInt (0.6 * w)));
    // Results get 88% of the height, clamped to 380 to 580; progress and failures get a fixed 190;
    // both are capped by the view height less 16 in the same way.
    const int ch = std::min (h - 16, forResult ? juce::jlimit (380, 580, juce::roundToInt (0.88 * h)) : 190);
    // The card is centred, and max(0, ...) keeps a view under 16 px from giving a negative size.
    return { (w - cw) / 2, (h - ch) / 2, std::max (0, cw), std::max (0, ch) };
}

void FileAnalysisOverlay::resized()
{
    // The buttons sit in a 28 px strip along the bottom of the padded card; paint keeps the same
    // 28 plus 10 free.
    auto buttons = getCardBounds().reduced (16).removeFromBottom (28);
    // Buttons are placed right to left: Close at the edge, an 8 px gap, then the choose button,
    // each no wider than the space left.
    closeButton.setBounds (buttons.removeFromRight (std::min (buttons.getWidth(), 84)));
    buttons.removeFromRight (8);
    chooseButton.setBounds (buttons.removeFromRight (std::min (buttons.getWidth(), 120)));
}

void FileAnalysisOverlay::paint (juce::Graphics& g)
{
    const auto& t = tokens();
    paintScrim (g);

    const auto card = getCardBounds();
    g.setColour (t.sheetBackground);
    g.fillRoundedRectangle (card.toFloat(), 11.0f);
    g.setColour (t.sheetBorder);
    g.drawRoundedRectangle (card.toFloat().reduced (0.5f), 11.0f, 1.0f);

    auto area = card.reduced (16);
    // This keeps the text clear of the button strip that resized lays out.
    area.removeFromBottom (28 + 10);
    // area is captured by reference, so each take shrinks what later rows get, and the order of
    // the calls below is the card's order from top to bottom.
    const auto take = [&area] (int h) { return RowLayout::takeTop (area, h); };

    drawText (g, "File analysis", VantorTypography::uiTitle (15.0f), t.textPrimary, take (22), juce::Justification::centredLeft);
    const bool showsResult = state == State::Result;
    // Samples that are no numbers were measured as silence; the card says so.
    const auto nonFinite = showsResult && result.nonFiniteSamples > 0
                               ? "   " + juce::String (result.nonFiniteSamples) + " non-finite samples" : juce::String();
    // The "(cached)" tag and the non-finite count appear only with a result, so a progress or
    // failure card never shows them.
    drawText (g, fileName + (showsResult && fromCache ? "   (cached)" : "") + nonFinite, VantorTypography::uiLabel (11.5f),
              t.textSecondary, take (18), juce::Justification::centredLeft);
    take (8);

    if (state == State::Analysing)
    {
        auto bar = take (10).toFloat();
        g.setColour (t.surface.darker (0.2f));
        g.fillRoundedRectangle (bar, 5.0f);
        g.setColour (t.accent);
        // The bar is at least 10 px wide, so its rounded ends show even at 0 %; at 0.4 of a 300 px
        // track it is 120 px.
        g.fillRoundedRectangle (bar.withWidth (std::max (10.0f, bar.getWidth() * progress)), 5.0f);
        take (6);
        // The percentage is rounded to a whole number: 0.456 reads "Measuring 46 %".
        drawText (g, "Measuring " + juce::String (juce::roundToInt (progress * 100.0f)) + " %", VantorTypography::uiLabel (11.0f),
                  t.textSecondary, take (18), juce::Justification::centredLeft);
        return;
    }

    if (state == State::Failed)
    {
        drawText (g, "This file could not be measured:", VantorTypography::uiLabel (12.0f), t.textPrimary, take (20),
                  juce::Justification::centredLeft);
        g.setColour (t.warning);
        g.setFont (VantorTypography::uiLabel (12.0f));
        // The reason is fitted into at most two lines of the 40 px box.
        g.drawFittedText (failure, take (40), juce::Justification::topLeft, 2);
        return;
    }

    paintFigures (g, take (44));
    take (6);
    static const char* const statisticCaptions[] { "Max. short-term", "Max. momentary", "PLR", "PSR" };
    paintCells (g, take (40), statisticCaptions, getStatisticTexts());
    take (8);

    if (verdict)
    {
        // The box gets one 18 px line for the title and one for each verdict line, plus 4: a
        // verdict with two lines takes 58 px.
        paintVerdict (g, take (18 * (1 + (int) verdict->lines.size()) + 4));
        take (6);
    }

    // The table gets all the height left after the rows above it.
    paintTargets (g, area);
}

void FileAnalysisOverlay::paintFigures (juce::Graphics& g, juce::Rectangle<int> area) const
{
    static const char* const captions[] { "Integrated", "Range", "True peak", "Sample peak", "Duration" };
    paintCells (g, area, captions, getFigureTexts());
}

void FileAnalysisOverlay::paintCells (juce::Graphics& g, juce::Rectangle<int> area, const char* const* captions, const juce::StringArray& texts)
{
    const auto& t = tokens();
    const int n = texts.size();
    const int w = area.getWidth() / std::max (1, n);

    for (int i = 0; i < n; ++i)
    {
        // w is the even share, and the last cell takes what remains, so rounding leaves no gap:
        // 303 px over 5 cells gives four cells of 60 and one of 63.
        auto cell = area.removeFromLeft (i == n - 1 ? area.getWidth() : w).reduced (2, 0);
        g.setColour (t.surface.withAlpha (0.7f));
        g.fillRoundedRectangle (cell.toFloat(), 5.0f);
        // captions is indexed by i, so it must hold at least as many entries as texts.
        drawText (g, captions[i], VantorTypography::uiLabel (10.0f), t.textSecondary, cell.removeFromTop (18), juce::Justification::centred);
        // The value fills the rest of the cell below its caption, less 4 px at the bottom.
        drawText (g, texts[i], VantorTypography::uiLabel (13.0f), t.textPrimary, cell.withTrimmedBottom (4), juce::Justification::centred);
    }
}

void FileAnalysisOverlay::paintVerdict (juce::Graphics& g, juce::Rectangle<int> area) const
{
    const auto& t = tokens();
    // Pass is drawn in the positive colour, fail in the negative colour, and any other outcome in
    // the muted colour.
    auto colour = [&t] (DeliveryStandards::Outcome o)
    { return o == DeliveryStandards::Outcome::pass ? t.positive : (o == DeliveryStandards::Outcome::fail ? t.negative : t.textMuted); };

    g.setColour (t.surface.withAlpha (0.5f));
    g.fillRoundedRectangle (area.toFloat(), 5.0f);
    area = area.reduced (8, 2);
    auto title = area.removeFromTop (18);
    drawText (g, verdict->standardName, VantorTypography::uiTitle (12.0f), t.textPrimary, title, juce::Justification::centredLeft);
    // The standard's name and the overall outcome share the title row, one justified left and the
    // other right.
    drawText (g, verdict->overallText().toUpperCase(), VantorTypography::uiTitle (12.0f), colour (verdict->overall), title,
              juce::Justification::centredRight);

    const auto font = VantorTypography::uiLabel (11.0f);

    for (const auto& line : verdict->lines)
        drawText (g, line.text(), font, colour (line.outcome), area.removeFromTop (18), juce::Justification::centredLeft);
}

void FileAnalysisOverlay::paintTargets (juce::Graphics& g, juce::Rectangle<int> area) const
{
    const auto& t = tokens();
    const int n = (int) targetRows.size();

    // With no rows, not even the header is drawn.
    if (n == 0)
        return;

    const auto header = area.removeFromTop (18);
    // The columns split the width 46%, 22% and the rest: at 400 px that is 184, 88 and 128.
    const int platformW = juce::roundToInt (0.46 * area.getWidth()), changeW = juce::roundToInt (0.22 * area.getWidth());
    const auto columns = [&] (juce::Rectangle<int> row)
    {
        auto platform = row.removeFromLeft (platformW);
        auto change = row.removeFromLeft (changeW);
        return std::array<juce::Rectangle<int>, 3> { platform, change, row };
    };

    const auto headerCells = columns (header);
    const auto headerFont = VantorTypography::uiLabel (10.2f);
    drawText (g, "Platform", headerFont, t.textMuted, headerCells[0], juce::Justification::centredLeft);
    drawText (g, "Change", headerFont, t.textMuted, headerCells[1], juce::Justification::centredRight);
    drawText (g, "True peak after", headerFont, t.textMuted, headerCells[2], juce::Justification::centredRight);

    // Rows share the height left, kept to 12 to 24 px each: 150 px over 10 rows gives 15. The font
    // is 0.66 of that, clamped to 10 to 12, so 9.9 is raised to 10.
    const int rowH = std::max (12, std::min (24, area.getHeight() / n));
    const auto font = VantorTypography::uiLabel (juce::jlimit (10.0f, 12.0f, (float) rowH * 0.66f));

    // Rows that do not fit at rowH are dropped rather than squeezed, so a short card shows only
    // the first platforms.
    for (int i = 0; i < n && area.getHeight() >= rowH; ++i)
    {
        const auto& row = targetRows[(size_t) i];
        const auto r = area.removeFromTop (rowH);

        // Even-indexed rows get a faint stripe, starting with the first row.
        if (i % 2 == 0)
        {
            g.setColour (t.surface.withAlpha (0.35f));
            g.fillRect (r);
        }

        // Each row is inset 4 px on each side while platformW and changeW stay fixed, so the third
        // column is 8 px narrower than the header's.
        const auto cells = columns (r.reduced (4, 0));
        drawText (g, row.platform, font, t.textPrimary, cells[0], juce::Justification::centredLeft);
        drawText (g, row.change, font, t.textPrimary, cells[1], juce::Justification::centredRight);
        drawText (g, row.truePeakAfter, font, row.overCeiling ? t.negative : t.textSecondary, cells[2], juce::Justification::centredRight);
    }
}

} // namespace orvale
