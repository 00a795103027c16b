/*
 * Builds and wires the option controls that each module's sheet borrows. The combo boxes are
 * filled from constant choice tables and the sliders from specs, and each box, slider and button
 * acts directly on the view reference it was given in Views. The constructor connects everything
 * once. controlsFor hands a module's controls to a sheet and reclaim takes them all back. restyle
 * recolours them, and showViewSettings moves boxes to settings made elsewhere without applying
 * them. suppressCallbacks stops a box from sending a value back to the view that reported it.
 */
#include "rack/RackOptions.h"

#include "modules/OscPanel.h"
#include "rack/MetersSidePanel.h"
#include "modules/OverviewGraphComponent.h"
#include "modules/ScrollingTestSpectrogramComponent.h"
#include "modules/SimpleSpectrumComponent.h"
#include "modules/StatsRailComponent.h"
#include "modules/StereoGoniometerComponent.h"
#include "modules/WaveformLivePanel.h"
#include "ui/IconButton.h"
#include "ui/ThemeManager.h"

#include <array>
#include <functional>

namespace orvale
{
namespace
{
juce::String keepNumberCharacters (const juce::String& text)
{
    // Keeps only the minus sign, digits and point, so "Floor -90.5 dB" becomes "-90.5" and "Zoom
    // 2.00x" becomes "2.00".
    return text.retainCharacters ("-0123456789.");
}

// A slider's range, step and reset value, plus how its text box writes the value: prefix, then the
// value to `decimals` places, then unit.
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
    s.setTextBoxStyle (juce::Slider::TextBoxRight, false, 112, 16);
    s.setTextValueSuffix ({});
    s.setRange (spec.min, spec.max, spec.step);
    s.setNumDecimalPlacesToDisplay (spec.decimals);
    s.setMouseDragSensitivity (420);
    // Holding Shift swaps between normal dragging and velocity mode.
    s.setVelocityModeParameters (0.22, 1, 0.0, true, juce::ModifierKeys::shiftModifier);
    // A double-click, or an Alt-click, sets the spec's reset value.
    s.setDoubleClickReturnValue (true, spec.reset, juce::ModifierKeys::altModifier);

    const juce::String prefix (spec.prefix), unit (spec.unit);
    const int decimals = spec.decimals;
    // Example: the floor spec at -90 shows "Floor -90.0 dB".
    s.textFromValueFunction = [prefix, unit, decimals] (double v) { return prefix + juce::String (v, decimals) + unit; };
    // Whatever the user types around the number (the prefix, the unit) is
    // dropped; no digits at all reads as 0, which the range then limits.
    s.valueFromTextFunction = [] (const juce::String& text) { return keepNumberCharacters (text).getDoubleValue(); };
    // This is set without notification because onValueChange is wired later; the constructor then
    // passes the values to the view itself.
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

// Each table's values are what its apply lambda passes on: seconds, a mode number, a dB floor or
// milliseconds. The index given to offer picks the starting entry.
constexpr Choices<4> peakHoldSeconds { { { "Peak hold: Off", 0.0 }, { "Peak hold: 1s", 1.0 }, { "Peak hold: 3s", 3.0 }, { "Peak hold: 10s", 10.0 } } };
constexpr Choices<3> spectrumSmoothing { { { "Smoothing: None", 1.0 }, { "Smoothing: 1/6 Oct", 2.0 }, { "Smoothing: 1/3 Oct", 3.0 } } };
constexpr Choices<2> spectrumFloorDb { { { "Range: -90..0", -90.0 }, { "Range: -60..0", -60.0 } } };
constexpr Choices<6> graphSeconds { { { "Range: 30s", 30.0 }, { "Range: 45s", 45.0 }, { "Range: 90s", 90.0 }, { "Range: 5 min", 300.0 },
                                      { "Range: 15 min", 900.0 }, { "Range: 1 h", 3600.0 } } };
// Auto gain is stored as 1 or 0, and its apply lambda reads anything above 0.5 as on.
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
    // Item ids start at 1 because a ComboBox id of 0 means no selection.
    for (size_t i = 0; i < N; ++i)
        box.addItem (choices[i].label, (int) i + 1);

    // Example: initial 1 on graphSeconds selects id 2, "Range: 45s". apply is not called, so the
    // view keeps its own setting until the user picks an entry.
    box.setSelectedId ((int) initial + 1, juce::dontSendNotification);
    // The table is captured by reference, which holds because every table passed in is a
    // namespace-scope constant.
    box.onChange = [&box, &choices, apply = std::move (apply)]
    {
        // jlimit keeps the index inside the table: id 0 (a cleared box) gives -1, which clamps to
        // entry 0.
        apply (choices[(size_t) juce::jlimit (0, (int) N - 1, box.getSelectedId() - 1)].value);
    };
}
} // namespace

