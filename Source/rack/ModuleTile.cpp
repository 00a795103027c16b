/*
 * Frames one content component in a card with a header strip (title, Options and Expand) that
 * fades in while the pointer or focus is on the tile, and turns presses outside the content's own
 * controls into drag callbacks. paint draws what lies beneath through BeneathPainter and then the
 * card, caching both in a CachedLayer. paintOverChildren adds the header highlight, dimming and
 * glow above the opaque children. Every header setter runs the same sequence:
 * updateHeaderChildren, invalidate the cache, resized, repaint. The tile listens to the content's
 * mouse events from construction until destruction, so presses inside the module reach the drag
 * logic here, which tells controls apart by the event component.
 */
#include "rack/ModuleTile.h"

#include "ui/BeneathPainter.h"

#include "ui/ThemeManager.h"
#include "ui/UIThemeTokens.h"
#include "ui/VantorTypography.h"

#include <cmath>

namespace orvale
{
void ModuleTile::OverlayStrip::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();

    // The strip can be zero-sized: resized gives it at most the tile's inner height, which is zero
    // below 3 pixels.
    if (b.isEmpty())
        return;

    const auto header = tokens().surfaceHeader;
    // A vertical gradient from a lighter to a darker header colour, then a faint light line on the
    // top row and a dark line on the bottom row.
    g.setGradientFill (juce::ColourGradient (header.brighter (0.14f), 0.0f, 0.0f, header.darker (0.14f), 0.0f, b.getBottom(), false));
    g.fillRect (b);
    g.setColour (juce::Colours::white.withAlpha (0.09f));
    g.fillRect (0.0f, 0.0f, b.getWidth(), 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.24f));
    g.fillRect (0.0f, b.getBottom() - 1.0f, b.getWidth(), 1.0f);
}

ModuleTile::ModuleTile (const juce::String& titleText, juce::Component& contentComponent)
    : title (titleText), content (contentComponent)
{
    // The card's rounded corners and shadow are baked over what lies beneath
    // it, so a view inside repaints the card's pixels alone, copied, without
    // the rack painted under it and the card blended over that.
    setOpaque (true);
    // Children receive clicks as well, so the content's controls keep working and the tile only
    // hears of them through its mouse listener.
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);

    addAndMakeVisible (content);
    // The true flag also delivers events from every nested child of the content, with
    // eventComponent set to the child that was hit; mouseDown relies on that to tell controls from
    // empty content.
    content.addMouseListener (this, true);
    // Added hidden: updateHeaderChildren decides when the strip, title and buttons are visible.
    addChildComponent (overlayStrip);

    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    // Presses on the title fall through to the tile, so the header can be grabbed to drag the
    // card.
    titleLabel.setInterceptsMouseClicks (false, false);
    titleLabel.setFont (VantorTypography::uiTitle (12.8f));
    titleLabel.setColour (juce::Label::textColourId, tokens().textPrimary.withAlpha (0.74f));
    addChildComponent (titleLabel);

    addChildComponent (optionsButton);
    addChildComponent (expandButton);
    optionsButton.setTooltip ("Options for this view");
    expandButton.setTooltip ("Expand this view over the grid (or double-click its header); Escape returns");
    // The button callbacks only forward to the public hooks, and do nothing while those are empty.
    optionsButton.onClick = [this] { if (onOptionsClicked) onOptionsClicked(); };
    expandButton.onClick = [this] { if (onExpandClicked) onExpandClicked(); };

    // Forced through: the overlay starts hidden whatever the default says.
    overlayVisible = true;
    setOverlayVisible (false);
}

ModuleTile::~ModuleTile()
{
    // Stopping the timer first prevents a fade tick from landing on a tile that is being
    // destroyed.
    stopTimer();
    // The content is only referenced, not owned, and can outlive the tile; the listener added in
    // the constructor must go with the tile.
    content.removeMouseListener (this);
}

