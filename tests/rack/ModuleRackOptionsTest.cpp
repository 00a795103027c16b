/*
 * Exercises the rack's option sheets and layout dialog inside a window-like parent. An options
 * call-out holds a ModuleOptionsSheet that borrows controls owned by rack.getOptions(). It
 * reparents them while open and gives them back when another sheet opens, when it closes or when
 * the rack shuts down. Each control drives its view, and changes made on a view show in its
 * control without calling back. The layout dialog sizes itself from the rack, syncs its boxes
 * silently when shown, and writes theme, renderer, HUD and transport choices through to the theme
 * manager, processor and stored preferences.
 */
#include "rack/LayoutDialog.h"
#include "rack/LayoutScrim.h"
#include "rack/ModuleOptionsSheet.h"
#include "rack/ModuleRack.h"
#include "support/MouseEvents.h"
#include "support/TestHost.h"
#include "ui/ThemeManager.h"

#include <gtest/gtest.h>

using orvale::ModuleRack;
using Id = orvale::ModuleRack::ModuleId;
using vantor::test::MouseDriver;

namespace
{
/** Presses and releases a button as the mouse does. */
void click (juce::Component& button)
{
    // Press then release at the centre, through one MouseDriver, so the button sees a whole click.
    MouseDriver mouse (button);
    const auto centre = button.getLocalBounds().getCentre().toFloat();
    mouse.press (button, centre);
    mouse.release (button, centre, false);
}

/** A rack inside a window-like parent (the call-out boxes open in the
    top-level component, as they do in the editor's window). */
struct Window
{
    juce::Component top;
    std::unique_ptr<ModuleRack> rack = std::make_unique<ModuleRack>();

    // With the default mask 0x5F, the tests choose their modules from the set it enables.
    explicit Window (int w = 1250, int h = 760, std::uint8_t mask = 0x5F)
    {
        top.setSize (w, h);
        top.addAndMakeVisible (*rack);
        rack->setBounds (top.getLocalBounds());
        rack->setEnabledMask (mask, false);
    }

    ~Window()
    {
        // A test may already have reset rack, hence the null check.
        if (rack != nullptr)
            rack->beginShutdown();

        rack.reset();
        vantor::test::runMessagesFor (30); // lets the modal manager delete a dismissed call-out
    }

    ModuleRack& r() { return *rack; }

    orvale::ModuleOptionsSheet* sheet()
    {
        // The sheet is the call-out's first child; the result is null when no call-out is open or
        // that child is not a sheet.
        if (auto* box = rack->getOptionsCallOut())
            return dynamic_cast<orvale::ModuleOptionsSheet*> (box->getChildComponent (0));

        return nullptr;
    }
};

/** Puts the theme and the stored preferences back the way other tests expect them. */
struct ThemeRestorer
{
    ~ThemeRestorer()
    {
        // Restores both the live theme and the stored preferences, since other tests read both.
        orvale::ThemeManager::instance().setTheme (orvale::Theme::ProDark, true);
        orvale::Preferences prefs;
        prefs.setUiTheme (orvale::Theme::ProDark, false);
        prefs.setRendererPreference (orvale::render::RendererPreference::Off, false);
        prefs.setRendererDiagnosticsHudEnabled (false, true);
    }
};
} // namespace

