/*
 * Shows the delivery-standard chooser as a grid or a one-row menu, the verdict of the chosen
 * standard against live readings, and four editors for the custom standard. Every change of
 * choice, whether from a click, the menu or setChoice, runs refreshStandard (standard from choice
 * and custom), then showCustomFields (create or destroy the editors), then resized (areas that
 * depend on whether "custom" is chosen), then updateVerdict. paint and mouseDown work only from
 * the rectangles resized stores, so they must be recomputed whenever choice changes. Readings
 * rerun the judgement only when a reading the verdict uses has moved, and a new verdict repaints
 * only when its shown text differs.
 */
#include "DeliveryStandardsPanel.h"
#include "ui/MenuPlacement.h"

#include "ui/ThemeManager.h"
#include "ui/VantorTypography.h"
#include "ui/DrawnText.h"

#include <cmath>

namespace orvale
{

namespace
{
// Pixel heights of the title, each verdict line and the custom row; the verdict always reserves
// verdictLines * lineH + 8 = 84 px.
constexpr int titleH = 20, verdictLines = 4, lineH = 19, customH = 26;

// Only the horizontal flags of just are kept and vertical centring is forced, so callers pass left
// or right alone.
void drawText (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour, juce::Rectangle<int> area,
               juce::Justification just)
{
    g.setFont (font);
    g.setColour (colour);
    DrawnText::draw (g, text, area, just.getOnlyHorizontalFlags() | juce::Justification::verticallyCentred, true);
}

// Pass maps to the positive colour, fail to the negative one, and any other outcome to muted.
juce::Colour outcomeColour (DeliveryStandards::Outcome o)
{
    const auto& t = tokens();
    return o == DeliveryStandards::Outcome::pass ? t.positive : (o == DeliveryStandards::Outcome::fail ? t.negative : t.textMuted);
}

// A value that is not finite shows as an empty field, which applyCustomFields reads back, for the
// fourth field, as no limit; others show one decimal, e.g. -23.0.
juce::String fieldText (double v)
{
    return std::isfinite (v) ? juce::String (v, 1) : juce::String();
}

// UTF-8 captions in the order of fields; resized measures them to leave room left of each editor,
// and paint draws them there.
const char* const fieldCaptions[] { "Target", "\xc2\xb1", "TP \xe2\x89\xa4", "Max S \xe2\x89\xa4" };
} // namespace

DeliveryStandardsPanel::DeliveryStandardsPanel()
{
    setOpaque (false);
}

DeliveryStandardsPanel::~DeliveryStandardsPanel() = default;

// Index 0 is "None", 1 to n the table in order, n + 1 "Custom".
int DeliveryStandardsPanel::getNumChoices()
{
    return (int) DeliveryStandards::table().size() + 2;
}

// With a table of 5, index 0 gives "", 1 to 5 give table ids and 6 gives "custom"; an index
// outside 0 to 6 also gives "", so it reads as None.
juce::String DeliveryStandardsPanel::choiceIdAt (int index)
{
    const int n = (int) DeliveryStandards::table().size();

    if (index <= 0 || index > n + 1)
        return {};

    return index == n + 1 ? juce::String ("custom") : DeliveryStandards::table()[(size_t) index - 1].id;
}

juce::String DeliveryStandardsPanel::choiceNameAt (int index)
{
    const int n = (int) DeliveryStandards::table().size();

    // Index 0 and any index out of range both name "None", matching the empty id choiceIdAt
    // returns for them.
    if (index <= 0 || index > n + 1)
        return "None";

    return index == n + 1 ? juce::String ("Custom") : DeliveryStandards::table()[(size_t) index - 1].name;
}

void DeliveryStandardsPanel::setChoice (const juce::String& id, const DeliveryStandards::Custom& newCustom)
{
    const auto clamped = newCustom.clamped();
    // An id this version does not know leaves the programme unjudged.
    const auto known = id.isEmpty() || DeliveryStandards::find (id).has_value() ? id : juce::String();

    // Both sides are compared after clamping and after an unknown id is mapped to "", so a call
    // that changes nothing once normalised skips the relayout; this path never calls
    // onChoiceChanged.
    if (known == choice && clamped == custom)
        return;

    // The order matters: resized reads choice to decide on the custom row, and updateVerdict
    // judges the standard refreshStandard just set.
    choice = known;
    custom = clamped;
    refreshStandard();
    showCustomFields();
    resized();
    updateVerdict();
    repaint();
}

void DeliveryStandardsPanel::refreshStandard()
{
    // An empty choice leaves standard empty, so updateVerdict clears the verdict; custom values
    // are passed for find to use.
    standard = choice.isEmpty() ? std::nullopt : DeliveryStandards::find (choice, custom);
}

void DeliveryStandardsPanel::setReadings (const DeliveryStandards::Readings& r)
{
    // Most snapshots change none of the readings a verdict uses.
    auto same = [] (double a, double b) { return (std::isnan (a) && std::isnan (b)) || a == b; };
    // NaN never equals itself, so same() counts two NaNs as equal; without it a reading that is
    // not yet available would look changed on every snapshot.
    const bool unchanged = same (r.integratedLufs, readings.integratedLufs) && same (r.truePeakDbtp, readings.truePeakDbtp)
                           && same (r.maxShortTermLufs, readings.maxShortTermLufs) && same (r.maxMomentaryLufs, readings.maxMomentaryLufs)
                           && same (r.rmsDbfs, readings.rmsDbfs) && same (r.samplePeakDbfs, readings.samplePeakDbfs)
                           && same (r.noiseFloorDbfs, readings.noiseFloorDbfs) && same (r.loudnessRangeLu, readings.loudnessRangeLu);
    // Stored even when unchanged or with no standard, so a standard chosen later is judged against
    // the latest values.
    readings = r;

    if (! unchanged && standard)
        updateVerdict();
}

void DeliveryStandardsPanel::updateVerdict()
{
    std::optional<DeliveryStandards::Verdict> next;

    if (standard)
        next = DeliveryStandards::judge (*standard, readings, false);

    // The verdict is compared by the text it shows: standard id, overall text, range text and each
    // line's text.
    auto describe = [] (const std::optional<DeliveryStandards::Verdict>& v)
    {
        if (! v)
            return juce::String();

        juce::String s = v->standardId + v->overallText() + v->loudnessRangeText;

        for (const auto& line : v->lines)
            s << line.text();

        return s;
    };

    // A snapshot that moves readings without changing any shown string replaces the verdict but
    // repaints nothing.
    const bool changed = describe (next) != describe (verdict);
    verdict = std::move (next);

    if (changed)
    {
        repaint (titleArea);
        repaint (verdictArea);
    }
}

void DeliveryStandardsPanel::choose (const juce::String& id)
{
    // Choosing the current row again does nothing and does not notify.
    if (id == choice)
        return;

    choice = id;
    refreshStandard();
    showCustomFields();
    resized();
    updateVerdict();
    repaint();

    // Notifies only after the panel has fully updated itself, so the listener can read getChoice,
    // getCustom and getStandard.
    if (onChoiceChanged)
        onChoiceChanged();
}

void DeliveryStandardsPanel::showCustomFields()
{
    if (choice != "custom")
    {
        // A field that goes while it has the focus says so as it goes: its
        // callbacks must not reach a panel half way through this.
        for (auto& f : fields)
            if (f != nullptr)
                f->onFocusLost = f->onReturnKey = f->onEscapeKey = nullptr;

        // Destroying the editors makes getCustomField return null until "custom" is chosen again.
        for (auto& f : fields)
            f.reset();

        return;
    }

    static const char* const tips[] { "Integrated loudness target (LUFS)", "Tolerance around the target (LU)", "True-peak ceiling (dBTP)",
                                      "Maximum short-term loudness (LUFS); empty for no limit" };
    const double values[] { custom.targetLufs, custom.toleranceLu, custom.truePeakCeilingDbtp, custom.maxShortTermLufs };

    for (size_t i = 0; i < fields.size(); ++i)
    {
        if (fields[i] == nullptr)
        {
            auto f = std::make_unique<juce::TextEditor>();
            // At most 6 characters from digits, minus and dot.
            f->setInputRestrictions (6, "-0123456789.");
            f->setJustification (juce::Justification::centred);
            f->setTooltip (tips[i]);
            f->setSelectAllWhenFocused (true);
            f->onReturnKey = [this] { applyCustomFields(); };
            f->onFocusLost = [this] { applyCustomFields(); };
            // Escape rewrites every field from the stored custom values, discarding unapplied
            // edits.
            f->onEscapeKey = [this] { showCustomFields(); };
            addAndMakeVisible (*f);
            fields[i] = std::move (f);
        }

        // Called again after each apply, so a field always shows the clamped value in force;
        // passing false sends no change message.
        fields[i]->setText (fieldText (values[i]), false);
    }
}

void DeliveryStandardsPanel::applyCustomFields()
{
    // A field that holds no number keeps the value it had; only the
    // short-term limit may be emptied, which removes it.
    auto read = [this] (size_t i, double previous, bool mayBeEmpty)
    {
        const auto text = fields[i] != nullptr ? fields[i]->getText().trim() : juce::String();

        if (text.isEmpty())
            return mayBeEmpty ? DeliveryStandards::none : previous;

        // Text without any digit, such as "-" or ".", keeps the previous value instead of reading
        // as 0.
        return text.containsAnyOf ("0123456789") ? text.getDoubleValue() : previous;
    };

    DeliveryStandards::Custom next;
    next.targetLufs = read (0, custom.targetLufs, false);
    next.toleranceLu = read (1, custom.toleranceLu, false);
    next.truePeakCeilingDbtp = read (2, custom.truePeakCeilingDbtp, false);
    next.maxShortTermLufs = read (3, custom.maxShortTermLufs, true);
    // Clamping before the comparison means an edit that clamps back to the current values counts
    // as no change.
    next = next.clamped();
    const bool changed = ! (next == custom);
    custom = next;
    // Always rewrites the fields, so text that was rejected or clamped is replaced even when
    // nothing changed.
    showCustomFields();

    if (! changed)
        return;

    refreshStandard();
    updateVerdict();
    repaint();

    if (onChoiceChanged)
        onChoiceChanged();
}

juce::Rectangle<int> DeliveryStandardsPanel::getChoiceBounds (int index) const
{
    const int n = getNumChoices();

    // An empty rectangle when compact, since listArea is then empty, so hit tests and painting
    // skip the grid.
    if (index < 0 || index >= n || listArea.isEmpty())
        return {};

    // Rows fill column by column: 7 choices in 3 columns gives 3 per column, so index 4 lands in
    // column 1, row 1.
    const int perColumn = (n + columns - 1) / columns;
    const int column = index / perColumn, row = index % perColumn;
    const int w = listArea.getWidth() / columns;
    return { listArea.getX() + column * w, listArea.getY() + row * rowHeight, w, rowHeight };
}

void DeliveryStandardsPanel::mouseDown (const juce::MouseEvent& e)
{
    if (compact && compactRow.contains (e.getPosition()))
    {
        showChoicesMenu();
        return;
    }

    // In compact mode every choice bound is empty, so only the compact row reacts.
    for (int i = 0; i < getNumChoices(); ++i)
        if (getChoiceBounds (i).contains (e.getPosition()))
            choose (choiceIdAt (i));
}

void DeliveryStandardsPanel::showChoicesMenu()
{
    juce::PopupMenu menu;

    for (int i = 0; i < getNumChoices(); ++i)
        menu.addItem (i + 1, choiceNameAt (i), true, choiceIdAt (i) == choice);

    // The callback runs later; SafePointer goes null if the panel is deleted in the meantime.
    juce::Component::SafePointer<DeliveryStandardsPanel> self (this);
    menu.showMenuAsync (MenuPlacement::atPointer (*this, juce::Desktop::getMousePosition()), [self] (int result)
    {
        if (self != nullptr && result > 0)
            self->choose (choiceIdAt (result - 1));
    });
}

void DeliveryStandardsPanel::resized()
{
    auto area = getLocalBounds().reduced (10, 8);
    titleArea = area.removeFromTop (titleH);
    area.removeFromTop (4);

    // The list, then the verdict right under it, then the custom fields; what
    // is left stays empty below them.
    const int below = verdictLines * lineH + 8 + (choice == "custom" ? customH : 0);
    columns = area.getWidth() >= 520 ? 3 : (area.getWidth() >= 340 ? 2 : 1);
    const int perColumn = (getNumChoices() + columns - 1) / columns;
    // With 7 choices in one column and 200 px of height, rowHeight = jlimit (14, 22, (200 - 84) /
    // 7 = 16) = 16; at 150 px it floors at 14.
    rowHeight = juce::jlimit (14, 22, (area.getHeight() - below) / std::max (1, perColumn));
    // Folds when even 14 px rows cannot fit: at 150 px, 66 < 98, so the list becomes one row.
    compact = area.getHeight() - below < 14 * perColumn;
    compactRow = compact ? area.removeFromTop (std::min (area.getHeight(), 22)) : juce::Rectangle<int>();
    // Each removal is capped by the remaining height, so a panel that is too small yields empty
    // areas instead of negative sizes.
    listArea = compact ? juce::Rectangle<int>() : area.removeFromTop (std::min (area.getHeight(), rowHeight * perColumn));
    area.removeFromTop (std::min (area.getHeight(), 4));
    verdictArea = area.removeFromTop (std::min (area.getHeight(), verdictLines * lineH + 8));
    customArea = choice == "custom" ? area.removeFromTop (std::min (area.getHeight(), customH)) : juce::Rectangle<int>();

    if (! customArea.isEmpty())
    {
        auto row = customArea.withTrimmedTop (3);
        // Equal cells per field; each caption takes at most half its cell, and paint rebuilds the
        // same cells to place the captions.
        const int cell = row.getWidth() / (int) fields.size();

        for (size_t i = 0; i < fields.size(); ++i)
        {
            auto c = row.removeFromLeft (cell).reduced (2, 0);
            const int captionW = (int) std::ceil (VantorTypography::uiLabel (10.4f).getStringWidthFloat (juce::String (juce::CharPointer_UTF8 (fieldCaptions[i])))) + 6;
            c.removeFromLeft (std::min (captionW, c.getWidth() / 2));
            if (fields[i] != nullptr)
                fields[i]->setBounds (c);
        }
    }
}

void DeliveryStandardsPanel::paint (juce::Graphics& g)
{
    const auto& t = tokens();
    const auto card = getLocalBounds().toFloat();
    g.setColour (t.surfaceRaised.withAlpha (0.92f));
    g.fillRoundedRectangle (card, 8.0f);
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.drawRoundedRectangle (card.reduced (0.5f), 8.0f, 1.0f);

    drawText (g, "Delivery Standard", VantorTypography::uiTitle (13.0f), t.textSecondary.withAlpha (0.9f), titleArea,
              juce::Justification::left);

    if (verdict)
        drawText (g, verdict->overallText().toUpperCase(), VantorTypography::uiTitle (12.5f), outcomeColour (verdict->overall), titleArea,
                  juce::Justification::right);

    const auto rowFont = VantorTypography::uiLabel (juce::jlimit (10.0f, 11.5f, (float) rowHeight * 0.6f));

    if (compact && ! compactRow.isEmpty())
    {
        const auto row = compactRow.toFloat().reduced (0.0f, 1.0f);
        g.setColour (t.surface.withAlpha (0.7f));
        g.fillRoundedRectangle (row, 4.0f);
        // The current choice's row index, or 0 ("None") when no row matches.
        const int index = [this]
        {
            for (int i = 0; i < getNumChoices(); ++i)
                if (choiceIdAt (i) == choice)
                    return i;

            return 0;
        }();
        drawText (g, "Standard: " + choiceNameAt (index), VantorTypography::uiLabel (11.0f), t.textPrimary,
                  compactRow.withTrimmedLeft (8).withTrimmedRight (20), juce::Justification::left);

        // A chevron: the row opens a menu.
        const auto c = juce::Point<float> (row.getRight() - 11.0f, row.getCentreY());
        juce::Path chevron;
        chevron.startNewSubPath (c.x - 4.0f, c.y - 2.0f);
        chevron.lineTo (c.x, c.y + 2.0f);
        chevron.lineTo (c.x + 4.0f, c.y - 2.0f);
        g.setColour (t.textSecondary);
        g.strokePath (chevron, juce::PathStrokeType (1.4f));
    }

    for (int i = 0; i < getNumChoices(); ++i)
    {
        const auto r = getChoiceBounds (i);

        if (r.isEmpty())
            continue;

        const bool chosen = choiceIdAt (i) == choice;

        if (chosen)
        {
            g.setColour (t.accent.withAlpha (0.2f));
            g.fillRoundedRectangle (r.toFloat().reduced (1.0f), 4.0f);
        }

        drawText (g, choiceNameAt (i), rowFont, chosen ? t.textPrimary : t.textSecondary, r.withTrimmedLeft (6),
                  juce::Justification::left);
    }

    auto lines = verdictArea.withTrimmedTop (6);
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.fillRect (verdictArea.withHeight (1).translated (0, 2));
    const auto lineFont = VantorTypography::uiLabel (11.6f);

    if (! verdict)
    {
        drawText (g, "Choose a standard to judge the programme against it", lineFont, t.textMuted, lines.removeFromTop (lineH),
                  juce::Justification::left);
    }
    else
    {
        for (const auto& line : verdict->lines)
        {
            auto r = lines.removeFromTop (lineH);
            const int w = r.getWidth();
            // Name, value and mark take 34, 28 and 8 percent of the line; the limit text gets the
            // remaining 30.
            drawText (g, line.name, lineFont, t.textSecondary, r.removeFromLeft (w * 34 / 100), juce::Justification::left);
            drawText (g, line.valueText, lineFont, t.textPrimary, r.removeFromLeft (w * 28 / 100), juce::Justification::left);
            const auto mark = line.outcome == DeliveryStandards::Outcome::pass ? "\xe2\x9c\x93"
                              : line.outcome == DeliveryStandards::Outcome::fail ? "\xe2\x9c\x97" : "\xe2\x80\xa6";
            drawText (g, juce::String (juce::CharPointer_UTF8 (mark)), lineFont, outcomeColour (line.outcome), r.removeFromLeft (w * 8 / 100),
                      juce::Justification::left);
            drawText (g, line.limitText, lineFont, t.textMuted, r, juce::Justification::left);
        }

        // The range where the standard shows it, else where the numbers come from.
        const auto note = verdict->loudnessRangeText.isNotEmpty() ? "Loudness range " + verdict->loudnessRangeText
                                                                  : (standard ? standard->source : juce::String());
        // Uses the line under the last verdict line; if the area runs out it gets an empty
        // rectangle.
        drawText (g, note, VantorTypography::uiLabel (10.6f), t.textMuted, lines.removeFromTop (lineH), juce::Justification::left);
    }

    if (! customArea.isEmpty())
    {
        auto row = customArea.withTrimmedTop (3);
        const int cell = row.getWidth() / (int) fields.size();

        for (size_t i = 0; i < fields.size(); ++i)
        {
            const auto c = row.removeFromLeft (cell).reduced (2, 0);
            // Each caption is right-aligned to end 2 px left of its editor, so this cell
            // arithmetic must stay in step with resized.
            drawText (g, juce::String (juce::CharPointer_UTF8 (fieldCaptions[i])), VantorTypography::uiLabel (10.4f), t.textSecondary,
                      c.withRight (fields[i] != nullptr ? fields[i]->getX() - 2 : c.getRight()), juce::Justification::right);
        }
    }
}

} // namespace orvale