//==============================================================================
void ModuleTile::setTitle (const juce::String& text)
{
    if (text == title)
        return;

    title = text;
    titleLabel.setText (title, juce::dontSendNotification);
}

void ModuleTile::setHeaderHeight (int height)
{
    // Clamped to 24..34 pixels, so 40 becomes 34 and 10 becomes 24; the default of 27 lies inside
    // the range.
    height = juce::jlimit (24, 34, height);

    if (height == headerHeight)
        return;

    headerHeight = height;
    // The header height changes the card's layout and the cache key, so the cached card is thrown
    // away and the children are laid out again.
    background.invalidate();
    resized();
    repaint();
}

void ModuleTile::updateHeaderChildren()
{
    // The strip and title show while the overlay is on, or all the time when a persistent header
    // is visible. The buttons need the overlay, and Expand also needs expandButtonEnabled.
    const bool strip = overlayVisible || (persistentHeader && headerVisible);
    overlayStrip.setVisible (strip);
    titleLabel.setVisible (strip);
    optionsButton.setVisible (overlayVisible);
    expandButton.setVisible (overlayVisible && expandButtonEnabled);
}

void ModuleTile::setHeaderVisible (bool visible)
{
    if (visible == headerVisible)
        return;

    headerVisible = visible;

    // Hiding drops the overlay at once. Showing brings it back only if the pointer is over the
    // tile or one of its children, so a header revealed without hover stays quiet.
    if (! visible || isMouseOverOrDragging (true))
        setOverlayVisible (visible);

    updateHeaderChildren();
    background.invalidate();
    resized();
    repaint();
}

void ModuleTile::setPersistentHeader (bool persistent)
{
    if (persistent == persistentHeader)
        return;

    persistentHeader = persistent;
    const auto& t = tokens();
    // This replaces the 0.74 alpha set in the constructor: a persistent title uses the primary
    // text colour, a hover-only one uses the secondary.
    titleLabel.setColour (juce::Label::textColourId, (persistent ? t.textPrimary : t.textSecondary).withAlpha (0.84f));
    updateHeaderChildren();
    background.invalidate();
    // resized runs because a persistent header pushes the content below it, while a hover header
    // lies over the content.
    resized();
    repaint();
}

void ModuleTile::setExpandButtonEnabled (bool enabled)
{
    if (enabled == expandButtonEnabled)
        return;

    expandButtonEnabled = enabled;
    updateHeaderChildren();
    background.invalidate();
    resized();
    repaint();
}

void ModuleTile::setOverlayVisible (bool visible)
{
    // The overlay can never show while the header is hidden; setHeaderVisible(false) depends on
    // this to clear it.
    if (! headerVisible)
        visible = false;

    if (visible == overlayVisible)
        return;

    overlayVisible = visible;
    updateHeaderChildren();
    // The highlight fade follows the overlay, so each show or hide also starts or retargets the
    // fade.
    setHeaderHighlightTarget (visible ? 1.0f : 0.0f);
    repaintHeader();
}

void ModuleTile::setHeaderHighlightTarget (float target)
{
    target = juce::jlimit (0.0f, 1.0f, target);

    if (target == headerHighlightTarget)
        return;

    headerHighlightTarget = target;

    // A running timer simply continues toward the new target. A fresh start resets lastFadeTickMs
    // so the first tick does not measure time since an earlier fade.
    if (! isTimerRunning())
    {
        lastFadeTickMs = -1.0;
        startTimerHz (60);
    }
}

