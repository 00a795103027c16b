// The rack's options controls, the sheets that borrow them and the layout
// dialog.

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
namespace
{
juce::String keepNumberCharacters (const juce::String& text)
{
    return text.retainCharacters ("-0123456789.");
}

struct SliderSpec
{
    const char* name;
    double min, max, step, reset;
    int decimals;
    const char* prefix;
    const char* unit;
};

void configureSlider (juce::Slider& s, const SliderSpec& spec)
{
    s.setName (spec.name);
    s.setSliderStyle (juce::Slider::LinearHorizontal);
    s.setTextBoxStyle (juce::Slider::TextBoxRight, false, 82, 16);
    s.setTextValueSuffix ({});
    s.setRange (spec.min, spec.max, spec.step);
    s.setNumDecimalPlacesToDisplay (spec.decimals);
    s.setMouseDragSensitivity (420);
    s.setVelocityModeParameters (0.22, 1, 0.0, true, juce::ModifierKeys::shiftModifier);
    s.setDoubleClickReturnValue (true, spec.reset, juce::ModifierKeys::altModifier);

    const juce::String prefix (spec.prefix), unit (spec.unit);
    const int decimals = spec.decimals;
    s.textFromValueFunction = [prefix, unit, decimals] (double v) { return prefix + juce::String (v, decimals) + unit; };
    // Whatever the user types around the number (the prefix, the unit) is
    // dropped; no digits at all reads as 0, which the range then limits.
    s.valueFromTextFunction = [] (const juce::String& text) { return keepNumberCharacters (text).getDoubleValue(); };
    s.setValue (spec.reset, juce::dontSendNotification);
}

/** One entry of an options box: its text and the value it stands for. The
    box's item ids are the entries' places, from 1. */
struct Choice
{
    const char* label;
    double value;
};

template <size_t N>
using Choices = std::array<Choice, N>;

constexpr Choices<4> peakHoldSeconds { { { "Peak hold: Off", 0.0 }, { "Peak hold: 1s", 1.0 }, { "Peak hold: 3s", 3.0 }, { "Peak hold: 10s", 10.0 } } };
constexpr Choices<3> spectrumSmoothing { { { "Smoothing: None", 1.0 }, { "Smoothing: 1/6 Oct", 2.0 }, { "Smoothing: 1/3 Oct", 3.0 } } };
constexpr Choices<2> spectrumFloorDb { { { "Range: -90..0", -90.0 }, { "Range: -60..0", -60.0 } } };
constexpr Choices<3> graphSeconds { { { "Range: 30s", 30.0 }, { "Range: 45s", 45.0 }, { "Range: 90s", 90.0 } } };
constexpr Choices<2> stereoAutoGain { { { "Auto Gain: On", 1.0 }, { "Auto Gain: Off", 0.0 } } };
constexpr Choices<2> stereoSmoothing { { { "Smoothing: Fast", 1.0 }, { "Smoothing: Slow", 2.0 } } };
constexpr Choices<4> waveformSeconds { { { "Window: 5s", 5.0 }, { "Window: 10s", 10.0 }, { "Window: 30s", 30.0 }, { "Window: 60s", 60.0 } } };
constexpr Choices<2> oscModes { { { "Mode: Waveform", 1.0 }, { "Mode: Lissajous", 2.0 } } };
constexpr Choices<5> oscTimebaseMs { { { "0.5 ms", 0.5 }, { "1 ms", 1.0 }, { "2 ms", 2.0 }, { "5 ms", 5.0 }, { "10 ms", 10.0 } } };

/** Fills a box with its choices, `initial` selected, and calls `apply` with
    the chosen value whenever the user changes it. */
template <size_t N>
void offer (juce::ComboBox& box, const Choices<N>& choices, size_t initial, std::function<void (double)> apply)
{
    for (size_t i = 0; i < N; ++i)
        box.addItem (choices[i].label, (int) i + 1);

    box.setSelectedId ((int) initial + 1, juce::dontSendNotification);
    box.onChange = [&box, &choices, apply = std::move (apply)]
    {
        apply (choices[(size_t) juce::jlimit (0, (int) N - 1, box.getSelectedId() - 1)].value);
    };
}
} // namespace