TEST (ModuleRackOptions, SpectrographSheetListsItsControlsAndResetReturnsTheSliders)
{
    Window w;
    auto& rack = w.r();
    // The header's buttons show while the pointer is over the tile.
    auto& tile = rack.tileFor (Id::Spectrograph);
    MouseDriver (tile).enter (tile, tile.getLocalBounds().getCentre().toFloat());
    click (tile.getOptionsButton());

    auto* sheet = w.sheet();
    ASSERT_NE (sheet, nullptr);
    // Six rows give 38 + 6 × 34 + 8 = 250 px of height, in a sheet 226 wide.
    EXPECT_EQ (sheet->getWidth(), 226);
    EXPECT_EQ (sheet->getHeight(), 250);
    EXPECT_EQ (sheet->getTitleLabel().getText(), "Spectrograph options");

    const std::vector<juce::Component*> expected { &rack.getOptions().spectrogramSchemeBox, &rack.getOptions().gammaSlider, &rack.getOptions().floorSlider,
                                                   &rack.getOptions().zoomSlider, &rack.getOptions().speedSlider, &rack.getOptions().spectrogramResetButton };

    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (expected[i]->getParentComponent(), sheet) << i;
        EXPECT_TRUE (expected[i]->isVisible()) << i;
        // Rows start at y 38 with a 34 px pitch, each 202 × 28 inside 12 px margins: 12 + 202 + 12
        // = 226.
        EXPECT_EQ (expected[i]->getBounds(), juce::Rectangle<int> (12, 38 + 34 * (int) i, 202, 28)) << i;
    }

    // Synchronous notification updates the view before the next line reads it.
    rack.getOptions().gammaSlider.setValue (2.4, juce::sendNotificationSync);
    rack.getOptions().floorSlider.setValue (-60.0, juce::sendNotificationSync);
    rack.getOptions().zoomSlider.setValue (4.0, juce::sendNotificationSync);
    rack.getOptions().speedSlider.setValue (0.5, juce::sendNotificationSync);
    auto& view = rack.getSpectrogramView();
    ASSERT_FLOAT_EQ (view.getGamma(), 2.4f);

    // Reset returns the sliders to gamma 1, floor -90 dB, zoom 1 and speed 1, and the view
    // follows.
    click (rack.getOptions().spectrogramResetButton);

    EXPECT_DOUBLE_EQ (rack.getOptions().gammaSlider.getValue(), 1.0);
    EXPECT_DOUBLE_EQ (rack.getOptions().floorSlider.getValue(), -90.0);
    EXPECT_DOUBLE_EQ (rack.getOptions().zoomSlider.getValue(), 1.0);
    EXPECT_DOUBLE_EQ (rack.getOptions().speedSlider.getValue(), 1.0);
    EXPECT_FLOAT_EQ (view.getGamma(), 1.0f);
    EXPECT_FLOAT_EQ (view.getFloorDb(), -90.0f);
    EXPECT_FLOAT_EQ (view.getTimeZoom(), 1.0f);
    EXPECT_FLOAT_EQ (view.getSpeedMul(), 1.0f);
}

TEST (ModuleRackOptions, EveryModuleHasItsSheet)
{
    struct Case
    {
        int id;
        const char* title;
        int controls, height;
    };

    // Height is 46 + 34 per control: 114 for two, 148 for three, 250 for six. A sheet with no
    // controls is 80 tall and shows its empty label; id 9 gets the generic title.
    const Case cases[] { { 0, "Stereo options", 2, 114 }, { 1, "Oscilloscope options", 2, 114 }, { 2, "Spectrum options", 3, 148 },
                         { 3, "Waveform options", 2, 114 }, { 4, "Spectrograph options", 6, 250 }, { 5, "Meters options", 3, 148 },
                         { 6, "Graph options", 2, 114 }, { 9, "Module options", 0, 80 } };
    Window w;

    for (const auto& c : cases)
    {
        // Each call anchors to the top bar and replaces the previous sheet in the same window.
        w.r().openOptionsSheet ((Id) c.id, w.r().getTopBar());
        auto* sheet = w.sheet();
        ASSERT_NE (sheet, nullptr) << c.id;
        EXPECT_EQ (sheet->getTitleLabel().getText(), c.title);
        EXPECT_EQ (sheet->getNumBorrowedControls(), c.controls) << c.id;
        EXPECT_EQ (sheet->getBounds().getWidth(), 226) << c.id;
        EXPECT_EQ (sheet->getHeight(), c.height) << c.id;
        EXPECT_EQ (sheet->getEmptyLabel().isVisible(), c.controls == 0) << c.id;

        if (c.controls == 0)
        {
            EXPECT_EQ (sheet->getEmptyLabel().getText(), "No options");
        }
    }
}