void ModuleTile::setBubbleVisualState (float glow, float dim)
{
    // Non-finite input counts as 0. Glow may reach 1.2, but paintOverChildren caps it at 1 for
    // drawing, so values above 1 look the same as 1.
    glow = juce::jlimit (0.0f, 1.2f, std::isfinite (glow) ? glow : 0.0f);
    dim = juce::jlimit (0.0f, 1.0f, std::isfinite (dim) ? dim : 0.0f);

    if (glow == bubbleGlow && dim == bubbleDim)
        return;

    bubbleGlow = glow;
    bubbleDim = dim;

    // Only the outline and the header change: the content keeps its pixels.
    constexpr int rim = 5;
    const int w = getWidth(), h = getHeight();
    // Only the header band (at least the rim's height) and four 5-pixel rim strips are
    // invalidated; the content's interior is left alone.
    repaint (0, 0, w, std::max (rim, headerHeight + 1));
    repaint (0, 0, rim, h);
    repaint (w - rim, 0, rim, h);
    repaint (0, h - rim, w, rim);
}

void ModuleTile::repaintHeader()
{
    // One extra row because the strip starts at y = 1 and ends at headerHeight + 1.
    repaint (0, 0, getWidth(), headerHeight + 1);
}

void ModuleTile::timerCallback()
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    // The step is the elapsed time over fadeMs, clamped to 0.03..1. At 60 Hz, 16.7 ms / 120 ms
    // gives about 0.139, so a full 0-to-1 fade takes about 8 ticks. The first tick uses that same
    // frame-sized step, and a 200 ms stall clamps to 1 and finishes the fade at once.
    const float step = juce::jlimit (0.03f, 1.0f, lastFadeTickMs < 0.0 ? 0.1388889f : (float) ((now - lastFadeTickMs) / fadeMs));
    lastFadeTickMs = now;

    // min and max stop the value exactly on the target without overshoot, which lets the equality
    // test below end the timer.
    if (headerHighlight < headerHighlightTarget)
        headerHighlight = std::min (headerHighlightTarget, headerHighlight + step);
    else
        headerHighlight = std::max (headerHighlightTarget, headerHighlight - step);

    repaintHeader();

    if (headerHighlight == headerHighlightTarget)
        stopTimer();
}

//==============================================================================
void ModuleTile::resized()
{
    const int w = getWidth(), h = getHeight();
    // Any size change makes the cached card's shape stale.
    background.invalidate();

    // The content is inset one pixel on each side, leaving the card's rim visible.
    auto contentBounds = juce::Rectangle<int> (1, 1, std::max (0, w - 2), std::max (0, h - 2));

    if (persistentHeader && headerVisible)
    {
        const int remaining = contentBounds.getHeight() - headerHeight;
        // With a 200-pixel tile and a 27-pixel header, the content starts at y = 28 and is 198 -
        // 27 = 171 pixels tall. A negative or zero remainder gives a zero height.
        contentBounds = contentBounds.withY (1 + headerHeight).withHeight (remaining < 1 ? 0 : remaining);
    }

    content.setBounds (contentBounds);

    // The strip keeps the header height unless the tile's inner height is smaller.
    const int l = std::min (std::max (0, h - 2), headerHeight);
    overlayStrip.setBounds (1, 1, std::max (0, w - 2), l);

    // u is the button size, at least 20. a is the width of both buttons together, limited to the
    // inner width. For w = 300 and l = 27: u = 27, a = 50 and areaLeft = 249.
    const int u = std::max (20, l);
    const int a = std::max (0, std::min (w - 2, 2 * u - 4));
    const int areaLeft = 1 + (w - 2) - a;

    if (expandButtonEnabled)
    {
        const int optionsWidth = std::min (a, u - 4);
        // In the example, Options is 23 wide at x = 249, the gap is 4, and Expand is 23 wide at x
        // = 276, ending at 299, just inside the right rim.
        const int gap = std::min (4, a - optionsWidth);
        optionsButton.setBounds (areaLeft, 1, optionsWidth, l);
        expandButton.setBounds (areaLeft + optionsWidth + gap, 1, std::min (a - optionsWidth - gap, u - 4), l);
    }
    else
    {
        // Without Expand, Options takes the whole area, and Expand gets empty bounds so it cannot
        // be hit.
        optionsButton.setBounds (areaLeft, 1, a, l);
        expandButton.setBounds ({});
    }

    // The title stops 14 pixels short of the button area; in the w = 300 example it is 234 wide,
    // ending at 242, left of 249.
    titleLabel.setBounds (8, 3, std::max (0, (w - 2) - a - 14), std::max (0, l - 4));
}

