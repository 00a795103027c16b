// The rack's options sheets (which borrow RackOptions' controls) and the
// layout dialog.

#include "rack/LayoutDialog.h"
#include "rack/LayoutScrim.h"
#include "rack/ModuleOptionsSheet.h"
#include "rack/ModuleRack.h"

#include "ui/IconButton.h"
#include "ui/UIThemeTokens.h"

#include <array>
#include <functional>

namespace orvale
{

void ModuleRack::openOptionsSheet (ModuleId id, juce::Component& anchor)
{
    // The anchor's bounds are converted to the rack's coordinates, which launchOptionsSheet
    // expects.
    launchOptionsSheet (id, getLocalArea (&anchor, anchor.getLocalBounds()));
}

void ModuleRack::launchOptionsSheet (ModuleId id, juce::Rectangle<int> areaInRack)
{
    if (shuttingDown.load())
        return;

    // Only one sheet is open at a time: any sheet already open is closed first.
    closeOptionsSheet();

    const auto controls = optionsControlsFor (id);
    // An id that is no module still gets a title.
    const auto title = (ModuleRegistry::isValid ((int) id) ? moduleTitle (id) : juce::String ("Module")) + " options";
    auto sheet = std::make_unique<ModuleOptionsSheet> (title, controls);

    juce::Rectangle<int> area;
    juce::Component* parent = nullptr;

    // Inside a window, the box becomes a child of the top-level component, with the area in that
    // component's space. When the rack is itself the top level, the box is given no parent, so
    // JUCE puts it on the desktop and the area has to be in screen coordinates.
    if (auto* top = getTopLevelComponent(); top != nullptr && top != this)
    {
        area = top->getLocalArea (this, areaInRack);
        parent = top;
    }
    else
    {
        area = localAreaToGlobal (areaInRack);
    }

    // As CallOutBox::launchAsynchronously does, except that the box takes the
    // keyboard focus only where it can (a rack that is not on screen cannot
    // give it). The end of the modal state deletes box and sheet, also when
    // the window holding the box is deleted first (the modal manager itself
    // deletes nothing whose parent went away).
    auto* content = sheet.release();
    // From here on, the box and the sheet are owned by the modal callback, not by any smart
    // pointer.
    auto* box = new juce::CallOutBox (*content, area, parent);
    box->setVisible (true);
    // deleteWhenDismissed is false, so the callback is the only place that deletes the box.
    box->enterModalState (box->isShowing(), juce::ModalCallbackFunction::create ([content, owned = juce::Component::SafePointer<juce::CallOutBox> (box)] (int)
    {
        delete owned.getComponent();
        delete content;
    }), false);
    // A click outside closes the sheet and still reaches what was clicked.
    box->setDismissalMouseClicksAreAlwaysConsumed (false);
    // Held through a SafePointer, so it reads null once the box is deleted.
    optionsCallOut = box;
}

void ModuleRack::closeOptionsSheet()
{
    if (auto* box = optionsCallOut.getComponent())
        box->dismiss();

    // Cleared at once, without waiting for the modal callback to delete the box.
    optionsCallOut = nullptr;
}

//==============================================================================
void ModuleRack::configureLayoutDialog()
{
    // The scrim is added before the dialog, and the dialog is also kept on top.
    layoutScrim = std::make_unique<LayoutScrim>();
    layoutDialog = std::make_unique<LayoutDialog>();
    addChildComponent (*layoutScrim);
    addChildComponent (*layoutDialog);
    layoutDialog->setAlwaysOnTop (true);

    // A click on the scrim and the dialog's own close button end in the same place.
    layoutScrim->onDismiss = [this] { closeLayoutDialog(); };
    layoutDialog->onClose = [this] { closeLayoutDialog(); };

    layoutDialog->onThemeSelected = [this] (Theme theme)
    {
        // The theme changes at once; the preferences are flushed so the choice is on disk straight
        // away.
        ThemeManager::instance().setTheme (theme, true);

        if (preferences != nullptr)
        {
            preferences->setUiTheme (theme, false);
            preferences->flush();
        }
    };
    layoutDialog->onUiScaleSelected = [this] (int percent)
    {
        setUiScalePercent (percent);

        // The callback receives uiScalePercent as setUiScalePercent left it, not the raw percent
        // passed in.
        if (onUiScaleChosen)
            onUiScaleChosen (uiScalePercent);
    };
    layoutDialog->onRendererSelected = [this] (render::RendererPreference preference)
    {
        rendererPreference = preference;
        renderHost.setUiScalePercent (uiScalePercent);
        renderHost.setTargetFps (60);
        // The render host is set up again with the current scale, 60 fps and the HUD setting; then
        // the scene is sent again.
        renderHost.setRendererPreference (preference, diagnosticsHud, true);

        if (preferences != nullptr)
        {
            preferences->setRendererPreference (preference, false);
            preferences->flush();
        }

        sendRenderScene ({});
    };
    layoutDialog->onDiagnosticsHudToggled = [this] (bool on)
    {
        diagnosticsHud = on;
        renderHost.setUiScalePercent (uiScalePercent);
        renderHost.setTargetFps (60);
        renderHost.setRendererPreference (rendererPreference, on, true);

        if (preferences != nullptr)
        {
            preferences->setRendererDiagnosticsHudEnabled (on, false);
            preferences->flush();
        }
    };
    layoutDialog->onResetOnTransportToggled = [this] (bool on)
    {
        if (processor != nullptr)
            processor->setResetOnTransport (on);

        // The reference view follows the setting even when there is no processor.
        referenceView.setRestartsWithTransport (on);

        if (preferences != nullptr)
        {
            preferences->setLoudnessResetOnTransport (on, false);
            preferences->flush();
        }
    };
    layoutDialog->onResetWindowSize = [this]
    {
        if (onResetWindowSizeRequested)
            onResetWindowSizeRequested();
    };
}

bool ModuleRack::isLayoutDialogVisible() const noexcept
{
    return layoutDialog != nullptr && layoutDialog->isVisible();
}

void ModuleRack::showLayoutDialog()
{
    // Nothing opens without both parts or once shutdown has begun.
    if (layoutDialog == nullptr || layoutScrim == nullptr || shuttingDown.load())
        return;

    closeOptionsSheet();

    // A tile drag running under a modal dialog is cancelled.
    cancelTileInteraction();

    layoutDialog->sync (ThemeManager::instance().getTheme(), uiScalePercent, rendererPreference, diagnosticsHud,
                        processor == nullptr || processor->isResetOnTransport());
    layoutScrim->setVisible (true);
    layoutDialog->setVisible (true);
    updateLayoutDialogBounds();
    layoutScrim->toFront (false);
    layoutDialog->toFront (true);

    if (layoutDialog->isShowing())
        layoutDialog->grabKeyboardFocus();
}

void ModuleRack::closeLayoutDialog()
{
    if (layoutDialog != nullptr)
        layoutDialog->setVisible (false);

    if (layoutScrim != nullptr)
        layoutScrim->setVisible (false);

    // Keyboard focus goes back to the top bar when the dialog closes, if it is on screen.
    if (topBar.isShowing())
        topBar.grabKeyboardFocus();
}

void ModuleRack::updateLayoutDialogBounds()
{
    if (layoutDialog == nullptr || layoutScrim == nullptr)
        return;

    layoutScrim->setBounds (getLocalBounds());
    // The width is 34% of the rack, held between 320 and 540 px: 1200 gives 408, while 800 gives
    // 272, which becomes 320.
    const int w = juce::jlimit (320, 540, juce::roundToInt (getWidth() * 0.34));
    // Never taller than the rack, never above its top: on a short window the
    // last row is what gets cut, not the header.
    const int h = std::min (LayoutDialog::preferredHeight, std::max (0, getHeight()));
    // For example, a 300 px rack cuts a 400 px dialog to 300 and places it at y = max(0, 150 -
    // 150) = 0.
    layoutDialog->setBounds (getWidth() / 2 - w / 2, std::max (0, getHeight() / 2 - h / 2), w, h);
}

} // namespace orvale
