/*
 * Exercises the module rack's layout and interaction through its public state and real pointer and
 * key events. Areas covered are kept mask bits, automatic and user expansion, the graph footer,
 * grid gaps, when the right dock shows, and splitter clicks versus drags. Tile drag and drop with
 * its ghost and drop target is tested too, along with Escape order, the status and targets preview
 * text, top bar tabs and the render host. Racks come from the Rack helper with a size and a mask
 * built by maskOf. MouseDriver sends press, drag, release and double-click events to components.
 * Most checks compare tile bounds in rack coordinates.
 */
#include "rack/ModuleRack.h"
#include "support/MouseEvents.h"
#include "support/Screenshots.h"
#include "support/ViewHarness.h"

#include <gtest/gtest.h>

#include <array>
#include <map>

using orvale::ModuleRack;
using Id = orvale::ModuleRack::ModuleId;
using vantor::test::MouseDriver;

namespace
{
// Sets one bit per id at the id's enum value, so ids 0 and 2 give 0x05.
std::uint8_t maskOf (std::initializer_list<Id> ids)
{
    std::uint8_t m = 0;

    for (auto id : ids)
        m = (std::uint8_t) (m | (1u << (unsigned) id));

    return m;
}

struct Rack
{
    ModuleRack rack;
    explicit Rack (std::uint8_t mask, int w = 1250, int h = 760)
    {
        rack.setSize (w, h);
        rack.setEnabledMask (mask, false);
    }
};
} // namespace

TEST (ModuleRack, MaskKeepsOnlyTheStoredBits)
{
    Rack r (0xFF);
    // 0xFF keeps only 0x5F; meters reads inactive while spectrograph, within the kept bits, reads
    // active.
    EXPECT_EQ (r.rack.getEnabledMask(), 0x5F);
    EXPECT_FALSE (r.rack.isModuleActive (Id::Meters));
    EXPECT_TRUE (r.rack.isModuleActive (Id::Spectrograph));
}

TEST (ModuleRack, OneGridModuleExpandsByItselfAndASecondReturnsToTheGrid)
{
    Rack r (maskOf ({ Id::Waveform }));
    // With a single grid module the rack expands it by itself, marked Automatic, and the expanded
    // view hosts that module's own tile.
    EXPECT_TRUE (r.rack.isExpanded());
    EXPECT_EQ (r.rack.getExpandedModule(), Id::Waveform);
    EXPECT_EQ (r.rack.getExpandedOrigin(), ModuleRack::ExpandedOrigin::Automatic);
    EXPECT_EQ (r.rack.getExpandedView().getTitle(), "WAVEFORM");
    EXPECT_EQ (r.rack.getExpandedView().getContent(), &r.rack.tileFor (Id::Waveform));

    // A second grid module ends the automatic expansion, and both get grid placements.
    r.rack.handleToggle (Id::Spectrum, true);
    EXPECT_FALSE (r.rack.isExpanded());
    EXPECT_EQ (r.rack.getPlacements().size(), 2u);

    // The spectrograph and the meters never expand.
    EXPECT_FALSE (r.rack.enterExpandedMode (Id::Spectrograph, ModuleRack::ExpandedOrigin::User));
    EXPECT_FALSE (r.rack.enterExpandedMode (Id::Meters, ModuleRack::ExpandedOrigin::User));

    // Clearing the bit of the expanded module leaves expansion.
    ASSERT_TRUE (r.rack.enterExpandedMode (Id::Spectrum, ModuleRack::ExpandedOrigin::User));
    // Removing the user-expanded spectrum leaves waveform as the only grid module, so it is
    // expanded again automatically.
    r.rack.handleToggle (Id::Spectrum, false);
    EXPECT_EQ (r.rack.getExpandedModule(), Id::Waveform);
    EXPECT_EQ (r.rack.getExpandedOrigin(), ModuleRack::ExpandedOrigin::Automatic);
}