void ModuleTile::rebuildCachedBackground (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto& t = tokens();
    juce::Path card;
    // The 0.8-pixel inset keeps the 10-pixel-radius card and its strokes inside the bounds; the
    // shadow fills the margin around it.
    card.addRoundedRectangle (0.8f, 0.8f, w - 1.6f, h - 1.6f, 10.0f);

    // The shadow is drawn before the fill so the card covers its inner part and only the surround
    // stays shaded.
    juce::DropShadow (juce::Colours::black.withAlpha (0.4f), 9, { 0, 3 }).drawForPath (g, card);

    const auto b = t.surfaceRaised.brighter (0.05f);
    juce::ColourGradient fill (b.brighter (0.06f), 0.0f, 0.0f, b.darker (0.17f), 0.0f, h, false);
    // A middle stop at 46% holds the base colour, so the top brightens and the lower half darkens
    // toward the bottom.
    fill.addColour (0.46, b);
    g.setGradientFill (fill);
    g.fillPath (card);

    g.setColour (juce::Colours::white.withAlpha (0.065f));
    // Two inset strokes, a light one and then a darker one inside it, plus a highlight line on row
    // 2 between the corner curves.
    g.drawRoundedRectangle (1.3f, 1.3f, w - 2.6f, h - 2.6f, 10.0f, 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.34f));
    g.drawRoundedRectangle (1.8f, 1.8f, w - 3.6f, h - 3.6f, 9.0f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.drawHorizontalLine (2, 4.8f, w - 4.8f);
}

void ModuleTile::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    // A card thinner than its own outlines has nothing to show but what lies
    // beneath it.
    if (w < 4 || h < 4)
    {
        BeneathPainter::paint (*this, g);
        return;
    }

    const auto& t = tokens();
    // The key mixes the header height (shifted 8 bits up), the theme and BeneathPainter's key for
    // what lies beneath, so a change in any of them yields a different key for the layer.
    const auto key = (((std::uint64_t) headerHeight << 8) | (std::uint64_t) t.theme) ^ BeneathPainter::key (*this);
    background.setOpaqueBase (t.background);
    background.draw (g, getLocalBounds(), key, [this] (juce::Graphics& layer)
    {
        // What lies beneath is painted first and the card over it, so the opaque tile carries the
        // rack's pixels in its rounded corners.
        BeneathPainter::paint (*this, layer);
        rebuildCachedBackground (layer);
    });
}

void ModuleTile::paintOverChildren (juce::Graphics& g)
{
    // The highlight, the dimming and the glow lie over the module and the
    // header strip: under them, the opaque views would hide all but the
    // card's one-pixel rim.
    const int w = getWidth(), h = getHeight();

    if (w <= 0 || h <= 0)
        return;

    const auto& t = tokens();

    // An accent gradient whose alpha is 0.1 times the fade value, fading to transparent at the
    // header's bottom edge.
    if (headerVisible && headerHighlight > 0.001f)
    {
        g.setGradientFill (juce::ColourGradient (t.accent.withAlpha (0.1f * headerHighlight), 0.0f, 1.0f, juce::Colours::transparentBlack, 0.0f,
                                                 (float) headerHeight + 1.0f, false));
        g.fillRect (1, 1, std::max (0, w - 2), headerHeight);
    }

    // Hover lights the card's outline and dims its neighbours' headers only:
    // a wash over the content would be blended again on every frame the
    // view beneath draws, and the content itself is never moved or scaled.
    if (headerVisible && bubbleDim > 0.001f)
    {
        g.setColour (juce::Colours::black.withAlpha (0.2f * bubbleDim));
        g.fillRect (1, 1, std::max (0, w - 2), headerHeight);
    }

    if (bubbleGlow > 0.001f)
    {
        // A 1.5-pixel outline in the selection colour, plus an accent bar along the bottom edge
        // inset 8 pixels at each end.
        const float glow = std::min (1.0f, bubbleGlow);
        const auto r = juce::Rectangle<float> (0.75f, 0.75f, std::max (0.0f, (float) w - 1.5f), std::max (0.0f, (float) h - 1.5f));
        g.setColour (t.selection.withAlpha (0.45f * glow));
        g.drawRoundedRectangle (r, 10.0f, 1.5f);
        g.setColour (t.accent.withAlpha (0.6f * glow));
        g.fillRect (r.getX() + 8.0f, r.getBottom() - 1.5f, std::max (0.0f, r.getWidth() - 16.0f), 1.5f);
    }
}