TEST (ModuleRackOptions, ASecondSheetClosesTheFirstAndSettingsSurviveReopening)
{
    Window w (1250, 760, 0x0F);
    auto& rack = w.r();
    rack.openOptionsSheet (Id::Stereo, rack.tileFor (Id::Stereo).getOptionsButton());
    auto* first = rack.getOptionsCallOut();
    ASSERT_NE (first, nullptr);
    // Id 2 on the smoothing box is the state that must survive reopening.
    rack.getOptions().stereoSmoothingBox.setSelectedId (2, juce::sendNotificationSync);

    rack.openOptionsSheet (Id::Spectrum, rack.tileFor (Id::Spectrum).getOptionsButton());
    EXPECT_NE (rack.getOptionsCallOut(), first);
    // The replaced call-out goes away on a later message, so messages run before the returned
    // controls are checked.
    vantor::test::runMessagesFor (30);
    EXPECT_EQ (rack.getOptions().stereoSmoothingBox.getParentComponent(), nullptr);
    EXPECT_EQ (rack.getOptions().spectrumChannelBox.getParentComponent(), w.sheet());

    rack.openOptionsSheet (Id::Stereo, rack.tileFor (Id::Stereo).getOptionsButton());
    EXPECT_EQ (rack.getOptions().stereoSmoothingBox.getParentComponent(), w.sheet());
    EXPECT_EQ (rack.getOptions().stereoSmoothingBox.getSelectedId(), 2);

    // The auto-gain box shows the view's state, whoever changed it.
    rack.getStereoView().setAutoGainEnabled (false);
    rack.openOptionsSheet (Id::Stereo, rack.tileFor (Id::Stereo).getOptionsButton());
    EXPECT_EQ (rack.getOptions().stereoAutoGainBox.getSelectedId(), 2);

    // Closing clears the call-out pointer at once.
    rack.closeOptionsSheet();
    EXPECT_EQ (rack.getOptionsCallOut(), nullptr);
}

TEST (ModuleRackOptions, ControlsReachTheirViews)
{
    Window w;
    auto& rack = w.r();

    struct Case
    {
        juce::ComboBox& box;
        int id;
        std::function<double()> read;
        double expected;
    };

    auto& spectrum = rack.getSpectrumView();
    auto& graph = rack.getGraphView();
    auto& scope = rack.getOscPanel().getScope();
    auto& wave = rack.getWaveformPanel();
    // A juce::ComboBox sends no change for an id that is already selected, so each case on a box
    // picks a different id from the one before it.
    const Case cases[] {
        { rack.getOptions().spectrumRangeBox, 2, [&] { return spectrum.getMinDb(); }, -60.0 },
        { rack.getOptions().spectrumRangeBox, 1, [&] { return spectrum.getMinDb(); }, -90.0 },
        { rack.getOptions().graphRangeBox, 1, [&] { return graph.getTimeRangeSeconds(); }, 30.0 },
        { rack.getOptions().graphRangeBox, 3, [&] { return graph.getTimeRangeSeconds(); }, 90.0 },
        { rack.getOptions().graphRangeBox, 2, [&] { return graph.getTimeRangeSeconds(); }, 45.0 },
        { rack.getOptions().waveformWindowBox, 4, [&] { return wave.getWindowSeconds(); }, 60.0 },
        { rack.getOptions().waveformWindowBox, 1, [&] { return wave.getWindowSeconds(); }, 5.0 },
        { rack.getOptions().oscTimebaseBox, 1, [&] { return scope.getTimebaseMs(); }, 0.5 },
        { rack.getOptions().oscTimebaseBox, 5, [&] { return scope.getTimebaseMs(); }, 10.0 },
        { rack.getOptions().oscTimebaseBox, 3, [&] { return scope.getTimebaseMs(); }, 2.0 },
        { rack.getOptions().oscModeBox, 2, [&] { return scope.getDisplayMode(); }, 2.0 },
        { rack.getOptions().stereoAutoGainBox, 2, [&] { return rack.getStereoView().isAutoGainEnabled() ? 1.0 : 0.0; }, 0.0 },
    };

    for (const auto& c : cases)
    {
        c.box.setSelectedId (c.id, juce::sendNotificationSync);
        EXPECT_DOUBLE_EQ (c.read(), c.expected) << c.box.getText();
    }

    // Auto scroll is a toggle that freezes the waveform and resumes it.
    rack.openOptionsSheet (Id::Waveform, rack.tileFor (Id::Waveform).getOptionsButton());
    // The button flips its own state on each click, and each click reaches the waveform's auto
    // scroll.
    EXPECT_TRUE (rack.getOptions().autoScrollButton.getClickingTogglesState());
    click (rack.getOptions().autoScrollButton);
    EXPECT_FALSE (wave.isAutoScrolling());
    click (rack.getOptions().autoScrollButton);
    EXPECT_TRUE (wave.isAutoScrolling());
}

