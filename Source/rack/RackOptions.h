#pragma once

#include "rack/ModuleRegistry.h"
#include "spectral/SpectrogramColourMap.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class ScrollingTestSpectrogramComponent;

namespace orvale
{
class MetersSidePanel;
class OscPanel;
class OverviewGraphComponent;
class SimpleSpectrumComponent;
class StatsRailComponent;
class StereoGoniometerComponent;
class WaveformLivePanel;

/** The modules' option controls, which the options sheets borrow: each box
    offers a table of choices and applies the chosen value to its view, each
    slider and button acts on its view at once. The rack decides when a
    sheet shows which of them. Message thread only. */
class RackOptions
{
public:
    struct Views
    {
        StatsRailComponent& statsRail;
        SimpleSpectrumComponent& spectrumView;
        ScrollingTestSpectrogramComponent& spectrogramView;
        OverviewGraphComponent& graphView;
        StereoGoniometerComponent& stereoView;
        WaveformLivePanel& waveformPanel;
        OscPanel& oscPanel;
        MetersSidePanel& sidePanel;
    };

    explicit RackOptions (Views v);

    /** A colour scheme the user chose (the owner stores it). */
    std::function<void (SpectrogramColourMap::Scheme)> onSpectrogramSchemeChosen;

    /** A module's controls, in the order its sheet shows them; none for a
        value outside the modules. */
    std::vector<juce::Component*> controlsFor (ModuleId id);
    /** Takes every control back from whichever sheet holds it. */
    void reclaim();
    /** The theme's colours on every control. */
    void restyle();
    /** Shows settings made elsewhere (the view's own buttons, the stored
        scheme) without applying them again. */
    void showViewSettings (SpectrogramColourMap::Scheme scheme);

    juce::ComboBox metersViewBox, peakHoldBox, spectrumSmoothingBox, spectrumRangeBox, spectrumChannelBox, spectrogramSchemeBox, graphRangeBox,
        stereoAutoGainBox, stereoSmoothingBox, waveformWindowBox, oscModeBox, oscTimebaseBox;
    juce::Slider gammaSlider, floorSlider, zoomSlider, speedSlider;
    juce::TextButton statsResetButton { "Reset" }, spectrogramResetButton { "Reset" }, graphResetButton { "Reset" }, autoScrollButton { "Auto scroll" };

private:
    Views views;
    bool suppressCallbacks = false;
};

} // namespace orvale