//==============================================================================
bool ModuleTile::isFromButtons (const juce::Component* c) const
{
    // Also true for children of the buttons; false for null.
    return c != nullptr && (c == &optionsButton || c == &expandButton || optionsButton.isParentOf (c) || expandButton.isParentOf (c));
}

// Walks from c up through its parents but stops at the tile, so the tile's own parents never
// count. Null gives false.
bool ModuleTile::isInteractiveSource (const juce::Component* c) const
{
    // A view that takes drags itself (the graph scrolls by them) says so.
    for (; c != nullptr && c != this; c = c->getParentComponent())
        if ((bool) c->getProperties()["claimsPointerDrags"] || dynamic_cast<const juce::Button*> (c) != nullptr
            || dynamic_cast<const juce::Slider*> (c) != nullptr || dynamic_cast<const juce::ComboBox*> (c) != nullptr
            || dynamic_cast<const juce::Viewport*> (c) != nullptr || dynamic_cast<const juce::TextEditor*> (c) != nullptr
            || dynamic_cast<const juce::ListBox*> (c) != nullptr || dynamic_cast<const juce::TableListBox*> (c) != nullptr)
            return true;

    return false;
}

// Only drag-claiming views and the two header buttons are excluded. A double-click on a slider or
// list elsewhere in the content still reaches onHeaderDoubleClicked.
bool ModuleTile::shouldIgnoreDoubleClickSource (const juce::Component* c) const
{
    // A view that takes drags takes its double-clicks too.
    for (auto* v = c; v != nullptr && v != this; v = v->getParentComponent())
        if ((bool) v->getProperties()["claimsPointerDrags"])
            return true;

    return isFromButtons (c);
}

juce::Point<int> ModuleTile::positionInParent (const juce::MouseEvent& e) const
{
    // The event may come from a nested child of the content, so it is first mapped to tile
    // coordinates and then shifted by the tile's position. Offsets measured in the parent stay
    // correct while onDragMoved moves the tile.
    const auto inTile = e.getEventRelativeTo (const_cast<ModuleTile*> (this)).position;
    const auto p = getParentComponent() != nullptr ? inTile + getPosition().toFloat() : inTile;
    return p.roundToInt();
}

void ModuleTile::mouseDown (const juce::MouseEvent& e)
{
    // A popup-menu click does not take focus or arm a drag.
    if (e.mods.isPopupMenu())
        return;

    // Focus only while showing; focusGained then reveals the header.
    if (isShowing())
        grabKeyboardFocus();

    // A press on a button or another control is left to that control and arms nothing.
    if (isFromButtons (e.eventComponent) || isInteractiveSource (e.eventComponent))
        return;

    pressArmed = true;
    pressPosition = positionInParent (e);
}

