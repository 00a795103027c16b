#pragma once

#include "ui/CachedLayer.h"
#include "ui/FrameTimer.h"
#include "ui/IconButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace orvale
{

/** The card around one module in the rack: a shadowed rounded frame with a
    header strip (title, Options, Expand) that fades in on hover or focus.
    It reports hover, header double-clicks and drags of the module to the
    rack, which re-arranges the grid; controls inside the module keep their
    own mouse behaviour. It knows nothing about the module it frames.
    Message thread only. */
class ModuleTile : public juce::Component, private FrameTimer
{
public:
    /** The header's background. */
    class OverlayStrip : public juce::Component
    {
    public:
        OverlayStrip() { setInterceptsMouseClicks (false, false); }
        void paint (juce::Graphics& g) override;
    };

    static constexpr int defaultHeaderHeight = 27;
    static constexpr double fadeMs = 120.0;
    static constexpr int dragThreshold = 5;

    ModuleTile (const juce::String& title, juce::Component& content);
    ~ModuleTile() override;

    void setTitle (const juce::String& text);
    const juce::String& getTitle() const noexcept { return title; }
    void setHeaderHeight (int height);
    int getHeaderHeight() const noexcept { return headerHeight; }
    void setHeaderVisible (bool visible);
    bool isHeaderVisible() const noexcept { return headerVisible; }
    void setPersistentHeader (bool persistent);
    void setExpandButtonEnabled (bool enabled);
    void setOverlayVisible (bool visible);
    bool isOverlayVisible() const noexcept { return overlayVisible; }
    void setHeaderHighlightTarget (float target);
    float getHeaderHighlight() const noexcept { return headerHighlight; }
    void setBubbleVisualState (float glow, float dim);
    float getBubbleGlow() const noexcept { return bubbleGlow; }
    float getBubbleDim() const noexcept { return bubbleDim; }

    juce::Component& getContent() noexcept { return content; }
    IconButton& getOptionsButton() noexcept { return optionsButton; }
    IconButton& getExpandButton() noexcept { return expandButton; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    OverlayStrip& getOverlayStrip() noexcept { return overlayStrip; }
    bool isDragArmed() const noexcept { return pressArmed; }
    bool isDragging() const noexcept { return dragging; }
    /** Times the card behind the tile was drawn (for tests and benchmarks). */
    int getBackgroundRenderCount() const noexcept { return background.getRenderCount(); }

    std::function<void()> onOptionsClicked, onExpandClicked, onHeaderDoubleClicked, onDragStarted;
    std::function<void (juce::Point<int>)> onDragMoved, onDragEnded;
    /** Where the pointer went down for the running drag, in the parent's coordinates. */
    juce::Point<int> getPressPosition() const noexcept { return pressPosition; }
    std::function<void (bool)> onHoverChanged;

    /** One fade step, as the timer takes it. */
    void timerCallback() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

    /** True when c, or a parent of it below this tile, is a control with its
        own mouse behaviour (button, slider, combo box, viewport, text
        editor, list). */
    bool isInteractiveSource (const juce::Component* c) const;
    bool shouldIgnoreDoubleClickSource (const juce::Component* c) const;

private:
    void rebuildCachedBackground (juce::Graphics& g);
    void updateCursor (juce::Point<int> positionInTile);
    void updateHeaderChildren();
    void repaintHeader();
    bool isFromButtons (const juce::Component* c) const;
    juce::Point<int> positionInParent (const juce::MouseEvent& e) const;

    juce::String title;
    juce::Component& content;
    OverlayStrip overlayStrip;
    juce::Label titleLabel { "title" };
    IconButton optionsButton { IconButton::IconType::Options, "Options" };
    IconButton expandButton { IconButton::IconType::Expand, "Expand" };

    int headerHeight = defaultHeaderHeight;
    bool headerVisible = true, overlayVisible = false, persistentHeader = false, expandButtonEnabled = true;
    float headerHighlight = 0.0f, headerHighlightTarget = 0.0f;
    double lastFadeTickMs = -1.0;
    float bubbleGlow = 0.0f, bubbleDim = 0.0f;

    CachedLayer background;

    bool pressArmed = false, dragging = false;
    juce::Point<int> pressPosition;
};

} // namespace orvale