// Every setter reaches its view through the references in views, so those components must outlive
// this object.
RackOptions::RackOptions (Views v) : views (v)
{
    // The detailed view and the peak hold were reachable only from the
    // panel's context menu, which nobody finds.
    metersViewBox.addItem ("View: Dashboard", 1);
    metersViewBox.addItem ("View: Detailed", 2);
    metersViewBox.onChange = [this]
    {
        // Id 2 is Detailed; any other id, including 0, falls back to Dashboard.
        if (! suppressCallbacks)
            views.sidePanel.setViewMode (metersViewBox.getSelectedId() == 2 ? MetersSidePanel::SidePanelMetersView::Detailed
                                                                              : MetersSidePanel::SidePanelMetersView::Dashboard);
    };
    // Peak hold starts at Off, spectrum smoothing at 1/6 Oct and the range at -90 dB. These are
    // only selections; no view is told.
    offer (peakHoldBox, peakHoldSeconds, 0, [this] (double s) { views.statsRail.setPeakHoldSeconds ((float) s); });
    offer (spectrumSmoothingBox, spectrumSmoothing, 1, [this] (double mode) { views.spectrumView.setSmoothingMode ((int) mode); });
    offer (spectrumRangeBox, spectrumFloorDb, 0, [this] (double floor) { views.spectrumView.setDbRange ((float) floor, 0.0f); });

    using Channels = SimpleSpectrumComponent::ChannelViewMode;
    // The channel box's item ids are the ChannelViewMode values themselves. The selected id goes
    // straight to the view, and the view's mode selects the matching item.
    spectrumChannelBox.addItem ("Channel View: Stereo", (int) Channels::Stereo);
    spectrumChannelBox.addItem ("Channel View: L/R", (int) Channels::LeftRight);
    spectrumChannelBox.addItem ("Channel View: M/S", (int) Channels::MidSide);
    spectrumChannelBox.setSelectedId ((int) Channels::Stereo, juce::dontSendNotification);
    spectrumChannelBox.onChange = [this]
    {
        if (! suppressCallbacks)
            views.spectrumView.setChannelViewModeFromId (spectrumChannelBox.getSelectedId(), false);
    };
    // The view's own buttons change the mode too; the box follows without
    // calling the view back.
    views.spectrumView.onChannelModeChanged = [this] (int channels)
    {
        // ScopedValueSetter puts suppressCallbacks back to its earlier value on exit, so this also
        // nests safely inside showViewSettings' guard.
        const juce::ScopedValueSetter<bool> guard (suppressCallbacks, true);
        spectrumChannelBox.setSelectedId (channels, juce::dontSendNotification);
    };

    // A scheme's item id is its index plus 1.
    for (int i = 0; i < SpectrogramColourMap::numSchemes; ++i)
        spectrogramSchemeBox.addItem (SpectrogramColourMap::getSchemeLabel ((SpectrogramColourMap::Scheme) i), i + 1);

    // No notification is sent, so this selection leaves the view's scheme as it was.
    spectrogramSchemeBox.setSelectedId (7, juce::dontSendNotification);
    spectrogramSchemeBox.onChange = [this]
    {
        // Out-of-range ids, including 0 for no selection, are clamped to a valid scheme.
        const auto scheme = (SpectrogramColourMap::Scheme) juce::jlimit (0, SpectrogramColourMap::numSchemes - 1, spectrogramSchemeBox.getSelectedId() - 1);
        views.spectrogramView.setColourScheme (scheme);

        // In this file every programmatic selection of this box is made without notification, so
        // only the user's choices reach the owner here.
        if (onSpectrogramSchemeChosen)
            onSpectrogramSchemeChosen (scheme);
    };

    // Words, not initials: "G 1.00" told nobody what it changed.
    configureSlider (gammaSlider, { "Gamma", 0.35, 3.0, 0.01, 1.0, 2, "Gamma ", "" });
    configureSlider (floorSlider, { "Floor", -120.0, -20.0, 0.5, -90.0, 1, "Floor ", " dB" });
    configureSlider (zoomSlider, { "Zoom", 0.5, 8.0, 0.01, 1.0, 2, "Zoom ", "x" });
    configureSlider (speedSlider, { "Speed", 0.25, 4.0, 0.01, 1.0, 2, "Speed ", "x" });
    spectrumSmoothingBox.setTooltip ("How much the spectrum's curves are averaged over time");
    spectrumRangeBox.setTooltip ("The lowest level the spectrum shows");
    spectrumChannelBox.setTooltip ("Both channels as one curve, left and right, or mid and side");
    spectrogramSchemeBox.setTooltip ("The spectrograph's colours");
    graphRangeBox.setTooltip ("How much time the loudness graph shows (the wheel over the graph zooms too)");
    stereoAutoGainBox.setTooltip ("Scale the stereo figure to the level, so quiet passages stay readable");
    stereoSmoothingBox.setTooltip ("How fast correlation and width follow the audio");
    waveformWindowBox.setTooltip ("How much time the waveform shows");
    oscModeBox.setTooltip ("The waveform against time, or left against right");
    oscTimebaseBox.setTooltip ("How much time the oscilloscope shows across its width");
    statsResetButton.setTooltip ("Clear the detailed view's held peaks");
    spectrogramResetButton.setTooltip ("Gamma, floor, zoom and speed back to their defaults");
    graphResetButton.setTooltip ("Back to the present at 45 seconds (the history is kept)");
    autoScrollButton.setTooltip ("Off: the waveform stands still so a moment can be looked at");
    gammaSlider.setTooltip ("Gamma: the colour curve; above 1 brings out quiet detail");
    floorSlider.setTooltip ("Floor: the level drawn as the darkest colour");
    zoomSlider.setTooltip ("Zoom: how much time one screen of the spectrograph holds");
    speedSlider.setTooltip ("Speed: how fast the spectrograph scrolls");
    peakHoldBox.setTooltip ("How long the detailed view holds each peak");
    metersViewBox.setTooltip ("The dashboard, or the detailed list of every reading");
    // Each slider applies its value on every change, including while it is being dragged.
    gammaSlider.onValueChange = [this] { views.spectrogramView.setGamma ((float) gammaSlider.getValue()); };
    floorSlider.onValueChange = [this] { views.spectrogramView.setFloorDb ((float) floorSlider.getValue()); };
    zoomSlider.onValueChange = [this] { views.spectrogramView.setTimeZoom ((float) zoomSlider.getValue()); };
    speedSlider.onValueChange = [this] { views.spectrogramView.setSpeedMul ((float) speedSlider.getValue()); };
    // The sliders were set to their reset values without notification, so the view is given those
    // values once here to match.
    views.spectrogramView.setGamma ((float) gammaSlider.getValue());
    views.spectrogramView.setFloorDb ((float) floorSlider.getValue());
    views.spectrogramView.setTimeZoom ((float) zoomSlider.getValue());
    views.spectrogramView.setSpeedMul ((float) speedSlider.getValue());

    spectrogramResetButton.onClick = [this]
    {
        // sendNotificationSync runs each onValueChange at once, so the view has every default
        // before resetView is called.
        gammaSlider.setValue (1.0, juce::sendNotificationSync);
        floorSlider.setValue (-90.0, juce::sendNotificationSync);
        zoomSlider.setValue (1.0, juce::sendNotificationSync);
        speedSlider.setValue (1.0, juce::sendNotificationSync);
        views.spectrogramView.resetView();
    };

    // The graph range starts at index 1 (45 s), and the reset button below selects the same id.
    offer (graphRangeBox, graphSeconds, 1, [this] (double s) { views.graphView.setTimeRangeSeconds ((float) s); });
    graphResetButton.onClick = [this]
    {
        // Id 2 is "Range: 45s". The synchronous notification runs offer's onChange, which applies
        // 45 s before the view returns to the present.
        graphRangeBox.setSelectedId (2, juce::sendNotificationSync);
        views.graphView.returnToPresent();
    };

    offer (stereoAutoGainBox, stereoAutoGain, 0, [this] (double on) { views.stereoView.setAutoGainEnabled (on > 0.5); });
    // The box starts on "Auto Gain: On" without calling apply, so the view is switched on here to
    // match it.
    views.stereoView.setAutoGainEnabled (true);
    offer (stereoSmoothingBox, stereoSmoothing, 0, [this] (double mode) { views.stereoView.setSmoothingMode ((int) mode); });
    offer (waveformWindowBox, waveformSeconds, 1, [this] (double s) { views.waveformPanel.setWindowSeconds (s); });

    autoScrollButton.setToggleState (true, juce::dontSendNotification);
    autoScrollButton.onClick = [this]
    {
        const bool on = autoScrollButton.getToggleState();

        // Only a real change switches the panel and pops its envelope and colour FIFOs; a click
        // that leaves the state unchanged does nothing.
        if (on == views.waveformPanel.isAutoScrolling())
            return;

        views.waveformPanel.setAutoScroll (on);
        views.waveformPanel.popEnvelopeFifo();
        views.waveformPanel.popWaveColourFifo();
    };

    offer (oscModeBox, oscModes, 0, [this] (double mode) { views.oscPanel.setDisplayMode ((int) mode); });
    // The timebase starts at index 2, which is 2 ms.
    offer (oscTimebaseBox, oscTimebaseMs, 2, [this] (double ms) { views.oscPanel.setTimebaseMs (ms); });

    statsResetButton.onClick = [this] { views.statsRail.resetLocal(); };

    // restyle passes each button's getClickingTogglesState in this second argument. Here only auto
    // scroll is given true.
    AppButtonStyle::apply (statsResetButton, false);
    AppButtonStyle::apply (spectrogramResetButton, false);
    AppButtonStyle::apply (graphResetButton, false);
    AppButtonStyle::apply (autoScrollButton, true);
}

