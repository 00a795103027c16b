/*
 * Draws the bar above the rack: a brand row (logo, company, subtitle and status labels, a centred
 * title, and Targets, Layout, Analyse and Reset buttons) over a tray of module tabs. setModules
 * builds one RackTabButton per entry; a toggle's id and enabled flag plus activeModule are the
 * state, and syncTabStates pushes them to the buttons and retargets an indicator that a 60 Hz
 * timer glides under the active tab. Clicking a tab flips its enabled flag and reports to the
 * owner. setModuleEnabled applies the rack's own changes under the updatingFromRack guard, so they
 * cannot loop back as clicks. paint takes the static background from a cached layer and draws the
 * indicator and tab separators live.
 */
#include "rack/ModuleTopBar.h"

#include "ui/ThemeManager.h"
#include "ui/UIThemeTokens.h"
#include "ui/VantorTypography.h"
#include "ui/DrawnText.h"

#include <cmath>

namespace orvale
{
namespace
{
// 34% of the tray height, kept within 11..13.2: a 30-pixel tray gives 10.2, raised to 11, and a
// 36-pixel tray gives 12.24.
float tabFontHeight (float trayHeight) { return juce::jlimit (11.0f, 13.2f, 0.34f * trayHeight); }

// Chooses a tab's layout group by its trimmed, lower-cased label: meters 0, spectro or
// spectrograph 2, anything else 1.
int slotGroup (const juce::String& label)
{
    const auto l = label.trim().toLowerCase();

    if (l == "meters")
        return 0;

    if (l == "spectro" || l == "spectrograph")
        return 2;

    return 1;
}
} // namespace

//==============================================================================
ModuleTopBar::RackTabButton::RackTabButton (const juce::String& labelText, int kindIndex)
    : juce::Button ("tab." + labelText), label (labelText), displayText (labelText), kind (juce::jlimit (0, 6, kindIndex))
{
    // The constructor clamps kind to 0..6, and glyphPath's default case draws every kind from 6
    // upward.
    setWantsKeyboardFocus (true);
    setRepaintsOnMouseActivity (true);
}

void ModuleTopBar::RackTabButton::setEnabledLook (bool enabled)
{
    if (enabled != enabledLook)
    {
        enabledLook = enabled;
        repaint();
    }
}

void ModuleTopBar::RackTabButton::setActive (bool isActive)
{
    if (isActive != active)
    {
        active = isActive;
        repaint();
    }
}

void ModuleTopBar::RackTabButton::mouseEnter (const juce::MouseEvent& e)
{
    juce::Button::mouseEnter (e);
    // A tab drawn as disabled never brightens on hover.
    hoverTarget = enabledLook ? 1.0f : 0.0f;
    // startTimerHz is called even when the timer already runs, which only restarts its period.
    startTimerHz (60);
}

void ModuleTopBar::RackTabButton::mouseExit (const juce::MouseEvent& e)
{
    juce::Button::mouseExit (e);
    hoverTarget = 0.0f;
    startTimerHz (60);
}

void ModuleTopBar::RackTabButton::timerCallback()
{
    // Each tick closes 16% of the remaining gap. Going from 0 to 1 takes 27 ticks before the gap
    // is under 0.01 (0.84^27 ≈ 0.009), about 0.45 s at 60 Hz.
    hover += (hoverTarget - hover) * 0.16f;

    if (std::abs (hoverTarget - hover) < 0.01f)
    {
        hover = hoverTarget;
        stopTimer();
    }

    repaint();
}

juce::Path ModuleTopBar::RackTabButton::glyphPath (int kind, juce::Rectangle<float> r)
{
    juce::Path p;
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();

    // Kinds 2, 4 and 5 are filled shapes; the others are stroked, as paintButton decides.
    switch (kind)
    {
        case 0: // stereo: two overlapping rings
            p.addEllipse (x, y + 0.2f * h, 0.62f * w, 0.6f * h);
            p.addEllipse (x + 0.38f * w, y + 0.2f * h, 0.62f * w, 0.6f * h);
            break;
        case 1: // oscilloscope: one period of a sine
            p.startNewSubPath (x, y + 0.5f * h);
            p.cubicTo (x + 0.18f * w, y - 0.1f * h, x + 0.32f * w, y - 0.1f * h, x + 0.5f * w, y + 0.5f * h);
            p.cubicTo (x + 0.68f * w, y + 1.1f * h, x + 0.82f * w, y + 1.1f * h, x + w, y + 0.5f * h);
            break;
        case 2: // spectrum: four bars
        {
            const float heights[] = { 0.55f, 0.95f, 0.7f, 0.4f };

            for (int i = 0; i < 4; ++i)
                p.addRectangle (x + (float) i * 0.27f * w, y + (1.0f - heights[i]) * h, 0.16f * w, heights[i] * h);
            break;
        }
        case 3: // waveform: a zig-zag through seven points
        {
            const float ys[] = { 0.5f, 0.2f, 0.8f, 0.1f, 0.9f, 0.35f, 0.5f };
            p.startNewSubPath (x, y + ys[0] * h);

            for (int i = 1; i < 7; ++i)
                p.lineTo (x + (float) i * w / 6.0f, y + ys[i] * h);
            break;
        }
        case 4: // spectrograph: three stacked bars, shorter each
            for (int i = 0; i < 3; ++i)
                p.addRectangle (x, y + (0.12f + (float) i * 0.3f) * h, (1.0f - (float) i * 0.25f) * w, 0.16f * h);
            break;
        case 5: // meters: two vertical bars
            p.addRectangle (x + 0.2f * w, y + 0.15f * h, 0.2f * w, 0.85f * h);
            p.addRectangle (x + 0.6f * w, y + 0.4f * h, 0.2f * w, 0.6f * h);
            break;
        default: // graph: a rising polyline with dots
        {
            const juce::Point<float> pts[] = { { x, y + 0.85f * h }, { x + 0.33f * w, y + 0.55f * h }, { x + 0.66f * w, y + 0.65f * h }, { x + w, y + 0.15f * h } };
            p.startNewSubPath (pts[0]);

            for (int i = 1; i < 4; ++i)
                p.lineTo (pts[i]);
            break;
        }
    }

    return p;
}

void ModuleTopBar::RackTabButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto& t = tokens();
    const auto b = getLocalBounds().toFloat();
    const float h = b.getHeight(), w = b.getWidth();