TEST (ModuleRackOptions, TheSpectrumsOwnChannelButtonsMoveTheBoxWithoutCallingBack)
{
    Window w;
    auto& rack = w.r();
    auto& spectrum = rack.getSpectrumView();
    int reported = 0;
    // The rack's own handler is kept and chained, so the wrapper only counts calls.
    const auto original = spectrum.onChannelModeChanged;
    spectrum.onChannelModeChanged = [&] (int mode)
    {
        ++reported;
        original (mode);
    };

    // With notification on, the view reports its mode through onChannelModeChanged, and that moves
    // the box.
    spectrum.setChannelViewModeFromId (1, true);
    EXPECT_EQ (rack.getOptions().spectrumChannelBox.getSelectedId(), 1);
    spectrum.setChannelViewModeFromId (2, true);
    EXPECT_EQ (rack.getOptions().spectrumChannelBox.getSelectedId(), 2);
    EXPECT_EQ (reported, 2);

    // Choosing in the box sets the view directly, so the count stays at 2.
    rack.getOptions().spectrumChannelBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (spectrum.getChannelViewMode(), orvale::SimpleSpectrumComponent::ChannelViewMode::Stereo);
    EXPECT_EQ (reported, 2); // the box does not bounce back through the view's callback
}

TEST (ModuleRackOptions, SliderTextReadsBackWhateverSurroundsTheNumber)
{
    Window w;
    auto& floor = w.r().getOptions().floorSlider;
    // The text is a label, the number and a unit; parsing pulls the number out of whatever
    // surrounds it and yields 0 when there are no digits.
    const auto shown = floor.getTextFromValue (-72.5);
    EXPECT_EQ (shown, "Floor -72.5 dB");
    EXPECT_DOUBLE_EQ (floor.getValueFromText (shown), -72.5);
    EXPECT_DOUBLE_EQ (floor.getValueFromText ("no digits"), 0.0);
    EXPECT_EQ (w.r().getOptions().gammaSlider.getTextFromValue (1.0), "Gamma 1.00");
    EXPECT_EQ (w.r().getOptions().zoomSlider.getTextFromValue (2.5), "Zoom 2.50x");

    // The longest of them fits its box in the box's own font.
    const juce::Label* box = nullptr;

    // The last Label child found is the slider's text box.
    for (auto* c : floor.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (c))
            box = label;

    ASSERT_NE (box, nullptr);
    const auto longest = floor.getTextFromValue (-120.0);
    // -120 gives the longest floor text, and it must fit with 4 px to spare.
    EXPECT_LE (box->getFont().getStringWidthFloat (longest) + 4.0f, (float) floor.getTextBoxWidth()) << longest;
    EXPECT_EQ (w.r().getOptions().speedSlider.getName(), "Speed");

    // A value parsed from the text reaches the spectrograph view.
    floor.setValue (floor.getValueFromText ("Floor -72.5 dB"), juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (w.r().getSpectrogramView().getFloorDb(), -72.5f);
}

TEST (ModuleRackOptions, TheMetersPanelMenuOpensTheMetersSheet)
{
    Window w;
    auto& panel = w.r().getSidePanel();
    const auto menu = panel.createViewMenu();
    bool found = false;

    // Item 3 must exist, carry the Options text and be enabled.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().itemID == 3)
            found = it.getItem().text == juce::String::fromUTF8 ("Options\xe2\x80\xa6") && it.getItem().isEnabled;

    EXPECT_TRUE (found);

    // Menu result 3 opens the meters sheet, which borrows the peak hold box, the stats reset
    // button and the view box.
    panel.handleViewMenuResult (3);
    auto* sheet = w.sheet();
    ASSERT_NE (sheet, nullptr);
    EXPECT_EQ (sheet->getTitleLabel().getText(), "Meters options");
    EXPECT_EQ (w.r().getOptions().peakHoldBox.getParentComponent(), sheet);
    EXPECT_EQ (w.r().getOptions().statsResetButton.getParentComponent(), sheet);

    // The sheet shows the panel's view and switches it.
    using View = orvale::MetersSidePanel::SidePanelMetersView;
    auto& viewBox = w.r().getOptions().metersViewBox;
    ASSERT_EQ (viewBox.getParentComponent(), sheet);
    EXPECT_EQ (viewBox.getText(), "View: Dashboard");
    // Ids 2 and 1 switch the panel between Detailed and Dashboard.
    viewBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (panel.getState().mode, View::Detailed);
    viewBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (panel.getState().mode, View::Dashboard);

    // Switched from the menu, the sheet opened again shows it.
    panel.handleViewMenuResult (2);
    // The box is synced from the panel each time the sheet opens.
    panel.handleViewMenuResult (3);
    EXPECT_EQ (w.r().getOptions().metersViewBox.getText(), "View: Detailed");
}

TEST (ModuleRackOptions, ShutdownTakesTheControlsBackBeforeTheSheetIsDeleted)
{
    // The call-out box deletes its sheet on a later message; the rack (and
    // the controls it owns) may be gone by then.
    Window w;
    auto& rack = w.r();
    rack.openOptionsSheet (Id::Spectrograph, rack.tileFor (Id::Spectrograph).getOptionsButton());
    juce::Component::SafePointer<juce::CallOutBox> box (rack.getOptionsCallOut());
    ASSERT_NE (box, nullptr);

    // Shutdown takes every borrowed control back and forgets the call-out before the rack goes.
    rack.beginShutdown();

    for (juce::Component* c : { (juce::Component*) &rack.getOptions().gammaSlider, (juce::Component*) &rack.getOptions().spectrogramSchemeBox,
                                (juce::Component*) &rack.getOptions().spectrogramResetButton })
        EXPECT_EQ (c->getParentComponent(), nullptr);

    EXPECT_EQ (rack.getOptionsCallOut(), nullptr);
    // The rack is destroyed before any messages run; the SafePointer turns null once the call-out
    // is deleted.
    w.rack.reset();
    vantor::test::runMessagesFor (100);
    EXPECT_EQ (box, nullptr);
}

TEST (ModuleRackOptions, EscapeClosesTheDialogThenTheSheetThenTheExpandedView)
{
    Window w (1250, 760, 0x0F);
    auto& rack = w.r();
    ASSERT_TRUE (rack.enterExpandedMode (Id::Spectrum, ModuleRack::ExpandedOrigin::User));
    rack.showLayoutDialog();
    ASSERT_TRUE (rack.isLayoutDialogVisible());
    EXPECT_TRUE (rack.getLayoutScrim()->isVisible());

    // keyPressed returns true while Escape has something to close; here only the dialog closes and
    // the expanded view stays.
    EXPECT_TRUE (rack.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (rack.isLayoutDialogVisible());
    EXPECT_FALSE (rack.getLayoutScrim()->isVisible());
    EXPECT_TRUE (rack.isExpanded());

    // The expanded view's own options button opens the sheet of the expanded module.
    click (rack.getExpandedView().getOptionsButton());
    ASSERT_NE (w.sheet(), nullptr);
    EXPECT_EQ (w.sheet()->getTitleLabel().getText(), "Spectrum options");
    EXPECT_TRUE (rack.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (rack.getOptionsCallOut(), nullptr);
    EXPECT_TRUE (rack.isExpanded());

    EXPECT_TRUE (rack.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (rack.isExpanded());
    // With nothing left to close, Escape is not consumed.
    EXPECT_FALSE (rack.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
}

//==============================================================================
TEST (ModuleRackLayoutDialog, SizeAndPlaceFollowTheRack)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> expected;
    };

    // 0.34 of the width within 320 ... 540; 348 tall unless the rack is
    // shorter; centred, never above the top.
    const Case cases[] { { 800, 800, { 240, 226, 320, 348 } }, { 2000, 1000, { 730, 326, 540, 348 } },
                         { 1250, 761, { 413, 206, 425, 348 } }, { 1250, 250, { 413, 0, 425, 250 } } };

    // At 800 × 800, 0.34 × 800 = 272 rises to 320, placed at x (800 - 320) / 2 = 240 and y (800 -
    // 348) / 2 = 226. At 2000 wide, 680 falls to 540 at x 730. A rack only 250 px tall gets a 250
    // px dialog at y 0.
    for (const auto& c : cases)
    {
        Window w (c.w, c.h);
        w.r().showLayoutDialog();
        auto* dialog = w.r().getLayoutDialog();
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->getBounds(), c.expected) << c.w << " x " << c.h;
        // The scrim covers the whole rack behind the dialog.
        EXPECT_EQ (w.r().getLayoutScrim()->getBounds(), w.r().getLocalBounds());
    }
}

TEST (ModuleRackLayoutDialog, ResetWindowSizeCanBePressedOnAnEightHundredPixelRack)
{
    Window w (800, 800);
    int resets = 0;
    w.r().onResetWindowSizeRequested = [&] { ++resets; };
    w.r().showLayoutDialog();
    auto& dialog = *w.r().getLayoutDialog();

    // Every row gets its full height: the last one ends at the lower inset.
    EXPECT_EQ (dialog.resetSizeButton.getBounds(), juce::Rectangle<int> (14, 306, 292, 28));
    EXPECT_EQ (dialog.hudToggle.getHeight(), 28);
    // The close button sits at the top right: 320 - 14 - 74 = 232.
    EXPECT_EQ (dialog.closeButton.getBounds(), juce::Rectangle<int> (232, 14, 74, 28));

    // The reset row ends at 306 + 28 = 334, the 348 px dialog less its 14 px inset, so the whole
    // button is on the dialog.
    click (dialog.resetSizeButton);
    EXPECT_EQ (resets, 1);
}

TEST (ModuleRackLayoutDialog, ShowingSyncsTheBoxesWithoutCallingBack)
{
    // Scale percentages snap to the nearest 5 within 50 to 200: 52 goes to 50, 53 to 55, 49 to 50
    // and 230 to 200. An unknown renderer value maps to item 1.
    EXPECT_EQ (ModuleRack::LayoutDialog::uiScaleItemFor (52), 50);
    EXPECT_EQ (ModuleRack::LayoutDialog::uiScaleItemFor (53), 55);
    EXPECT_EQ (ModuleRack::LayoutDialog::uiScaleItemFor (49), 50);
    EXPECT_EQ (ModuleRack::LayoutDialog::uiScaleItemFor (230), 200);
    EXPECT_EQ (ModuleRack::LayoutDialog::rendererItemFor ((orvale::render::RendererPreference) 9), 1);

    Window w;
    int chosen = 0;
    w.r().onUiScaleChosen = [&] (int) { ++chosen; };
    // 118 shows as 120 when the dialog opens, without firing onUiScaleChosen.
    w.r().setUiScalePercent (118);
    w.r().showLayoutDialog();
    auto& dialog = *w.r().getLayoutDialog();
    EXPECT_EQ (dialog.uiScaleBox.getSelectedId(), 120);
    EXPECT_EQ (dialog.uiScaleBox.getText(), "120%");
    EXPECT_EQ (dialog.themeBox.getText(), "Pro Dark");
    EXPECT_EQ (dialog.rendererBox.getText(), "OFF");
    EXPECT_FALSE (dialog.hudToggle.getToggleState());
    EXPECT_EQ (chosen, 0);

    // The editor changing the scale (a resize) moves the box along.
    w.r().setUiScalePercent (87);
    // 87 snaps to 85 while the dialog is open, again without a callback.
    EXPECT_EQ (dialog.uiScaleBox.getSelectedId(), 85);

    // A choice made in the box fires the callback once and sets the rack's scale.
    dialog.uiScaleBox.setSelectedId (150, juce::sendNotificationSync);
    EXPECT_EQ (chosen, 1);
    EXPECT_EQ (w.r().getUiScalePercent(), 150);
}

TEST (ModuleRackLayoutDialog, ScrimAndCloseHideTheDialog)
{
    Window w;
    auto& rack = w.r();
    rack.showLayoutDialog();
    auto* scrim = rack.getLayoutScrim();
    // A press on the scrim, outside the dialog, dismisses both the scrim and the dialog.
    MouseDriver (*scrim).press (*scrim, { 20.0f, 20.0f });
    EXPECT_FALSE (rack.isLayoutDialogVisible());
    EXPECT_FALSE (scrim->isVisible());

    rack.showLayoutDialog();
    ASSERT_TRUE (rack.isLayoutDialogVisible());
    click (rack.getLayoutDialog()->closeButton);
    EXPECT_FALSE (rack.isLayoutDialogVisible());

    // The top bar's Layout button opens it.
    click (rack.getTopBar().getLayoutButton());
    EXPECT_TRUE (rack.isLayoutDialogVisible());
}

TEST (ModuleRackLayoutDialog, ChoicesTakeEffectAndAreStored)
{
    // Declared first, so its destructor runs last, after the window, engine, preferences and
    // processor are gone.
    const ThemeRestorer restore;
    OrvaleAudioProcessor processor;
    orvale::Preferences preferences;
    orvale::VisualizerEngine engine;
    Window w;
    w.r().configure (processor, preferences, engine);
    w.r().setEnabledMask (0x5F, false);
    w.r().showLayoutDialog();
    auto& dialog = *w.r().getLayoutDialog();

    // Every module is drawn again in the new theme.
    std::vector<juce::Image> before;
    const Id modules[] { Id::Stereo, Id::Oscilloscope, Id::Spectrum, Id::Waveform, Id::Spectrograph, Id::Graph };

    for (auto id : modules)
        before.push_back (w.r().tileFor (id).createComponentSnapshot (w.r().tileFor (id).getLocalBounds()));

    // Theme item 2 is LiquidGlass, and it reaches both the theme manager and the stored
    // preferences.
    dialog.themeBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (orvale::ThemeManager::instance().getTheme(), orvale::Theme::LiquidGlass);
    EXPECT_EQ (orvale::Preferences().getUiTheme(), orvale::Theme::LiquidGlass); // on disk, read afresh

    for (size_t i = 0; i < std::size (modules); ++i)
    {
        auto& tile = w.r().tileFor (modules[i]);
        ASSERT_GT (tile.getWidth(), 0) << i;
        const auto after = tile.createComponentSnapshot (tile.getLocalBounds());
        const juce::Image::BitmapData a (before[i], juce::Image::BitmapData::readOnly), b (after, juce::Image::BitmapData::readOnly);
        int changed = 0;

        // Every fourth pixel in each direction is compared, and more than one in twenty must
        // change for each module.
        for (int y = 0; y < a.height; y += 4)
            for (int x = 0; x < a.width; x += 4)
                changed += a.getPixelColour (x, y) != b.getPixelColour (x, y) ? 1 : 0;

        EXPECT_GT (changed, (a.width / 4) * (a.height / 4) / 20) << "module " << (int) modules[i];
    }

    // Item 2 picks the CPU renderer and creates one; item 1, at the end, removes it.
    dialog.rendererBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (w.r().getRendererPreference(), orvale::render::RendererPreference::Cpu);
    EXPECT_TRUE (w.r().getRenderHost().hasRenderer());
    EXPECT_EQ (orvale::Preferences().getRendererPreference(), orvale::render::RendererPreference::Cpu);

    click (dialog.hudToggle);
    EXPECT_TRUE (w.r().isDiagnosticsHudEnabled());
    EXPECT_TRUE (orvale::Preferences().isRendererDiagnosticsHudEnabled());
    click (dialog.hudToggle);
    EXPECT_FALSE (orvale::Preferences().isRendererDiagnosticsHudEnabled());

    // The transport rule reaches the processor and the preferences, and a
    // processor made later (another instance) starts with it.
    ASSERT_EQ (dialog.transportResetToggle.getToggleState(), processor.isResetOnTransport());
    // The toggle flips from whatever the current value is and then flips back, so the stored
    // preference ends where it began.
    const bool was = processor.isResetOnTransport();
    click (dialog.transportResetToggle);
    EXPECT_EQ (processor.isResetOnTransport(), ! was);
    EXPECT_EQ (orvale::Preferences().isLoudnessResetOnTransport(), ! was);
    // A processor built now reads the rule that was just stored.
    EXPECT_EQ (OrvaleAudioProcessor().isResetOnTransport(), ! was);
    click (dialog.transportResetToggle);
    EXPECT_EQ (orvale::Preferences().isLoudnessResetOnTransport(), was);

    dialog.rendererBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_FALSE (w.r().getRenderHost().hasRenderer());
}

TEST (ModuleRackReset, CardButtonTopBarAndKeyRestartTheMeasurement)
{
    OrvaleAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    orvale::Preferences preferences;
    orvale::VisualizerEngine engine;
    Window w;
    w.r().configure (processor, preferences, engine);
    w.r().timerCallback();

    auto& dashboard = w.r().getSidePanel().getDashboard();
    orvale::MeteringSnapshot loud;
    loud.lufsIntegrated = loud.lufsShortTerm = loud.lufsMomentary = -14.0f;
    loud.truePeakMaxDbtp = loud.truePeakProgrammeDbtp = -1.0f;
    dashboard.setReadouts (loud);
    EXPECT_FLOAT_EQ (dashboard.getProgrammeTruePeak(), -1.0f);

    // With the meters shown the card carries the button, not the top bar.
    ASSERT_TRUE (dashboard.getResetButton().isVisible());
    EXPECT_FALSE (w.r().isTopBarResetShown());

    // Counted from the current value; each reset must add exactly one.
    int requests = processor.getRealTimeAnalyser().getResetRequestCount();
    click (dashboard.getResetButton());
    EXPECT_EQ (processor.getRealTimeAnalyser().getResetRequestCount(), ++requests);
    // The reset drops the displayed value and the programme true peak to -119.9 dB or below at
    // once.
    EXPECT_LE (dashboard.getDisplayed()[1], -119.9f); // at once, no glide down
    EXPECT_LE (dashboard.getProgrammeTruePeak(), -119.9f);

    EXPECT_TRUE (w.r().keyPressed (juce::KeyPress ('r')));
    EXPECT_EQ (processor.getRealTimeAnalyser().getResetRequestCount(), ++requests);
    // Command-R is not consumed by the rack.
    EXPECT_FALSE (w.r().keyPressed (juce::KeyPress ('r', juce::ModifierKeys::commandModifier, 0)));

    // Meters hidden: the top bar offers it.
    w.r().handleToggle (Id::Meters, false);
    w.r().timerCallback();
    ASSERT_TRUE (w.r().isTopBarResetShown());
    ASSERT_FALSE (w.r().getTopBar().getResetButton().getBounds().isEmpty());
    click (w.r().getTopBar().getResetButton());
    EXPECT_EQ (processor.getRealTimeAnalyser().getResetRequestCount(), ++requests);

    // The rack is shut down before the processor it was configured with releases its resources.
    w.r().beginShutdown();
    processor.releaseResources();
}
