// The rack's layout: the top bar, the docks, the footer and the grid placed
// for the window's size, and tiles dragged to new places in the grid.

#include "rack/ModuleRack.h"

#include "ui/BeneathPainter.h"

#include "rack/LayoutDialog.h"

#include <algorithm>

namespace orvale
{

// Parses the stored text into userPlacements, then reorders the mode so the grid shows the modules
// in the order those cells give, and lays the rack out again from that order.
void ModuleRack::restoreLayoutState (const juce::String& text)
{
    userPlacements = RackLayoutSolver::restoreLayoutState (text);

    // The stored cells give the grid order, so a dropped tile comes back where
    // it was dropped.
    std::vector<std::uint8_t> order;

    // The layout solver works on plain byte ids, so the mode's order is converted to bytes here
    // and converted back below.
    for (auto id : mode.order())
        order.push_back ((std::uint8_t) id);

    std::vector<ModuleId> restored;

    for (auto id : RackLayoutSolver::orderFromPlacements (order, userPlacements))
        restored.push_back ((ModuleId) id);

    mode.setOrder (std::move (restored));
    resized();
}

// Refuses a drag while a module is expanded, before the grid has any placements, or for the graph
// while it sits in the footer, because it then has no cell in the grid; true means a drag is now
// running.
bool ModuleRack::beginTileInteraction (ModuleId id)
{
    if (mode.isExpanded() || placements.empty() || (id == ModuleId::Graph && shouldRenderGraphAsFooter()))
        return false;

    auto& tile = tileFor (id);
    // The press point is moved into centrePanel's space, which is the space gridBounds and the
    // placements use.
    const auto press = centrePanel.getLocalPoint (tile.getParentComponent(), tile.getPressPosition());
    // The drag gets the grid's geometry as it stands when the press begins.
    tileDrag.begin (id, { gridBounds, gridColumns, gridRows, placements }, press);

    // One picture of the tile when the drag starts; the ghost is that
    // picture moved, not the tile painted again on every move.
    dragGhostImage = tile.isShowing() ? tile.createComponentSnapshot (tile.getLocalBounds(), false) : juce::Image();
    // Draws the first ghost and drop target at once, before any move arrives.
    repaintDragFeedback();
    return true;
}

void ModuleRack::updateTileInteraction (juce::Point<int> offset)
{
    // Offsets that come after a cancel (a mask change or the layout dialog opening) are ignored.
    if (! tileDrag.isRunning())
        return;

    tileDrag.update (offset);
    repaintDragFeedback();
}

juce::Rectangle<int> ModuleRack::dragGhostBounds() const
{
    const auto ghost = tileDrag.ghost();
    // The ghost is kept in centrePanel's space; adding the panel's position gives rack
    // coordinates, which repaint needs. An empty ghost is returned as it is.
    return ghost.isEmpty() ? ghost : ghost + centrePanel.getPosition();
}

void ModuleRack::repaintDragFeedback()
{
    // Repaints the union of the last and the current feedback areas, so the old ghost is wiped
    // where the new one is drawn. For example, a ghost at (10,10,100,50) moving to (30,10,100,50)
    // repaints (8,8) to (132,62). Once the drag stops, now is empty and only the last area is
    // repainted, which clears the final ghost.
    const auto now = tileDrag.isRunning() ? dropTargetBounds().getUnion (dragGhostBounds()).expanded (2) : juce::Rectangle<int>();
    const auto area = dragFeedbackArea.getUnion (now);
    dragFeedbackArea = now;

    if (! area.isEmpty())
        repaint (area);
}

void ModuleRack::endTileInteraction (juce::Point<int> offset)
{
    if (! tileDrag.isRunning())
        return;

    // No order back means the drop changed nothing.
    const auto order = tileDrag.end (offset, mode.order(), activeGridModulesInOrder());
    // The snapshot is released before the repaint, so the last frame draws no ghost.
    dragGhostImage = {};
    repaintDragFeedback();

    if (! order)
    {
        // The order is unchanged, so the grid is simply laid out again from it.
        resized();
        return;
    }

    mode.setOrder (*order);
    // resized fills placements from the new order; the cells stored below are read from it, so
    // this call must come first.
    resized();

    // Stored as the cells the grid now shows: restoring them gives the same order.
    for (const auto& p : placements)
        userPlacements[p.module] = { p.col, p.row, true };

    queueSessionStatePersist();
}

void ModuleRack::cancelTileInteraction()
{
    if (tileDrag.isRunning())
    {
        tileDrag.cancel();
        dragGhostImage = {};
        repaintDragFeedback();
    }
}

juce::Rectangle<int> ModuleRack::dropTargetBounds() const
{
    const auto target = tileDrag.dropTarget();
    return target.isEmpty() ? target : target + centrePanel.getPosition();
}

// A tile can sit in centrePanel or in the expanded view, so its bounds are converted from whatever
// its parent is.
juce::Rectangle<int> ModuleRack::getTileBoundsInRack (ModuleId id)
{
    auto& tile = tileFor (id);
    return getLocalArea (tile.getParentComponent(), tile.getBounds());
}

void ModuleRack::resized()
{
    // Marked before the size check, so even an empty rack redraws its background once it has a
    // size.
    backgroundDirty = true;
    // The cards that bake the rack's background into their own layers draw
    // them again.
    BeneathPainter::backgroundChanged (*this);
    const int W = getWidth(), H = getHeight();

    if (W < 1 || H < 1)
        return;

    // The scale follows the smaller of the height and width ratios, clamped to 0.8 through 1.3. A
    // 1680 by 1080 window gives 1.0; a 720 px high one gives 0.67, clamped to 0.8, so tb is 70 and
    // th is 19.
    const double s = juce::jlimit (0.8, 1.3, std::min (H / 1080.0, W / 1680.0));
    const int tb = juce::roundToInt (88.0 * s);
    const int th = juce::roundToInt (24.0 * s);

    for (auto id : ModuleRegistry::maskedModules)
        tileFor (id).setHeaderHeight (th);

    // With th at 24, eh is 43 and the expanded title size is max(18, 13.8) = 18; outside expanded
    // mode the size is 13 scaled.
    const int eh = juce::roundToInt (1.8 * th);
    const bool expanded = mode.isExpanded();
    expandedView.setHeaderMetrics (expanded ? eh : th, expanded ? std::max (18.0f, 0.32f * (float) eh) : 13.0f * (float) s);

    topBar.setBounds (0, 0, W, tb);
    // Done before the early returns, so the dialog follows the window even when it is too small
    // for the rest.
    updateLayoutDialogBounds();

    // Below 16 px nothing is left inside the 8 px margins. Only renderHost is emptied; the other
    // children keep their last bounds.
    if (H - tb <= 16 || W <= 16)
    {
        renderHost.setBounds ({});
        return;
    }

    auto c = juce::Rectangle<int> (8, tb + 8, W - 16, H - tb - 16);
    renderHost.setBounds (c);
    leftDock.setVisible (sidePanel.getState().isOpen);
    sidePanel.setVisible (sidePanel.getState().isOpen);
    // The grid (and the footer graph) keep 200 px where any of them is shown.
    const auto placed = docks.layout (c, mode.isRightDockVisible(), mode.activeModulesInOrder().empty() ? 0 : 200);
    // Follows the width the docks actually laid out, not the mode's flag.
    const bool rightShown = docks.getLaidOutRightWidth() > 0;

    leftDock.setBounds (placed.leftDock);
    sidePanel.setBounds (leftDock.getLocalBounds());
    leftSplitter.setBounds (placed.leftSplitter);
    leftSplitter.setVisible (placed.leftSplitterShown);
    rightDock.setVisible (rightShown);
    rightDock.setBounds (placed.rightDock);
    spectrogramTile.setBounds (rightDock.getLocalBounds());

    // Only shown here; hiding the tile is left to applyVisibilityFromMask.
    if (rightShown)
        spectrogramTile.setVisible (true);

    rightSplitter.setBounds (placed.rightSplitter);
    rightSplitter.setVisible (placed.rightSplitterShown);
    c = placed.centre;

    centrePanel.setBounds (c);
    const int cw = c.getWidth(), ch = c.getHeight();
    // In centrePanel's own coordinates, so gridBounds always starts at (0, 0).
    auto gridArea = juce::Rectangle<int> (0, 0, cw, ch);

    if (shouldRenderGraphAsFooter() && ! mode.isExpanded())
    {
        if (ch >= 14)
        {
            // The footer is 22% of the window height held between 160 and 260, but it leaves at
            // least 13 px above. At H = 1000 and ch = 600, f is 220 and the grid keeps 600 - 220 -
            // 12 = 368 px. At ch = 100, f is 87 and the grid keeps 1 px: a 12 px gap plus one row.
            const int f = std::min (ch - 13, juce::jlimit (160, 260, juce::roundToInt (0.22 * H)));
            graphTile.setVisible (true);
            graphTile.setHeaderVisible (true);
            graphTile.setBounds (0, ch - f, cw, f);
            gridArea = juce::Rectangle<int> (0, 0, cw, std::max (0, ch - f - 12));
        }
        else
        {
            // Fewer than 14 px: the graph gets no room and the grid keeps the full area.
            graphTile.setBounds ({});
        }
    }

    gridBounds = gridArea;
    separatorLayer.setBounds (gridArea);

    // The reference view covers the footer as well. The grid is not laid out here, so the hidden
    // tiles keep their old bounds.
    if (mode.mainView() == MainView::Reference)
    {
        referenceView.setBounds (0, 0, cw, ch);
        referenceView.setVisible (true);
        separatorLayer.setVisible (false);
        expandedView.setVisible (false);
        sendRenderScene ({});
        return;
    }

    if (mode.isExpanded())
    {
        separatorLayer.setVisible (false);
        graphTile.setVisible (mode.expandedModule() == ModuleId::Graph);
        expandedView.setBounds (0, 0, cw, ch);
        expandedView.toFront (false);
        sendRenderScene ({});
        return;
    }

    expandedView.setBounds ({});
    separatorLayer.setVisible (true);
    // The steps go in this order: the separators read the tile bounds that layoutGrid has just
    // set, and the hover look reads the new placements.
    layoutGrid (gridBounds);
    updateGridSeparators();
    separatorLayer.toFront (false);
    applyBubbleVisualState();
    sendRenderScene ({});
    repaint();
}

void ModuleRack::layoutGrid (juce::Rectangle<int> area)
{
    // An empty area keeps the placements from the last layout.
    if (area.isEmpty())
        return;

    std::vector<std::uint8_t> modules;

    for (auto id : activeGridModulesInOrder())
        modules.push_back ((std::uint8_t) id);

    const auto layout = RackLayoutSolver::layoutGrid (modules, area.getWidth(), area.getHeight());
    applyPlacementsToTiles (area, layout.placements, layout.columns);
}

void ModuleRack::applyPlacementsToTiles (juce::Rectangle<int> area, const std::vector<TilePlacement>& p, int columns)
{
    // Clamped to at least one column even when the solver returns none.
    gridColumns = std::max (1, columns);
    gridRows = RackLayoutSolver::rowsOf (p);
    // These placements serve the drag, the hover look and the cells that endTileInteraction
    // stores.
    placements = p;

    for (const auto& placement : placements)
    {
        auto& tile = tileFor ((ModuleId) placement.module);
        tile.setBounds (RackLayoutSolver::placementToBounds (area, gridColumns, gridRows, placement));
    }
}

void ModuleRack::updateGridSeparators()
{
    std::vector<juce::Rectangle<int>> rects;

    for (auto id : ModuleRegistry::gridModules)
    {
        auto& tile = tileFor (id);

        // Only tiles still children of centrePanel count; the expanded tile lives in the expanded
        // view.
        if (tile.isVisible() && tile.getParentComponent() == &centrePanel)
            rects.push_back (tile.getBounds() - separatorLayer.getPosition());
    }

    separatorLayer.setLines (RackLayoutSolver::separatorLines (rects));
}

} // namespace orvale