void ModuleTile::mouseDrag (const juce::MouseEvent& e)
{
    if (! pressArmed && ! dragging)
        return;

    const auto offset = positionInParent (e) - pressPosition;

    if (! dragging)
    {
        // The threshold is on the truncated distance. An offset of (3, 4) gives 5 and starts the
        // drag; (3, 3) gives 4.24, truncated to 4, and does not.
        if ((int) std::hypot ((double) offset.x, (double) offset.y) < dragThreshold)
            return;

        dragging = true;

        if (onDragStarted)
            onDragStarted();
    }

    // The offset is always from the press point, not from the previous move.
    if (onDragMoved)
        onDragMoved (offset);
}

void ModuleTile::mouseUp (const juce::MouseEvent& e)
{
    if (! pressArmed && ! dragging)
        return;

    const bool wasDragging = dragging;
    const auto offset = positionInParent (e) - pressPosition;
    // Both flags are cleared before onDragEnded runs, so the callback sees a tile no longer
    // dragging. A press that never passed the threshold ends without any callback.
    pressArmed = dragging = false;

    if (wasDragging && onDragEnded)
        onDragEnded (offset);

    // The cursor is recomputed because the press state it depends on has just been cleared.
    updateCursor (e.getEventRelativeTo (this).getPosition());
}

void ModuleTile::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (shouldIgnoreDoubleClickSource (e.eventComponent))
        return;

    if (onHeaderDoubleClicked)
        onHeaderDoubleClicked();
}

void ModuleTile::mouseEnter (const juce::MouseEvent& e)
{
    setOverlayVisible (true);
    setHeaderHighlightTarget (1.0f);
    updateCursor (e.getEventRelativeTo (this).getPosition());

    if (onHoverChanged)
        onHoverChanged (true);
}

void ModuleTile::mouseMove (const juce::MouseEvent& e)
{
    // Every move repeats the enter handling, so onHoverChanged(true) fires on each move, not just
    // once.
    mouseEnter (e);
}

void ModuleTile::mouseExit (const juce::MouseEvent& e)
{
    // Ignored while a press is armed or a drag runs, and when the point is still inside the tile.
    // Moving between the content's children sends exits through the listener too.
    if (pressArmed || dragging || getLocalBounds().contains (e.getEventRelativeTo (this).getPosition()))
        return;

    // The emphasis and the header follow the pointer alone: a tile that
    // kept them while it held the keyboard focus (every clicked tile does)
    // stayed lit after the pointer left the window. A focus that arrives
    // from the keyboard shows the header again.
    setMouseCursor (juce::MouseCursor::NormalCursor);
    // The overlay and the fade both return to rest.
    setOverlayVisible (false);
    setHeaderHighlightTarget (0.0f);

    if (onHoverChanged)
        onHoverChanged (false);
}

void ModuleTile::focusGained (FocusChangeType)
{
    setOverlayVisible (true);
    setHeaderHighlightTarget (1.0f);
}

void ModuleTile::focusLost (FocusChangeType)
{
    // If the pointer is still over the tile, losing focus keeps the header shown.
    if (isMouseOverOrDragging (true))
        return;

    setOverlayVisible (false);
    setHeaderHighlightTarget (0.0f);

    if (onHoverChanged)
        onHoverChanged (false);
}

void ModuleTile::updateCursor (juce::Point<int> position)
{
    // The move cursor, not JUCE's dragging hand: that one is decoded from
    // embedded GIF data by a decoder that reads outside its tables.
    constexpr auto dragCursor = juce::MouseCursor::UpDownLeftRightResizeCursor;
    juce::MouseCursor next = juce::MouseCursor::NormalCursor;

    // The move cursor appears only while the hover header is up. A press or drag always keeps it;
    // otherwise it appears only where the component under the pointer is not an interactive
    // control.
    if (headerVisible && overlayVisible)
    {
        if (pressArmed || dragging)
            next = dragCursor;
        else if (! isInteractiveSource (getComponentAt (position)))
            next = dragCursor;
    }

    setMouseCursor (next);
}

} // namespace orvale
