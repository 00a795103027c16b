/*
 * Shows four compact loudness figures stacked vertically and turns a plain click into an expand
 * request. setReadouts formats a snapshot into strings and keeps them in shown. It repaints only
 * when the text differs and at least 100 ms have passed since the last accepted change. showReset
 * puts every figure back to "-Inf" and pushes the timestamp far into the past, so the next readout
 * is taken at once. paint reads only shown and never formats numbers itself.
 */
#include "rack/MetersRailView.h"

#include "modules/MetersDashboardView.h"
#include "ui/ThemeManager.h"
#include "ui/UIThemeTokens.h"
#include "ui/VantorTypography.h"
#include "ui/DrawnText.h"

namespace orvale
{

MetersRailView::MetersRailView()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    showReset();
}

const char* MetersRailView::captionFor (int index) noexcept
{
    static constexpr const char* captions[numFigures] { "I", "S", "M", "TP" };
    // An index outside 0..3 is clamped to the nearest caption instead of reading past the table.
    return captions[juce::jlimit (0, numFigures - 1, index)];
}

void MetersRailView::setReadouts (const MeteringSnapshot& s)
{
    const std::array<juce::String, numFigures> next { MetersDashboardView::formatLufs (s.lufsIntegrated), MetersDashboardView::formatLufs (s.lufsShortTerm),
                                                      MetersDashboardView::formatLufs (s.lufsMomentary),
                                                      MetersDashboardView::formatDb (s.truePeakProgrammeDbtp) };

    // Numbers that change faster than ten times a second cannot be read.
    const double now = juce::Time::getMillisecondCounterHiRes();

    // Either condition drops the update. An identical set of strings needs no repaint. A different
    // set within 100 ms is discarded, not deferred, so the figures can lag until the next call
    // arrives.
    if (next == shown || now - shownMs < 100.0)
        return;

    shown = next;
    shownMs = now;
    repaint();
}

void MetersRailView::showReset()
{
    shown.fill ("-Inf");
    // Far in the past, so the 100 ms gate in setReadouts never blocks the first readout after a
    // reset.
    shownMs = -1.0e9;
    repaint();
}

void MetersRailView::paint (juce::Graphics& g)
{
    const auto& t = tokens();
    auto area = getLocalBounds().toFloat().reduced (2.0f, 8.0f);
    const auto captionFont = VantorTypography::uiLabel (9.0f);
    const auto valueFont = VantorTypography::uiLabel (10.0f);
    constexpr float rowH = 30.0f;

    // Rows stop when less than a full 30 px row is left, so a short rail shows the first figures
    // and drops the rest.
    for (int i = 0; i < numFigures && area.getHeight() >= rowH; ++i)
    {
        auto row = area.removeFromTop (rowH);
        g.setFont (captionFont);
        g.setColour (t.textSecondary.withAlpha (0.8f));
        DrawnText::draw (g, captionFor (i), row.removeFromTop (12.0f), juce::Justification::centred, false);
        g.setFont (valueFont);
        g.setColour (t.textPrimary.withAlpha (0.94f));
        g.drawFittedText (shown[(size_t) i], row.toNearestInt(), juce::Justification::centredTop, 1, 0.8f);
        area.removeFromTop (4.0f);
    }

    // The way back, under the figures.
    if (area.getHeight() >= 20.0f)
    {
        g.setColour (t.accent.withAlpha (0.85f));
        g.setFont (VantorTypography::uiLabel (14.0f));
        DrawnText::draw (g, juce::String::fromUTF8 ("\xe2\x80\xba"), area.removeFromTop (20.0f), juce::Justification::centred, false);
    }
}

void MetersRailView::mouseUp (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu() && e.mouseWasClicked() && onExpandRequested)
        onExpandRequested();
}

juce::String MetersRailView::getTooltip()
{
    return "Integrated (I), short-term (S) and momentary (M) loudness in LUFS, true-peak maximum (TP) in dBTP. Click to show the meters panel";
}

} // namespace orvale