    if (enabledLook && hover > 0.001f && ! active)
    {
        g.setColour (juce::Colours::white.withAlpha (0.04f * hover));
        g.fillRect (b);
    }

    // Disabled tabs stay at 0.28 alpha, the active one at 0.96, and the others rise from 0.6 to
    // 0.72 with hover.
    const auto colour = t.textPrimary.withAlpha (! enabledLook ? 0.28f : (active ? 0.96f : 0.6f + 0.12f * hover));
    const auto font = VantorTypography::uiTitle (tabFontHeight (h));
    // For a 30-pixel tab, glyph = 11.4 raised to 12 and gap = 4.2.
    const float glyph = juce::jlimit (12.0f, 15.5f, 0.38f * h);
    const float gap = juce::jlimit (4.0f, 6.0f, 0.14f * h);
    const float textWidth = (float) font.getStringWidth (displayText);
    const float groupWidth = std::min (w, glyph + gap + textWidth);
    // The glyph and text are centred as one group. Capping the group at the tab's width keeps left
    // from going negative: with w = 120, h = 30 and 50 pixels of text, the group is 66.2 wide and
    // left is 26.9.
    const float left = std::max (0.0f, (w - groupWidth) * 0.5f);
    const auto glyphArea = juce::Rectangle<float> (left, (h - glyph) * 0.5f, glyph, glyph);

    g.setColour (colour);
    const auto path = glyphPath (kind, glyphArea.reduced (1.0f));

    if (kind == 2 || kind == 4 || kind == 5)
        g.fillPath (path);
    else
        g.strokePath (path, juce::PathStrokeType (1.0f));

    // The graph glyph also gets dots on its four vertices; the points repeat those of glyphPath's
    // default case and must be kept in step with them.
    if (kind == 6)
    {
        const juce::Rectangle<float> r = glyphArea.reduced (1.0f);
        const juce::Point<float> pts[] = { { r.getX(), r.getY() + 0.85f * r.getHeight() }, { r.getX() + 0.33f * r.getWidth(), r.getY() + 0.55f * r.getHeight() },
                                           { r.getX() + 0.66f * r.getWidth(), r.getY() + 0.65f * r.getHeight() }, { r.getRight(), r.getY() + 0.15f * r.getHeight() } };

        for (auto p : pts)
            g.fillEllipse (p.x - 1.5f, p.y - 1.5f, 3.0f, 3.0f);
    }

    g.setFont (font);
    // The text box runs from just after the glyph and gap to the tab's right edge.
    DrawnText::draw (g, displayText, juce::Rectangle<float> (glyphArea.getRight() + gap, 0.0f, std::max (0.0f, w - glyphArea.getRight() - gap), h),
                juce::Justification::centredLeft, false);

    // The active mark is a faint 2-pixel band with a brighter 1-pixel line below it, inset 8
    // pixels.
    if (active && enabledLook)
    {
        g.setColour (t.accent.withAlpha (0.2f));
        g.fillRect (4.0f, h - 3.0f, w - 8.0f, 2.0f);
        g.setColour (t.accent.withAlpha (0.72f));
        g.fillRect (8.0f, h - 1.0f, w - 16.0f, 1.0f);
    }

    // The focus ring shows only when this button itself holds focus, not one of its children.
    if (hasKeyboardFocus (false))
    {
        g.setColour (t.selection.withAlpha (0.42f));
        g.drawRect (1.0f, 1.0f, w - 2.0f, h - 2.0f, 1.0f);
    }
}

//==============================================================================
ModuleTopBar::ActionButton::ActionButton (int kindIndex, const juce::String& captionText)
    : juce::Button (captionText), kind (kindIndex), caption (captionText)
{
}

void ModuleTopBar::ActionButton::setCaption (const juce::String& newCaption)
{
    if (newCaption != caption)
    {
        caption = newCaption;
        repaint();
    }
}