void ModuleRack::configureOptionsControls()
{
    offer (peakHoldBox, peakHoldSeconds, 0, [this] (double s) { statsRail.setPeakHoldSeconds ((float) s); });
    offer (spectrumSmoothingBox, spectrumSmoothing, 1, [this] (double mode) { spectrumView.setSmoothingMode ((int) mode); });
    offer (spectrumRangeBox, spectrumFloorDb, 0, [this] (double floor) { spectrumView.setDbRange ((float) floor, 0.0f); });

    using Channels = SimpleSpectrumComponent::ChannelViewMode;
    spectrumChannelBox.addItem ("Channel View: Stereo", (int) Channels::Stereo);
    spectrumChannelBox.addItem ("Channel View: L/R", (int) Channels::LeftRight);
    spectrumChannelBox.addItem ("Channel View: M/S", (int) Channels::MidSide);
    spectrumChannelBox.setSelectedId ((int) Channels::Stereo, juce::dontSendNotification);
    spectrumChannelBox.onChange = [this]
    {
        if (! suppressControlCallbacks)
            spectrumView.setChannelViewModeFromId (spectrumChannelBox.getSelectedId(), false);
    };
    // The view's own buttons change the mode too; the box follows without
    // calling the view back.
    spectrumView.onChannelModeChanged = [this] (int channels)
    {
        const juce::ScopedValueSetter<bool> guard (suppressControlCallbacks, true);
        spectrumChannelBox.setSelectedId (channels, juce::dontSendNotification);
    };

    for (int i = 0; i < SpectrogramColourMap::numSchemes; ++i)
        spectrogramSchemeBox.addItem (SpectrogramColourMap::getSchemeLabel ((SpectrogramColourMap::Scheme) i), i + 1);

    spectrogramSchemeBox.setSelectedId (7, juce::dontSendNotification);
    spectrogramSchemeBox.onChange = [this]
    {
        const auto scheme = (SpectrogramColourMap::Scheme) juce::jlimit (0, SpectrogramColourMap::numSchemes - 1, spectrogramSchemeBox.getSelectedId() - 1);
        spectrogramView.setColourScheme (scheme);

        if (preferences != nullptr)
            preferences->setSpectrogramColourScheme (scheme, true);
    };

    configureSlider (gammaSlider, { "Gamma", 0.35, 3.0, 0.01, 1.0, 2, "G ", "" });
    configureSlider (floorSlider, { "Floor", -120.0, -20.0, 0.5, -90.0, 1, "F ", " dB" });
    configureSlider (zoomSlider, { "Zoom", 0.5, 8.0, 0.01, 1.0, 2, "Z ", "x" });
    configureSlider (speedSlider, { "Speed", 0.25, 4.0, 0.01, 1.0, 2, "S ", "x" });
    gammaSlider.onValueChange = [this] { spectrogramView.setGamma ((float) gammaSlider.getValue()); };
    floorSlider.onValueChange = [this] { spectrogramView.setFloorDb ((float) floorSlider.getValue()); };
    zoomSlider.onValueChange = [this] { spectrogramView.setTimeZoom ((float) zoomSlider.getValue()); };
    speedSlider.onValueChange = [this] { spectrogramView.setSpeedMul ((float) speedSlider.getValue()); };
    spectrogramView.setGamma ((float) gammaSlider.getValue());
    spectrogramView.setFloorDb ((float) floorSlider.getValue());
    spectrogramView.setTimeZoom ((float) zoomSlider.getValue());
    spectrogramView.setSpeedMul ((float) speedSlider.getValue());

    spectrogramResetButton.onClick = [this]
    {
        gammaSlider.setValue (1.0, juce::sendNotificationSync);
        floorSlider.setValue (-90.0, juce::sendNotificationSync);
        zoomSlider.setValue (1.0, juce::sendNotificationSync);
        speedSlider.setValue (1.0, juce::sendNotificationSync);
        spectrogramView.resetView();
    };

    offer (graphRangeBox, graphSeconds, 1, [this] (double s) { graphView.setTimeRangeSeconds ((float) s); });
    graphResetButton.onClick = [this] { graphView.clearHistory(); };

    offer (stereoAutoGainBox, stereoAutoGain, 0, [this] (double on) { stereoView.setAutoGainEnabled (on > 0.5); });
    stereoView.setAutoGainEnabled (true);
    offer (stereoSmoothingBox, stereoSmoothing, 0, [this] (double mode) { stereoView.setSmoothingMode ((int) mode); });
    offer (waveformWindowBox, waveformSeconds, 1, [this] (double s) { waveformPanel.setWindowSeconds (s); });

    autoScrollButton.setToggleState (true, juce::dontSendNotification);
    autoScrollButton.onClick = [this]
    {
        const bool on = autoScrollButton.getToggleState();

        if (on == waveformPanel.isAutoScrolling())
            return;

        waveformPanel.setAutoScroll (on);
        waveformPanel.popEnvelopeFifo();
        waveformPanel.popWaveColourFifo();
    };

    offer (oscModeBox, oscModes, 0, [this] (double mode) { oscPanel.setDisplayMode ((int) mode); });
    offer (oscTimebaseBox, oscTimebaseMs, 2, [this] (double ms) { oscPanel.setTimebaseMs (ms); });

    statsResetButton.onClick = [this] { statsRail.resetLocal(); };

    AppButtonStyle::apply (statsResetButton, false);
    AppButtonStyle::apply (spectrogramResetButton, false);
    AppButtonStyle::apply (graphResetButton, false);
    AppButtonStyle::apply (autoScrollButton, true);
}