TEST (ModuleRack, GraphIsAFooterThatExpandsByItsButtonAndHeader)
{
    // With stereo, spectrum and graph, the graph spans the centre panel's width at its bottom
    // while the grid holds the other two.
    Rack r (maskOf ({ Id::Stereo, Id::Spectrum, Id::Graph }));
    EXPECT_TRUE (r.rack.shouldRenderGraphAsFooter());

    const auto graph = r.rack.getTileBoundsInRack (Id::Graph);
    const auto centre = r.rack.getCentrePanel().getBounds();
    EXPECT_EQ (graph.getWidth(), centre.getWidth());
    EXPECT_EQ (graph.getBottom(), centre.getBottom());
    EXPECT_EQ (r.rack.getPlacements().size(), 2u); // the grid holds the other two

    // The footer's expand button, shown on hover, as a click delivers it.
    auto& tile = r.rack.tileFor (Id::Graph);
    // Entering at (40, 6), near the tile's top, is what shows the hover-only expand button.
    MouseDriver (tile).enter (tile, { 40.0f, 6.0f });
    auto& expand = tile.getExpandButton();
    ASSERT_TRUE (expand.isVisible());
    MouseDriver (expand).press (expand, { 4.0f, 4.0f });
    MouseDriver (expand).release (expand, { 4.0f, 4.0f }, false);
    ASSERT_TRUE (r.rack.isExpanded());
    EXPECT_EQ (r.rack.getExpandedModule(), Id::Graph);
    EXPECT_TRUE (r.rack.getGraphView().isExpanded());

    // Escape returns it to the footer where it was.
    EXPECT_TRUE (r.rack.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (r.rack.isExpanded());
    EXPECT_EQ (r.rack.getTileBoundsInRack (Id::Graph), graph);

    // A double-click on its header expands it; one on the plot does not.
    MouseDriver headerMouse (tile);
    // The same header point used for hovering; a double-click there expands, while one on the plot
    // centre leaves the rack unexpanded.
    headerMouse.doubleClick (tile, { 40.0f, 6.0f });
    EXPECT_TRUE (r.rack.isExpanded());
    r.rack.exitExpandedMode();
    auto& view = r.rack.getGraphView();
    MouseDriver (tile).doubleClick (view, view.getPlotArea().getCentre());
    EXPECT_FALSE (r.rack.isExpanded());
}

TEST (ModuleRack, GridArrangementsAndGaps)
{
    Rack two (maskOf ({ Id::Stereo, Id::Spectrum }));
    const auto a = two.rack.getTileBoundsInRack (Id::Stereo), b = two.rack.getTileBoundsInRack (Id::Spectrum);
    EXPECT_EQ (a.getX(), b.getX());
    // Two modules stack in one column: same x, 12 px between them.
    EXPECT_EQ (b.getY() - a.getBottom(), 12);

    Rack four (maskOf ({ Id::Stereo, Id::Oscilloscope, Id::Spectrum, Id::Waveform }));
    EXPECT_EQ (four.rack.getGridColumns(), 2);
    EXPECT_EQ (four.rack.getGridRows(), 2);
    const auto s = four.rack.getTileBoundsInRack (Id::Stereo), o = four.rack.getTileBoundsInRack (Id::Oscilloscope);
    const auto sp = four.rack.getTileBoundsInRack (Id::Spectrum);
    // In the 2 by 2 grid each gap, across and down, is 12 px.
    EXPECT_EQ (o.getX() - s.getRight(), 12);
    EXPECT_EQ (sp.getY() - s.getBottom(), 12);
    // Down the middle of each gap, one line per pair of neighbours.
    EXPECT_EQ (four.rack.getSeparatorLayer().getLines().size(), 4u);
}

TEST (ModuleRack, NarrowContentShowsNoRightDock)
{
    // Beside the meters alone the dock needs only its own room; beside grid
    // modules it gives way where it would leave them under 200 px.
    const auto spectrographOnly = maskOf ({ Id::Spectrograph });

    struct Case { std::uint8_t mask; int width; bool shown; };

    // Spectrograph alone needs 293 px to show the dock and hides it at 292; the full mask hides it
    // at 420 and shows it at 700 and 1250.
    for (const auto c : { Case { spectrographOnly, 292, false }, Case { spectrographOnly, 293, true }, Case { 0x5F, 420, false },
                          Case { 0x5F, 700, true }, Case { 0x5F, 1250, true } })
    {
        Rack r (c.mask, c.width, 760);
        EXPECT_EQ (r.rack.getRightDock().isVisible(), c.shown) << (int) c.mask << " at " << c.width;

        // With the full mask the graph footer keeps at least 190 px at every width tried.
        if (c.mask == 0x5F)
            EXPECT_GE (r.rack.getTileBoundsInRack (Id::Graph).getWidth(), 190) << c.width;
    }
}

TEST (ModuleRack, ComputedDockWidthsAreNeverStored)
{
    Rack r (0x5F);
    int changes = 0;
    r.rack.getSidePanel().onStateChanged = [&] (const orvale::MetersSidePanel::State&) { ++changes; };

    // Growing and shrinking the window recomputes the dock widths each time.
    for (auto [w, h] : { std::pair { 900, 600 }, std::pair { 1920, 1080 }, std::pair { 640, 500 }, std::pair { 1250, 760 } })
        r.rack.setSize (w, h);

    // No resize counts as a state change: at 1250 by 760 the panel ends at 170 px and the dock at
    // 360, neither customised, nothing pending to save.
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (r.rack.getSidePanel().getState().widthPx, 170);
    EXPECT_EQ (r.rack.getRightDockWidthPx(), 360);
    EXPECT_FALSE (r.rack.isMetersWidthCustomised());
    EXPECT_FALSE (r.rack.isRightDockWidthCustomised());
    EXPECT_FALSE (r.rack.isSessionPersistPending());

    // A splitter drag is the user's: then the width is stored.
    MouseDriver mouse (r.rack.getRightSplitter());
    auto& splitter = r.rack.getRightSplitter();
    // Pressing at x 3 and dragging to x -37 moves the splitter 40 px left, widening the right
    // dock; the stored width then equals the laid-out one.
    mouse.press (splitter, { 3.0f, 100.0f });
    mouse.drag (splitter, { -37.0f, 100.0f });
    mouse.release (splitter, { -37.0f, 100.0f });
    EXPECT_TRUE (r.rack.isRightDockWidthCustomised());
    EXPECT_EQ (r.rack.getRightDockWidthPx(), r.rack.getLaidOutRightDockWidth());
    EXPECT_TRUE (r.rack.isSessionPersistPending());
}

namespace
{
/** The widths the two docks show, as the user sees them. */
std::pair<int, int> shownDockWidths (ModuleRack& rack)
{
    // First is the meters side panel on the left, second the right dock.
    return { rack.getSidePanel().getWidth(), rack.getRightDock().getWidth() };
}
} // namespace

TEST (ModuleRack, AClickOnASplitterChangesNoWidthNowOrAtTheNextResize)
{
    for (auto [w, h] : { std::pair { 1250, 760 }, std::pair { 1680, 1080 } })
        for (bool left : { true, false })
        {
            Rack r (0x5F, w, h);
            // A rack built straight at the wider size shows how the docks look when nobody touched
            // them.
            Rack untouched (0x5F, w + 48, h);
            auto& splitter = left ? r.rack.getLeftSplitter() : r.rack.getRightSplitter();
            const auto before = shownDockWidths (r.rack);
            MouseDriver mouse (splitter);

            // A press, a tremor smaller than a drag, a release.
            mouse.press (splitter, { 3.0f, 100.0f });
            // A 2 px move, under the drag threshold, so press and release count only as a click.
            mouse.drag (splitter, { 5.0f, 101.0f });
            mouse.release (splitter, { 5.0f, 101.0f });

            const auto label = juce::String (w) + (left ? " left" : " right");
            EXPECT_EQ (shownDockWidths (r.rack), before) << label;
            EXPECT_FALSE (r.rack.isMetersWidthCustomised()) << label;
            EXPECT_FALSE (r.rack.isRightDockWidthCustomised()) << label;
            EXPECT_FALSE (r.rack.isSessionPersistPending()) << label;

            // The docks follow the window as if nobody had touched them.
            r.rack.setSize (w + 48, h);
            EXPECT_EQ (shownDockWidths (r.rack), shownDockWidths (untouched.rack)) << label;
        }
}

TEST (ModuleRack, ASplitterDragStartsFromTheWidthShownAndIsKeptThroughResizes)
{
    for (auto [w, h] : { std::pair { 1250, 760 }, std::pair { 1680, 1080 } })
        for (bool left : { true, false })
        {
            Rack r (0x5F, w, h);
            auto& splitter = left ? r.rack.getLeftSplitter() : r.rack.getRightSplitter();
            const auto [leftBefore, rightBefore] = shownDockWidths (r.rack);
            MouseDriver mouse (splitter);
            const auto label = juce::String (w) + (left ? " left" : " right");

            // Dragging the left splitter right widens the meters; the right
            // splitter left widens the spectrograph.
            const float sign = left ? 1.0f : -1.0f;
            mouse.press (splitter, { 3.0f, 100.0f });
            // 6 px passes the drag threshold; the dock must grow by exactly 6 from its shown
            // width, not jump to a stored value.
            mouse.drag (splitter, { 3.0f + sign * 6.0f, 100.0f });

            // The first step past the threshold moves the panel by that
            // step, not to a stored width.
            const auto [leftFirst, rightFirst] = shownDockWidths (r.rack);
            EXPECT_EQ (left ? leftFirst - leftBefore : rightFirst - rightBefore, 6) << label;

            // 26 px in total from the press, so the dock ends 26 px wider than before.
            mouse.drag (splitter, { 3.0f + sign * 26.0f, 100.0f });
            mouse.release (splitter, { 3.0f + sign * 26.0f, 100.0f });
            const auto dragged = shownDockWidths (r.rack);
            EXPECT_EQ (left ? dragged.first - leftBefore : dragged.second - rightBefore, 26) << label;
            EXPECT_TRUE (left ? r.rack.isMetersWidthCustomised() : r.rack.isRightDockWidthCustomised()) << label;
            EXPECT_TRUE (r.rack.isSessionPersistPending()) << label;

            // A customised width is kept through the resize, unlike the computed ones.
            r.rack.setSize (w + 48, h);
            const auto resized = shownDockWidths (r.rack);
            EXPECT_EQ (left ? resized.first : resized.second, left ? dragged.first : dragged.second) << label;

            // A double-click gives the width back to the window.
            mouse.doubleClick (splitter, { 3.0f, 100.0f });
            EXPECT_FALSE (left ? r.rack.isMetersWidthCustomised() : r.rack.isRightDockWidthCustomised()) << label;
        }
}

TEST (ModuleRack, DroppedTileStaysWhereItWasDropped)
{
    const auto mask = maskOf ({ Id::Stereo, Id::Oscilloscope, Id::Spectrum, Id::Waveform });
    Rack r (mask);
    auto& tile = r.rack.tileFor (Id::Stereo);
    const auto oscCell = r.rack.getTileBoundsInRack (Id::Oscilloscope);
    // Horizontal distance from stereo to oscilloscope, which sit side by side in the first row.
    const int dx = oscCell.getX() - r.rack.getTileBoundsInRack (Id::Stereo).getX();

    MouseDriver mouse (tile);
    auto& view = r.rack.getStereoView();
    mouse.press (view, { 60.0f, 60.0f });
    // Half the distance starts the tile interaction; releasing at the full distance puts the
    // pointer over the oscilloscope cell.
    mouse.drag (view, { 60.0f + (float) dx / 2.0f, 62.0f });
    EXPECT_TRUE (r.rack.isTileInteractionRunning());
    mouse.release (view, { 60.0f + (float) dx, 62.0f });
    EXPECT_FALSE (r.rack.isTileInteractionRunning());

    // Stereo takes the oscilloscope's cell and keeps it through a resize and back.
    EXPECT_EQ (r.rack.getTileBoundsInRack (Id::Stereo), oscCell);
    r.rack.setSize (1251, 760);
    r.rack.setSize (1250, 760);
    EXPECT_EQ (r.rack.getTileBoundsInRack (Id::Stereo), oscCell);

    // Saved and restored in another rack.
    const auto text = r.rack.serialiseLayoutState();
    Rack other (mask);
    other.rack.restoreLayoutState (text);
    EXPECT_EQ (other.rack.getTileBoundsInRack (Id::Stereo), oscCell) << text;

    // Garbage leaves the default order.
    Rack fresh (mask);
    const auto before = fresh.rack.getTileBoundsInRack (Id::Stereo);
    // Short entries, an out-of-range number, a non-numeric entry and 200 repeats of one entry;
    // restore must ignore all of it and keep the default order.
    fresh.rack.restoreLayoutState ("0,1,0;0,0,99999999999;junk;" + juce::String::repeatedString ("1,1,1;", 200));
    EXPECT_EQ (fresh.rack.getTileBoundsInRack (Id::Stereo), before);
}

TEST (ModuleRack, ADraggedTileFollowsThePointerHighlightsOneCellAndLandsInIt)
{
    const std::array<Id, 4> ids { Id::Stereo, Id::Oscilloscope, Id::Spectrum, Id::Waveform };
    const auto mask = maskOf ({ Id::Stereo, Id::Oscilloscope, Id::Spectrum, Id::Waveform });

    // Each of the 12 ordered pairs of the four grid modules is dragged on a fresh rack.
    for (auto from : ids)
        for (auto to : ids)
        {
            if (from == to)
                continue;

            Rack r (mask);
            std::map<Id, juce::Rectangle<int>> cells;

            for (auto id : ids)
                cells[id] = r.rack.getTileBoundsInRack (id);

            auto& tile = r.rack.tileFor (from);
            auto& view = tile.getContent();
            // Offset of the content view in the rack, used to turn view-local pointer points into
            // rack coordinates.
            const auto viewOrigin = r.rack.getLocalPoint (&view, juce::Point<int>());
            MouseDriver mouse (tile);
            const juce::Point<float> press (40.0f, 40.0f);
            const auto label = juce::String ((int) from) + " onto " + juce::String ((int) to);

            // Along a path to the other cell's centre, in steps.
            const auto goal = (cells[to].getCentre() - viewOrigin).toFloat();
            mouse.press (view, press);

            for (int step = 1; step <= 4; ++step)
            {
                // Four equal steps from the press point, each rounded to whole pixels so ghost
                // positions compare exactly.
                const auto p = (press + (goal - press) * ((float) step / 4.0f)).roundToInt().toFloat();
                mouse.drag (view, p);
                ASSERT_TRUE (r.rack.isTileInteractionRunning()) << label;

                // The ghost keeps the press point under the pointer.
                const auto pointerInRack = viewOrigin + p.roundToInt();
                // The ghost moves by the pointer's displacement from the press: a pointer 30 px
                // right of the press puts the ghost 30 px right of the source cell.
                EXPECT_EQ (r.rack.getDragGhostBounds().getTopLeft(), cells[from].getTopLeft() + (pointerInRack - (viewOrigin + press.roundToInt()))) << label;

                // Exactly one cell, and it is the one under the pointer.
                const auto target = r.rack.getDropTargetBounds();
                // Counts the cells equal to the highlighted bounds; exactly one must match at
                // every step.
                int matching = 0;

                for (auto id : ids)
                    matching += (target == cells[id]) ? 1 : 0;

                EXPECT_EQ (matching, 1) << label << " step " << step;
                // Only at the last step, on the goal centre, must the highlighted cell contain the
                // pointer.
                EXPECT_TRUE (target.contains (pointerInRack) || step < 4) << label;
            }

            EXPECT_EQ (r.rack.getDropTargetBounds(), cells[to]) << label;
            mouse.release (view, goal);
            EXPECT_FALSE (r.rack.isTileInteractionRunning()) << label;

            // The two swap; the others keep their cells.
            EXPECT_EQ (r.rack.getTileBoundsInRack (from), cells[to]) << label;
            EXPECT_EQ (r.rack.getTileBoundsInRack (to), cells[from]) << label;

            for (auto id : ids)
                if (id != from && id != to)
                    EXPECT_EQ (r.rack.getTileBoundsInRack (id), cells[id]) << label;
        }
}

TEST (ModuleRack, EscapeCancelsATileDragAndTheReleaseThenMovesNothing)
{
    Rack r (maskOf ({ Id::Stereo, Id::Oscilloscope, Id::Spectrum, Id::Waveform }));
    const auto stereo = r.rack.getTileBoundsInRack (Id::Stereo);
    const auto osc = r.rack.getTileBoundsInRack (Id::Oscilloscope);
    auto& tile = r.rack.tileFor (Id::Stereo);
    auto& view = tile.getContent();
    MouseDriver mouse (tile);
    // From stereo's left edge to oscilloscope's centre, so dragging to this x puts the pointer
    // inside the oscilloscope cell.
    const float dx = (float) (osc.getCentreX() - stereo.getX());

    mouse.press (view, { 40.0f, 40.0f });
    mouse.drag (view, { dx, 40.0f });
    ASSERT_EQ (r.rack.getDropTargetBounds(), osc);
    // Escape cancels the drag and clears the ghost.
    EXPECT_TRUE (r.rack.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (r.rack.isTileInteractionRunning());
    EXPECT_TRUE (r.rack.getDragGhostBounds().isEmpty());

    // The rest of the gesture after the cancel must swap nothing and queue nothing to save.
    mouse.drag (view, { dx + 10.0f, 40.0f });
    mouse.release (view, { dx + 10.0f, 40.0f });
    EXPECT_EQ (r.rack.getTileBoundsInRack (Id::Stereo), stereo);
    EXPECT_EQ (r.rack.getTileBoundsInRack (Id::Oscilloscope), osc);
    EXPECT_FALSE (r.rack.isSessionPersistPending());
}

// Escape closes one thing per press: reference view, then expansion, then a tile interaction; with
// nothing open it returns false.
TEST (ModuleRack, EscapeClosesReferenceViewThenDragThenExpandedView)
{
    Rack r (maskOf ({ Id::Stereo, Id::Oscilloscope, Id::Spectrum }));
    const juce::KeyPress escape (juce::KeyPress::escapeKey);

    ASSERT_TRUE (r.rack.enterExpandedMode (Id::Spectrum, ModuleRack::ExpandedOrigin::User));
    // The reference view is shown over the expanded spectrum.
    r.rack.setMainView (ModuleRack::MainView::Reference, false);
    EXPECT_TRUE (r.rack.getReferenceView().isVisible());

    EXPECT_TRUE (r.rack.keyPressed (escape));
    EXPECT_EQ (r.rack.getMainView(), ModuleRack::MainView::Modules);
    EXPECT_TRUE (r.rack.isExpanded());

    EXPECT_TRUE (r.rack.keyPressed (escape));
    EXPECT_FALSE (r.rack.isExpanded());

    // beginTileInteraction starts an interaction without any mouse events.
    ASSERT_TRUE (r.rack.beginTileInteraction (Id::Stereo));
    EXPECT_TRUE (r.rack.keyPressed (escape));
    EXPECT_FALSE (r.rack.isTileInteractionRunning());

    EXPECT_FALSE (r.rack.keyPressed (escape));
    EXPECT_FALSE (r.rack.keyPressed (juce::KeyPress ('a')));
}

TEST (ModuleRack, StatusAndTargetsPreviewFollowTheSnapshots)
{
    Rack r (0x5F);
    orvale::UiSnapshot s;
    s.sampleRate = 48000.0;
    s.isPlaying = true;
    // Before any snapshot no integrated loudness is known, so the preview reports that it is
    // waiting.
    EXPECT_TRUE (r.rack.buildTargetsPreviewText().endsWith (juce::String::fromUTF8 (" \xe2\x80\xa2 waiting for integrated LUFS")));

    struct Case { float integrated; int preset; const char* text; };

    // Gain is target minus integrated: -14 - (-9.63) = -4.37, shown as -4.4 down; -0.04 reads as
    // no change; preset 1 gives +4.0 and preset 9 +11.0.
    for (const auto& c : { Case { -9.63f, 0, "Preview: Turn down -4.4 dB to hit Spotify (-14.0 LUFS)" },
                           Case { -13.96f, 0, "Preview: No gain change to hit Spotify (-14.0 LUFS)" },
                           Case { -20.0f, 1, "Preview: Turn up +4.0 dB to hit Apple Music (-16.0 LUFS)" },
                           Case { -20.0f, 9, "Preview: Turn up +11.0 dB to hit CD (-9.0 LUFS)" } })
    {
        s.metering.lufsIntegrated = c.integrated;
        r.rack.setTargetPresetIndex (c.preset);
        r.rack.handleSnapshot (s);
        EXPECT_EQ (r.rack.buildTargetsPreviewText(), c.text);
        EXPECT_EQ (r.rack.getTopBar().getTargetsButton().getTooltip(), c.text);
    }

    // isPlaying in the snapshot made the status LIVE with the rate in kHz; setHostPlaying false
    // turns it IDLE.
    EXPECT_EQ (r.rack.getTopBar().getStatusLabel().getText(), juce::String::fromUTF8 ("LIVE \xe2\x80\xa2 48.0 kHz"));
    r.rack.setHostPlaying (false);
    EXPECT_EQ (r.rack.getTopBar().getStatusLabel().getText(), juce::String::fromUTF8 ("IDLE \xe2\x80\xa2 48.0 kHz"));
}

TEST (ModuleRack, TopBarTabsDriveTheModules)
{
    Rack r (0x5F);
    auto* tab = r.rack.getTopBar().getTab ((int) Id::Oscilloscope);
    ASSERT_NE (tab, nullptr);
    MouseDriver mouse (*tab);
    mouse.press (*tab, { 5.0f, 5.0f });
    mouse.release (*tab, { 5.0f, 5.0f }, false);
    // The oscilloscope was on in 0x5F, so one click turns it off and hides its tile.
    EXPECT_FALSE (r.rack.isModuleActive (Id::Oscilloscope));
    EXPECT_FALSE (r.rack.tileFor (Id::Oscilloscope).isVisible());

    auto* meters = r.rack.getTopBar().getTab ((int) Id::Meters);
    MouseDriver metersMouse (*meters);
    metersMouse.press (*meters, { 5.0f, 5.0f });
    metersMouse.release (*meters, { 5.0f, 5.0f }, false);

    // The Meters tab folds the panel to its rail, which keeps the loudness
    // on screen: the tab reads as off, the rail shows, one click on it
    // brings the panel back and the tab on again.
    auto& panel = r.rack.getSidePanel();
    EXPECT_TRUE (panel.getState().isOpen);
    EXPECT_TRUE (panel.getState().isCollapsed);
    EXPECT_FALSE (r.rack.isMetersPanelShown());
    EXPECT_FALSE (r.rack.getTopBar().isModuleEnabled ((int) Id::Meters));
    EXPECT_TRUE (r.rack.getLeftDock().isVisible());
    auto& rail = panel.getRail();
    ASSERT_TRUE (rail.isVisible());
    // The folded panel takes its collapsed width, and the left dock stays visible to hold the
    // rail.
    EXPECT_EQ (panel.getWidth(), orvale::MetersSidePanel::collapsedWidth);

    orvale::UiSnapshot s;
    s.metering.lufsIntegrated = -14.2f;
    s.metering.lufsShortTerm = -13.0f;
    s.metering.lufsMomentary = -12.5f;
    s.metering.truePeakProgrammeDbtp = -0.8f;
    r.rack.handleSnapshot (s);
    // The rail shows values to one decimal, integrated first and true peak at index 3.
    EXPECT_EQ (rail.getShownText()[0], "-14.2");
    EXPECT_EQ (rail.getShownText()[3], "-0.8");

    MouseDriver railMouse (rail);
    railMouse.press (rail, { 20.0f, 40.0f });
    // One click on the rail opens the panel and turns the tab back on.
    railMouse.release (rail, { 20.0f, 40.0f }, false);
    EXPECT_TRUE (r.rack.isMetersPanelShown());
    EXPECT_TRUE (r.rack.getTopBar().isModuleEnabled ((int) Id::Meters));
    EXPECT_TRUE (panel.getDashboard().isVisible());
}

TEST (ModuleRack, TellsTheRenderHostWhatChanged)
{
    Rack r (0x5F);
    auto& host = r.rack.getRenderHost();
    // The render host covers the area below the top bar, inset 8 px on every side, so at 1250 wide
    // it is 1234 wide.
    EXPECT_EQ (host.getBounds(), juce::Rectangle<int> (8, 8 + r.rack.getTopBar().getHeight(), 1250 - 16, 760 - r.rack.getTopBar().getHeight() - 16));
    bool self = true, children = true;
    host.getInterceptsMouseClicks (self, children);
    // It takes no mouse clicks for itself or its children.
    EXPECT_FALSE (self || children);

    const auto before = r.rack.getSceneSequence();
    orvale::UiSnapshot s;
    r.rack.handleSnapshot (s);
    r.rack.setHostPlaying (true);
    // A snapshot and a play state change each advance the scene sequence by one.
    EXPECT_EQ (r.rack.getSceneSequence(), before + 2);

    // With a back end the host counts the layers the scenes invalidated.
    host.setRendererPreference (orvale::render::RendererPreference::Cpu, false, true);
    host.onFrameTick();
    EXPECT_EQ (host.getBackendLabel(), "CpuSkia");
    EXPECT_GT (host.getLatestStats().cacheMisses, 0u);

    r.rack.beginShutdown();
    // Shutdown releases the renderer.
    EXPECT_FALSE (host.hasRenderer());
}