void ModuleTopBar::ActionButton::setActive (bool isActive)
{
    if (isActive != active)
    {
        active = isActive;
        repaint();
    }
}

void ModuleTopBar::ActionButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto& t = tokens();
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto r = juce::Rectangle<float> (0.5f, 2.0f, w - 1.0f, h - 4.0f);

    // The face is 4 pixels shorter than the button, so a button of 4 pixels or less in height
    // draws nothing.
    if (r.getWidth() <= 0.0f || r.getHeight() <= 0.0f)
        return;

    g.setGradientFill (juce::ColourGradient (t.surface.brighter (0.12f), 0.0f, r.getY(), t.surface.darker (0.2f), 0.0f, r.getBottom(), false));
    g.fillRoundedRectangle (r, 7.0f);

    if (highlighted || active)
    {
        // Hover and active add up: 0.06, 0.1, or 0.16 for both.
        g.setColour (juce::Colours::white.withAlpha ((highlighted ? 0.06f : 0.0f) + (active ? 0.1f : 0.0f)));
        g.fillRoundedRectangle (r, 7.0f);
    }

    g.setColour (juce::Colours::white.withAlpha (0.1f));
    g.fillRect (r.getX() + 7.0f, r.getY() + 1.0f, r.getWidth() - 14.0f, 1.0f);
    g.setColour (active ? t.accent.withAlpha (0.38f) : juce::Colours::white.withAlpha (0.16f));
    g.drawRoundedRectangle (r.reduced (0.5f), 7.0f, 1.0f);

    if (active)
    {
        g.setColour (t.accent.withAlpha (0.24f));
        g.fillRect (r.getX() + 5.0f, r.getBottom() - 3.0f, r.getWidth() - 10.0f, 2.0f);
        g.setColour (t.accent.withAlpha (0.74f));
        g.fillRect (r.getX() + 8.0f, r.getBottom() - 1.0f, r.getWidth() - 16.0f, 1.0f);
    }

    const auto ink = t.textPrimary.withAlpha (active ? 0.96f : (highlighted ? 0.86f : 0.76f));
    const auto font = VantorTypography::uiLabel (11.5f);
    const float textWidth = (float) font.getStringWidth (caption);
    const float iconWidth = kind == 0 ? 15.0f : 16.0f;
    // Too narrow for the caption (a crowded bar): the icon alone, centred.
    const bool iconOnly = r.getWidth() < iconWidth + textWidth + 12.0f;
    // With the icon alone, it starts 6 pixels left of the centre. Otherwise icon and caption are
    // centred together, but never closer than 6 pixels to the left. A 116-pixel face with 60
    // pixels of text needs 16 + 60 + 12 = 88, so it shows the caption.
    const float left = iconOnly ? r.getCentreX() - 6.0f : std::max (r.getX() + 6.0f, r.getCentreX() - (iconWidth + textWidth) * 0.5f);
    const float cy = r.getCentreY();
    g.setColour (ink);

    // Kind 2 is the circular arrow, kind 3 the page with a wave, kind 0 a ring with a cross, and
    // any other kind a box split by lines.
    if (kind == 2)
    {
        // A circular arrow: most of a ring, and a head at its open end.
        const float cx = left + 5.5f;
        juce::Path ring;
        ring.addCentredArc (cx, cy, 4.5f, 4.5f, 0.0f, 0.6f, juce::MathConstants<float>::twoPi - 0.2f, true);
        g.strokePath (ring, juce::PathStrokeType (1.1f));
        juce::Path head;
        // The tip sits at the arc's start angle of 0.6 rad, measured clockwise from twelve o'clock
        // as addCentredArc does, so the head lands on the ring's open end.
        const auto tip = juce::Point<float> (cx + 4.5f * std::sin (0.6f), cy - 4.5f * std::cos (0.6f));
        head.addTriangle (tip.x - 2.6f, tip.y - 2.4f, tip.x + 1.6f, tip.y - 0.2f, tip.x - 1.6f, tip.y + 2.6f);
        g.fillPath (head);
    }
    else if (kind == 3)
    {
        // A page with a wave on it.
        const auto page = juce::Rectangle<float> (left + 1.0f, cy - 6.0f, 10.0f, 12.0f);
        g.drawRoundedRectangle (page, 1.5f, 1.0f);
        juce::Path wave;
        wave.startNewSubPath (page.getX() + 2.0f, cy);

        // Twelve points 0.5 pixels apart make a 6-pixel-wide wave with an amplitude of 2.6.
        for (int i = 1; i <= 12; ++i)
            wave.lineTo (page.getX() + 2.0f + (float) i * 0.5f, cy - 2.6f * std::sin ((float) i * 0.9f));

        g.strokePath (wave, juce::PathStrokeType (1.0f));
    }
    else if (kind == 0)
    {
        const float cx = left + 5.0f;
        g.drawEllipse (cx - 4.5f, cy - 4.5f, 9.0f, 9.0f, 1.0f);
        // The cross lines reach 1.35 pixels past the ring's 4.5-pixel radius.
        g.drawLine (cx - 5.85f, cy, cx + 5.85f, cy, 1.0f);
        g.drawLine (cx, cy - 5.85f, cx, cy + 5.85f, 1.0f);
    }
    else
    {
        const auto box = juce::Rectangle<float> (left, cy - 4.5f, 12.0f, 9.0f);
        g.drawRect (box, 1.0f);
        g.fillRect (box.getX() + 4.0f, box.getY(), 1.0f, box.getHeight());
        g.fillRect (box.getX() + 4.0f, box.getY() + 3.0f, box.getWidth() - 4.0f, 1.0f);
    }

    if (iconOnly)
        return;

    g.setFont (font);
    // The caption starts after the icon's width, stops 4 pixels short of the right edge, and is
    // fitted on one line.
    g.drawFittedText (caption, juce::Rectangle<float> (left + iconWidth, r.getY(), std::max (0.0f, r.getRight() - left - iconWidth - 4.0f), r.getHeight()).toNearestInt(),
                      juce::Justification::centredLeft, 1);
}