void ModuleRack::restyleOptionsControls()
{
    const auto& t = ThemeManager::instance().getTokens();

    for (auto* box : { &peakHoldBox, &spectrumSmoothingBox, &spectrumRangeBox, &spectrumChannelBox, &spectrogramSchemeBox, &graphRangeBox,
                       &stereoAutoGainBox, &stereoSmoothingBox, &waveformWindowBox, &oscModeBox, &oscTimebaseBox })
    {
        box->setColour (juce::ComboBox::backgroundColourId, t.surfaceRaised.brighter (0.05f));
        box->setColour (juce::ComboBox::outlineColourId, t.border.withAlpha (0.8f));
        box->setColour (juce::ComboBox::textColourId, t.textPrimary);
        box->setColour (juce::ComboBox::arrowColourId, t.textSecondary);
    }

    for (auto* s : { &gammaSlider, &floorSlider, &zoomSlider, &speedSlider })
    {
        s->setColour (juce::Slider::backgroundColourId, t.surfaceRaised.brighter (0.05f).withAlpha (0.75f));
        s->setColour (juce::Slider::trackColourId, t.accent.withAlpha (0.92f));
        s->setColour (juce::Slider::thumbColourId, juce::Colours::white.withAlpha (0.96f));
        s->setColour (juce::Slider::textBoxTextColourId, t.textPrimary);
        s->setColour (juce::Slider::textBoxBackgroundColourId, t.surface.withAlpha (0.94f));
        s->setColour (juce::Slider::textBoxOutlineColourId, t.border.withAlpha (0.7f));
        s->setColour (juce::Slider::textBoxHighlightColourId, t.accent.withAlpha (0.35f));
    }

    for (auto* b : { &statsResetButton, &spectrogramResetButton, &graphResetButton, &autoScrollButton })
        AppButtonStyle::apply (*b, b->getClickingTogglesState());
}

std::vector<juce::Component*> ModuleRack::optionsControlsFor (ModuleId id)
{
    switch (id)
    {
        case ModuleId::Stereo:
            stereoAutoGainBox.setSelectedId (stereoView.isAutoGainEnabled() ? 1 : 2, juce::dontSendNotification);
            return { &stereoAutoGainBox, &stereoSmoothingBox };
        case ModuleId::Oscilloscope: return { &oscModeBox, &oscTimebaseBox };
        case ModuleId::Spectrum: return { &spectrumChannelBox, &spectrumSmoothingBox, &spectrumRangeBox };
        case ModuleId::Waveform: return { &waveformWindowBox, &autoScrollButton };
        case ModuleId::Spectrograph: return { &spectrogramSchemeBox, &gammaSlider, &floorSlider, &zoomSlider, &speedSlider, &spectrogramResetButton };
        case ModuleId::Meters: return { &peakHoldBox, &statsResetButton };
        case ModuleId::Graph: return { &graphRangeBox, &graphResetButton };
    }

    return {};
}