void RackOptions::restyle()
{
    const auto& t = tokens();

    // This list covers all twelve boxes; a new box must be added here to follow the theme.
    for (auto* box : { &metersViewBox, &peakHoldBox, &spectrumSmoothingBox, &spectrumRangeBox, &spectrumChannelBox, &spectrogramSchemeBox, &graphRangeBox,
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

    // The flag is read from each button, so restyle needs no separate list of which buttons
    // toggle.
    for (auto* b : { &statsResetButton, &spectrogramResetButton, &graphResetButton, &autoScrollButton })
        AppButtonStyle::apply (*b, b->getClickingTogglesState());
}

// Stereo and Meters first refresh their view box from the view's current state, without
// notification, because those settings can also change outside the box.
std::vector<juce::Component*> RackOptions::controlsFor (ModuleId id)
{
    switch (id)
    {
        case ModuleId::Stereo:
            // Id 1 is On and 2 is Off, matching the order of the stereoAutoGain table.
            stereoAutoGainBox.setSelectedId (views.stereoView.isAutoGainEnabled() ? 1 : 2, juce::dontSendNotification);
            return { &stereoAutoGainBox, &stereoSmoothingBox };
        case ModuleId::Oscilloscope: return { &oscModeBox, &oscTimebaseBox };
        case ModuleId::Spectrum: return { &spectrumChannelBox, &spectrumSmoothingBox, &spectrumRangeBox };
        case ModuleId::Waveform: return { &waveformWindowBox, &autoScrollButton };
        case ModuleId::Spectrograph: return { &spectrogramSchemeBox, &gammaSlider, &floorSlider, &zoomSlider, &speedSlider, &spectrogramResetButton };
        case ModuleId::Meters:
            metersViewBox.setSelectedId (views.sidePanel.getState().mode == MetersSidePanel::SidePanelMetersView::Detailed ? 2 : 1,
                                         juce::dontSendNotification);
            return { &metersViewBox, &peakHoldBox, &statsResetButton };
        case ModuleId::Graph: return { &graphRangeBox, &graphResetButton };
    }

    // This is reached only for a value outside the enum, since every case returns.
    return {};
}

// Controls with no parent are skipped, so reclaim can be called any number of times; the list
// holds all twenty controls.
void RackOptions::reclaim()
{
    // From whichever sheet holds them: the open one, or one already
    // dismissed and not yet deleted.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &metersViewBox, &peakHoldBox, &statsResetButton, &spectrumSmoothingBox, &spectrumRangeBox, &spectrumChannelBox, &spectrogramSchemeBox, &gammaSlider,
             &floorSlider, &zoomSlider, &speedSlider, &spectrogramResetButton, &graphRangeBox, &graphResetButton, &stereoAutoGainBox,
             &stereoSmoothingBox, &waveformWindowBox, &autoScrollButton, &oscModeBox, &oscTimebaseBox })
        if (auto* p = c->getParentComponent())
            p->removeChildComponent (c);
}

void RackOptions::showViewSettings (SpectrogramColourMap::Scheme scheme)
{
    const juce::ScopedValueSetter<bool> guard (suppressCallbacks, true);
    spectrumChannelBox.setSelectedId ((int) views.spectrumView.getChannelViewMode(), juce::dontSendNotification);
    const int s = (int) scheme;
    // Example: scheme 3 selects id 4, and a scheme outside 0..numSchemes-1 selects id 1. Only the
    // box changes, not the view.
    spectrogramSchemeBox.setSelectedId (s >= 0 && s < SpectrogramColourMap::numSchemes ? s + 1 : 1, juce::dontSendNotification);
}

} // namespace orvale