//==============================================================================
ModuleTopBar::ModuleTopBar()
{
    setOpaque (false);
    const auto& t = tokens();

    // Labels take no clicks, so a click on the brand text reaches mouseUp and can open the about
    // request.
    auto setUp = [this] (juce::Label& l, juce::Justification j, juce::Colour c)
    {
        l.setJustificationType (j);
        l.setColour (juce::Label::textColourId, c);
        l.setInterceptsMouseClicks (false, false);
        l.setBorderSize ({});
        addAndMakeVisible (l);
    };

    setUp (titleLabel, juce::Justification::centred, t.textPrimary.withAlpha (0.94f));
    setUp (companyLabel, juce::Justification::centredLeft, t.textPrimary.withAlpha (0.92f));
    setUp (subtitleLabel, juce::Justification::centredLeft, t.textSecondary.withAlpha (0.9f));
    setUp (statusLabel, juce::Justification::centredLeft, t.textPrimary.withAlpha (0.78f));
    // These are starting sizes; resized replaces every font to suit the bar's height.
    titleLabel.setFont (VantorTypography::uiTitle (21.0f));
    companyLabel.setFont (VantorTypography::uiTitle (12.8f));
    subtitleLabel.setFont (VantorTypography::uiLabel (11.6f));
    statusLabel.setFont (VantorTypography::uiLabel (11.2f));

    addAndMakeVisible (logo);
    addAndMakeVisible (targetsButton);
    addAndMakeVisible (layoutButton);
    // The Targets and Layout hooks receive the button that was clicked.
    targetsButton.onClick = [this] { if (onTargetsClicked) onTargetsClicked (targetsButton); };
    layoutButton.onClick = [this] { if (onLayoutClicked) onLayoutClicked (layoutButton); };
    layoutButton.setTooltip ("Theme, UI scale, window size and when the loudness restarts");
    addAndMakeVisible (analyseButton);
    analyseButton.setTooltip ("Measure an audio file (or drop one on the window)");
    analyseButton.onClick = [this] { if (onAnalyseClicked) onAnalyseClicked(); };
    // Reset stays hidden until setResetVisible shows it.
    addChildComponent (resetButton);
    resetButton.setTooltip ("Restart integrated loudness, loudness range and the peaks (R)");
    resetButton.onClick = [this] { if (onResetClicked) onResetClicked(); };
}

void ModuleTopBar::setResetVisible (bool visible)
{
    if (resetButton.isVisible() == visible)
        return;

    resetButton.setVisible (visible);
    // Layout runs again because the Analyse and Reset placement gives width only to visible
    // buttons.
    resized();
}

ModuleTopBar::~ModuleTopBar()
{
    stopTimer();
}

void ModuleTopBar::setModules (const std::vector<ModuleEntry>& entries)
{
    // Old tabs are detached before clear destroys the buttons they own.
    for (auto& t : toggles)
        removeChildComponent (t.button.get());

    toggles.clear();

    for (const auto& e : entries)
    {
        ModuleToggle toggle;
        toggle.id = e.id;
        // The glyph kind is the id capped at 6, so all ids from 6 up share the graph glyph.
        toggle.button = std::make_unique<RackTabButton> (e.label, std::min (e.id, 6));
        // The id is captured by value, so each tab reports its own id after the vector has moved.
        toggle.button->onClick = [this, id = e.id] { tabClicked (id); };
        toggle.button->setTooltip (e.tooltip);
        addAndMakeVisible (*toggle.button);
        toggles.push_back (std::move (toggle));
    }

    // A still-enabled active module is kept; otherwise the first enabled entry becomes active, or
    // -1 when none is.
    chooseFallbackActiveModule();
    syncTabStates();
    resized();
}

bool ModuleTopBar::isEnabledEntry (int id) const
{
    // With duplicate ids, any enabled entry with that id counts.
    for (const auto& t : toggles)
        if (t.id == id && t.enabled)
            return true;

    return false;
}

bool ModuleTopBar::isModuleEnabled (int id) const
{
    return isEnabledEntry (id);
}

int ModuleTopBar::firstEnabled() const
{
    for (const auto& t : toggles)
        if (t.enabled)
            return t.id;

    return -1;
}