void ModuleRack::openOptionsSheet (ModuleId id, juce::Component& anchor)
{
    launchOptionsSheet (id, getLocalArea (&anchor, anchor.getLocalBounds()));
}

void ModuleRack::launchOptionsSheet (ModuleId id, juce::Rectangle<int> areaInRack)
{
    if (shuttingDown.load())
        return;

    closeOptionsSheet();

    const auto controls = optionsControlsFor (id);
    const auto title = (ModuleRegistry::isValid ((int) id) ? moduleTitle (id) : juce::String ("Module")) + " options";
    auto sheet = std::make_unique<ModuleOptionsSheet> (title, controls);

    juce::Rectangle<int> area;
    juce::Component* parent = nullptr;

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
    auto* box = new juce::CallOutBox (*content, area, parent);
    box->setVisible (true);
    box->enterModalState (box->isShowing(), juce::ModalCallbackFunction::create ([content, owned = juce::Component::SafePointer<juce::CallOutBox> (box)] (int)
    {
        delete owned.getComponent();
        delete content;
    }), false);
    // A click outside closes the sheet and still reaches what was clicked.
    box->setDismissalMouseClicksAreAlwaysConsumed (false);
    optionsCallOut = box;
}

void ModuleRack::reclaimOptionsControls()
{
    // From whichever sheet holds them: the open one, or one already
    // dismissed and not yet deleted.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &peakHoldBox, &statsResetButton, &spectrumSmoothingBox, &spectrumRangeBox, &spectrumChannelBox, &spectrogramSchemeBox, &gammaSlider,
             &floorSlider, &zoomSlider, &speedSlider, &spectrogramResetButton, &graphRangeBox, &graphResetButton, &stereoAutoGainBox,
             &stereoSmoothingBox, &waveformWindowBox, &autoScrollButton, &oscModeBox, &oscTimebaseBox })
        if (auto* p = c->getParentComponent())
            p->removeChildComponent (c);
}

void ModuleRack::closeOptionsSheet()
{
    if (auto* box = optionsCallOut.getComponent())
        box->dismiss();

    optionsCallOut = nullptr;
}

//==============================================================================
void ModuleRack::configureLayoutDialog()
{
    layoutScrim = std::make_unique<LayoutScrim>();
    layoutDialog = std::make_unique<LayoutDialog>();
    addChildComponent (*layoutScrim);
    addChildComponent (*layoutDialog);
    layoutDialog->setAlwaysOnTop (true);

    layoutScrim->onDismiss = [this] { closeLayoutDialog(); };
    layoutDialog->onClose = [this] { closeLayoutDialog(); };

    layoutDialog->onThemeSelected = [this] (Theme theme)
    {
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

        if (onUiScaleChosen)
            onUiScaleChosen (uiScalePercent);
    };
    layoutDialog->onRendererSelected = [this] (render::RendererPreference preference)
    {
        rendererPreference = preference;
        renderHost.setUiScalePercent (uiScalePercent);
        renderHost.setTargetFps (60);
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
    if (layoutDialog == nullptr || layoutScrim == nullptr || shuttingDown.load())
        return;

    closeOptionsSheet();

    tileDrag.cancel();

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

    if (topBar.isShowing())
        topBar.grabKeyboardFocus();
}

void ModuleRack::updateLayoutDialogBounds()
{
    if (layoutDialog == nullptr || layoutScrim == nullptr)
        return;

    layoutScrim->setBounds (getLocalBounds());
    const int w = juce::jlimit (320, 540, juce::roundToInt (getWidth() * 0.34));
    // Never taller than the rack, never above its top: on a short window the
    // last row is what gets cut, not the header.
    const int h = std::min (LayoutDialog::preferredHeight, std::max (0, getHeight()));
    layoutDialog->setBounds (getWidth() / 2 - w / 2, std::max (0, getHeight() / 2 - h / 2), w, h);
}

} // namespace orvale