void ModuleTopBar::chooseFallbackActiveModule()
{
    if (! isEnabledEntry (activeModule))
        activeModule = firstEnabled();
}

ModuleTopBar::RackTabButton* ModuleTopBar::getTab (int id) const
{
    for (const auto& t : toggles)
        if (t.id == id)
            return t.button.get();

    return nullptr;
}

void ModuleTopBar::setModuleEnabled (int id, bool enabled)
{
    // The guard holds updatingFromRack true for this call and restores it on return, so tabClicked
    // ignores anything triggered meanwhile.
    const juce::ScopedValueSetter<bool> guard (updatingFromRack, true);
    bool wasActive = false;

    for (auto& t : toggles)
        if (t.id == id)
        {
            // The tab counts as having been active only if it was enabled and active before this
            // change.
            wasActive = wasActive || (activeModule == id && t.enabled);
            t.enabled = enabled;
        }

    // Disabling the active tab hands activity to the first enabled one. Enabling a tab when none
    // is active makes it active, and enabling one while another is active changes nothing.
    if (! enabled && wasActive)
        activeModule = firstEnabled();
    else if (enabled && activeModule < 0)
        activeModule = id;

    syncTabStates();
}

void ModuleTopBar::setActiveModule (int id)
{
    // An id for a disabled or unknown tab falls back to the first enabled one.
    if (id == activeModule)
        return;

    activeModule = id;
    chooseFallbackActiveModule();
    syncTabStates();
}

void ModuleTopBar::syncTabStates()
{
    for (auto& t : toggles)
    {
        t.button->setEnabledLook (t.enabled);
        // Only an enabled tab can look active.
        t.button->setActive (t.enabled && t.id == activeModule);
    }

    updateIndicatorTarget();
}

void ModuleTopBar::updateIndicatorTarget()
{
    const RackTabButton* active = nullptr;

    // Tabs not yet laid out (zero width) are skipped; if several qualify, the last one wins.
    for (const auto& t : toggles)
        if (t.button->isActive() && t.button->getWidth() > 0)
            active = t.button.get();

    if (active == nullptr)
    {
        // With no target, paint draws no indicator.
        hasIndicatorTarget = false;
        repaint();
        return;
    }

    targetX = (float) active->getX();
    targetWidth = (float) active->getWidth();
    hasIndicatorTarget = true;

    // The first placement appears where it belongs rather than gliding in
    // from the left edge.
    if (! indicatorPlaced)
    {
        // The first placement appears in place instead of gliding in.
        indicatorX = targetX;
        indicatorWidth = targetWidth;
        indicatorPlaced = true;
    }

    if (! isTimerRunning())
        startTimerHz (60);

    repaint();
}

void ModuleTopBar::timerCallback()
{
    // Each tick closes 20% of the gap, and both values snap once they are within 0.4 pixels: a
    // 100-pixel jump takes 25 ticks, since 0.8^25 × 100 ≈ 0.38.
    indicatorX += (targetX - indicatorX) * 0.2f;
    indicatorWidth += (targetWidth - indicatorWidth) * 0.2f;

    if (std::abs (targetX - indicatorX) < 0.4f && std::abs (targetWidth - indicatorWidth) < 0.4f)
    {
        indicatorX = targetX;
        indicatorWidth = targetWidth;
        stopTimer();
    }

    // Only the tray, plus a 2-pixel margin, needs repainting for the indicator.
    repaint (tabsArea.expanded (2));
}

void ModuleTopBar::tabClicked (int id)
{
    // Clicks raised while the rack updates the bar are not user clicks.
    if (updatingFromRack)
        return;

    bool enabled = false;

    for (auto& t : toggles)
        if (t.id == id)
        {
            // A click flips the tab, so clicking an enabled tab disables it.
            t.enabled = ! t.enabled;
            enabled = t.enabled;
        }

    // Disabling the active tab passes activity to the first enabled one, enabling a tab makes it
    // active, and disabling another tab leaves activity where it is.
    if (! enabled && activeModule == id)
        activeModule = firstEnabled();
    else if (enabled)
        activeModule = id;

    syncTabStates();

    // Both hooks run after syncTabStates, so owners see the bar already updated; onModuleClicked
    // fires before onModuleToggled.
    if (onModuleClicked)
        onModuleClicked (id);

    if (onModuleToggled)
        onModuleToggled (id, enabled);
}

void ModuleTopBar::setStatusText (const juce::String& text) { statusLabel.setText (text, juce::dontSendNotification); }
void ModuleTopBar::setSubtitleText (const juce::String& text) { subtitleLabel.setText (text, juce::dontSendNotification); }

void ModuleTopBar::setTargetsCaption (const juce::String& text)
{
    targetsCaption = text;
    targetsButton.setCaption (text);
}

void ModuleTopBar::setTargetsPreviewText (const juce::String& text)
{
    targetsPreviewText = text;
    // The preview text reaches the user only as the Targets button's tooltip.
    targetsButton.setTooltip (text);
}

void ModuleTopBar::setTargetsViewActive (bool isActive)
{
    targetsButton.setActive (isActive);
}

//==============================================================================
int ModuleTopBar::brandRowHeight (int barHeight) noexcept
{
    // Gives the brand row H - 38 pixels, clamped to 38..66, when that leaves at least 30 pixels
    // below it after 4 pixels of margin; otherwise it falls back to about H - 34 but not under 38.
    // For example, H = 100 gives 62, H = 120 gives 66, H = 60 gives 38, H = 30 gives 25, and H of
    // 5 or less gives 0.
    const int a = barHeight < 5 ? 4 : barHeight;

    if (a - 4 < 2)
        return 0;

    const int d = a - 5, lo = std::min (d, 38), hi = std::min (d, 66);
    const int t = juce::jlimit (lo, std::max (lo, hi), a - 38);
    const int e = (a - 4 - t) >= 30 ? t : std::max (lo, a - 34);
    return e < 0 ? 0 : std::min (d, e);
}

juce::String ModuleTopBar::fitLabel (const juce::String& label, const juce::Font& font, int available)
{
    // A label that fits is returned unchanged; one where even the dots plus 3 pixels do not fit
    // becomes just the dots.
    if (font.getStringWidth (label) <= available)
        return label;

    const juce::String dots ("...");

    if (font.getStringWidth (dots) + 3 > available)
        return dots;

    int lo = 0, hi = label.length();

    // The longest prefix that still fits with the dots.
    while (lo < hi)
    {
        // lo always holds a prefix length that fits, and length 0 fits because the dots alone do.
        // mid rounds up so the range always shrinks. trimEnd keeps a space from landing before the
        // dots.
        const int mid = (lo + hi + 1) / 2;

        if (font.getStringWidth (label.substring (0, mid).trimEnd() + dots) <= available)
            lo = mid;
        else
            hi = mid - 1;
    }

    return label.substring (0, lo).trimEnd() + dots;
}

void ModuleTopBar::resized()
{
    const int W = getWidth(), H = getHeight();
    const int R = brandRowHeight (H);
    brandRow = R;
    const int bh = std::max (0, std::min (H, R) - 8);
    const int iw = std::max (0, W - 16);

    // On a 1200 × 100 bar, iw = 1184: the action area gets 20% of it clamped to 146..232, here
    // 232. The brand text gets 36% of what is left after a 10-pixel gap, clamped to 240..420, here
    // 942 × 0.36 → 339.
    const int aw = std::min (iw, juce::jlimit (146, 232, juce::roundToInt (0.2 * iw)));
    const int rest = iw - aw - std::min (iw - aw, 10);
    const int bw = std::min (rest, juce::jlimit (240, 420, juce::roundToInt (0.36 * rest)));

    int textX = 8;
    const int lh = std::max (R, 5) - 4;
    // The logo is R - 4 pixels tall, and the brand text starts 2 pixels after it but never before
    // x = 8.
    logo.setBounds (0, 2, std::max (1, logo.getPreferredWidthForHeight (lh)), lh);
    textX = std::max (8, logo.getRight() + 2);
    const int textWidth = std::max (0, bw + 8 - textX);

    // With bh = 54, the company line is 38% of it clamped to 10..18, here 18; the subtitle is 31%
    // clamped to 8..14, here 14; and the status line takes the rest, at least 8, here 22.
    int ch = juce::jlimit (10, 18, juce::roundToInt (0.38 * bh));
    ch = ch < 11 ? 10 : ch;
    int sh = juce::jlimit (8, 14, juce::roundToInt (0.31 * bh));
    sh = sh < 9 ? 8 : sh;
    const int st = std::max (8, bh - sh - ch);

    // Font sizes follow those heights: the company gets 84% of ch in 12..14 (18 → 15 → 14), the
    // subtitle and status 70% in 10..12, and the title 36% of the brand row in 18..25.
    auto company = VantorTypography::uiTitle ((float) juce::jlimit (12, 14, juce::roundToInt (0.84 * ch)));
    company.setExtraKerningFactor (0.055f);
    companyLabel.setFont (company);
    subtitleLabel.setFont (VantorTypography::uiLabel ((float) juce::jlimit (10, 12, juce::roundToInt (0.7 * sh))));
    statusLabel.setFont (VantorTypography::uiLabel ((float) juce::jlimit (10, 12, juce::roundToInt (0.7 * st))));
    titleLabel.setFont (VantorTypography::uiTitle ((float) juce::jlimit (18, 25, juce::roundToInt (0.36 * R))));

    // The title spans the full width with centred text, over the brand row.
    titleLabel.setBounds (0, 4, W, bh);
    int y = 4;
    const int companyHeight = std::min (bh, ch);
    companyLabel.setBounds (textX, y, textWidth, companyHeight);
    y += companyHeight;
    // Each line is cut so the stack never passes the bottom of the brand row.
    const int subtitleHeight = std::max (0, std::min (bh - (y - 4), sh));
    subtitleLabel.setBounds (textX, y, textWidth, subtitleHeight);
    y += subtitleHeight;
    statusLabel.setBounds (textX, y, textWidth, std::max (0, std::min (bh - (y - 4), st)));
    brandTextRight = textX + textWidth;

    // Buttons are at least 26 pixels and at most 32 pixels tall, centred on the brand row.
    const int buttonHeight = bh >= 26 ? std::min (bh, 32) : 26;
    const int buttonY = 4 + bh / 2 - buttonHeight / 2;
    int x = 8 + iw - aw;
    const int cap = std::max (64, (aw - 8) / 2);
    // Each of the two right buttons gets at most half the area: with aw = 232, cap = 112, so
    // Targets is 112, the gap 8, and Layout 112.
    const int targetsWidth = std::min (aw, cap);
    targetsButton.setBounds (x, buttonY, targetsWidth, buttonHeight);
    const int remaining = aw - targetsWidth;
    const int gap = std::min (remaining, 8);
    x += targetsWidth + gap;
    layoutButton.setBounds (x, buttonY, std::max (0, std::min (remaining - gap, cap)), buttonHeight);

    // Left of Targets, between it and the centred title: the full caption
    // where it fits, the icon alone where only that does, else nothing.
    const int titleRight = W / 2 + juce::roundToInt (titleLabel.getFont().getStringWidthFloat (titleLabel.getText()) * 0.5f) + 12;
    int right = targetsButton.getX() - 8;
    const auto place = [&] (ActionButton& b, int fullWidth)
    {
        // Each button takes its full width if it still clears the title's right edge, else 34
        // pixels, else nothing. At 34 pixels the face is 33 wide, below its icon plus caption
        // width, so the button draws its icon alone.
        const int width = right - fullWidth >= titleRight ? fullWidth : (right - 34 >= titleRight ? 34 : 0);
        // A hidden button gets empty bounds and uses no space, so Analyse moves right when Reset
        // is hidden.
        b.setBounds (b.isVisible() && width > 0 ? juce::Rectangle<int> (right - width, buttonY, width, buttonHeight) : juce::Rectangle<int>());
        right -= b.getWidth() > 0 ? b.getWidth() + 8 : 0;
    };
    place (resetButton, 84);
    place (analyseButton, 116);

    // The tabs area is inset 9 pixels at each side, starts 3 pixels below the brand row, and lies
    // inside the tray painted in paintBackground.
    tabsArea = { 9, R + 3, W - 18, H - R - 6 };

    // With no tabs or no room, every tab is collapsed; updateIndicatorTarget then finds no tab
    // with width and hides the indicator.
    if (toggles.empty() || W < 19 || H - R <= 6)
    {
        for (auto& t : toggles)
            t.button->setBounds ({});

        updateIndicatorTarget();
        return;
    }

    const int n = (int) toggles.size();
    // Width is split evenly and the remainder goes one pixel each to the first slots: 1182 pixels
    // over 5 tabs gives 237, 237, 236, 236, 236.
    const int base = (W - 18) / n, extra = (W - 18) % n;
    const auto font = VantorTypography::uiTitle (tabFontHeight ((float) tabsArea.getHeight()));

    // Meters first, the spectrograph last, the others between in list order.
    std::vector<RackTabButton*> ordered;

    // Stable grouping: meters first, the spectrograph last, and the rest in list order between
    // them.
    for (int group = 0; group < 3; ++group)
        for (auto& t : toggles)
            if (slotGroup (t.button->getLabel()) == group)
                ordered.push_back (t.button.get());

    int slotX = 9;

    for (int i = 0; i < n; ++i)
    {
        const int width = base + (i < extra ? 1 : 0);
        auto* button = ordered[(std::size_t) i];
        button->setBounds (slotX, tabsArea.getY(), width, tabsArea.getHeight());
        // Only the shown text is shortened, with 20 pixels left for the glyph and padding; the
        // full label stays for grouping and sorting.
        button->setDisplayText (fitLabel (button->getLabel(), font, std::max (6, width - 20)));
        slotX += width;
    }

    // The indicator target is taken after the tabs get their bounds, because it reads the active
    // tab's position and width.
    updateIndicatorTarget();
    repaint();
}

juce::Rectangle<int> ModuleTopBar::brandArea() const
{
    auto area = juce::Rectangle<int> (0, 0, brandTextRight, brandRow);
    const int titleWidth = titleLabel.getFont().getStringWidth (titleLabel.getText()) + 8;
    // The clickable brand area covers the left text block in the brand row, joined with a box just
    // wider than the centred title's text.
    return area.getUnion (titleLabel.getBounds().withSizeKeepingCentre (titleWidth, titleLabel.getHeight()));
}

void ModuleTopBar::mouseUp (const juce::MouseEvent& e)
{
    // Only a plain click, not a popup click or a drag, inside the brand area asks for the about
    // view.
    if (! e.mods.isPopupMenu() && e.mouseWasClicked() && brandArea().contains (e.getPosition()) && onAboutRequested)
        onAboutRequested();
}

void ModuleTopBar::paintBackground (juce::Graphics& g) const
{
    const int W = getWidth(), H = getHeight();
    const int R = brandRow;
    const float w = (float) W, h = (float) H;

    juce::ColourGradient background (juce::Colour (0xFF1A222B), 0.0f, 0.0f, juce::Colour (0xFF0D1218), 0.0f, h, false);
    background.addColour (0.42, juce::Colour (0xFF121922));
    g.setGradientFill (background);
    g.fillRect (0, 0, W, H);

    // Every other row gets a faint line whose alpha varies between 0.01 and 0.028 along a sine of
    // y.
    for (int y = 1; y <= H - 3; y += 2)
    {
        g.setColour (juce::Colours::white.withAlpha (0.01f + 0.018f * (0.5f + 0.5f * std::sin (0.19f * (float) y))));
        g.fillRect (0, y, W, 1);
    }

    // Two light rows on top, an 8-pixel shadow and two edge rows at the bottom, and a faint line
    // at the brand row's lower edge.
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.fillRect (0, 0, W, 1);
    g.setColour (juce::Colours::white.withAlpha (0.24f));
    g.fillRect (0, 1, W, 1);

    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, 0.0f, h - 8.0f, juce::Colours::black.withAlpha (0.55f), 0.0f, h, false));
    g.fillRect (0.0f, h - 8.0f, w, 8.0f);
    g.setColour (juce::Colours::black.withAlpha (0.72f));
    g.fillRect (0, H - 1, W, 1);
    g.setColour (juce::Colours::white.withAlpha (0.035f));
    g.fillRect (0, H - 2, W, 1);
    g.setColour (juce::Colours::white.withAlpha (0.03f));
    g.fillRect (0, R, W, 1);

    // The same no-room test as in resized: without space there is no tray.
    if (W <= 18 || H - R <= 6)
        return;

    const auto tray = juce::Rectangle<float> (8.0f, (float) R + 2.0f, w - 16.0f, (float) (H - R - 4));
    // A radius of 49% of the height gives the tray almost fully round ends.
    const float radius = 0.49f * tray.getHeight();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF0F151C).withAlpha (0.95f), 0.0f, tray.getY(), juce::Colour (0xFF090D12).withAlpha (0.98f), 0.0f,
                                             tray.getBottom(), false));
    g.fillRoundedRectangle (tray, radius);
    g.setColour (juce::Colours::black.withAlpha (0.32f));
    g.drawRoundedRectangle (tray.reduced (0.5f), radius, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    // The highlight runs only along the straight top edge between the rounded ends.
    g.fillRect (tray.getX() + radius, tray.getY(), tray.getWidth() - 2.0f * radius, 1.0f);
}

void ModuleTopBar::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();

    if (W <= 0 || H <= 0)
        return;

    // Everything but the indicator and the separators changes only with the
    // size: it is drawn once and copied.
    backgroundLayer.setOpaqueBase (juce::Colour (0xFF121922));
    // The layer's key is the brand row height, and the local bounds are passed along with it.
    backgroundLayer.draw (g, getLocalBounds(), (std::uint64_t) brandRow, [this] (juce::Graphics& layer) { paintBackground (layer); });

    if (W <= 18 || H - brandRow <= 6)
        return;

    // The indicator uses the tray's corner radius minus 1, matching its 1-pixel inset.
    const float radius = 0.49f * (float) (H - brandRow - 4);
    const auto& t = tokens();

    // A collapsed indicator, 1 pixel or less, is not drawn.
    if (hasIndicatorTarget && indicatorWidth > 1.0f)
    {
        const auto r = juce::Rectangle<float> (indicatorX + 1.0f, (float) tabsArea.getY() + 1.0f, std::max (1.0f, indicatorWidth - 2.0f),
                                               std::max (1.0f, (float) tabsArea.getHeight() - 2.0f));
        const float r2 = std::max (0.0f, radius - 1.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF1A242E).withAlpha (0.72f), 0.0f, r.getY(), juce::Colour (0xFF111820).withAlpha (0.94f), 0.0f,
                                                 r.getBottom(), false));
        g.fillRoundedRectangle (r, r2);
        g.setColour (t.accent.withAlpha (0.22f));
        g.drawRoundedRectangle (r, r2, 1.0f);
        g.setColour (t.accent.withAlpha (0.2f));
        g.fillRect (indicatorX + 8.0f, r.getBottom() - 3.0f, indicatorWidth - 16.0f, 2.0f);
        g.setColour (t.accent.withAlpha (0.76f));
        g.fillRect (indicatorX + 11.0f, r.getBottom() - 1.0f, indicatorWidth - 22.0f, 1.0f);
    }

    // Separators go at the right edge of each laid-out tab, the last one included. Sorting and
    // removing duplicates draws each edge once.
    std::vector<int> edges;

    for (const auto& toggle : toggles)
        if (toggle.button->isVisible() && toggle.button->getWidth() > 0)
            edges.push_back (toggle.button->getRight());

    std::sort (edges.begin(), edges.end());
    edges.erase (std::unique (edges.begin(), edges.end()), edges.end());
    g.setColour (juce::Colours::white.withAlpha (0.045f));

    for (int x : edges)
        g.fillRect (x, tabsArea.getY() + 5, 1, std::max (0, tabsArea.getHeight() - 10));
}

juce::String ModuleTopBar::getTooltip()
{
    // An empty string outside the brand area gives no tooltip there.
    return brandArea().contains (getMouseXYRelative()) ? juce::String ("About Vantor: version, crash reports and usage data") : juce::String();
}

} // namespace orvale
