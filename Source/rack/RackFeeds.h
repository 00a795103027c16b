#pragma once

#include "core/EditorFeeds.h"
#include "core/UiSnapshot.h"

namespace orvale
{
class MetersSidePanel;
class OscPanel;
class OverviewGraphComponent;
class ReferenceView;
class SimpleSpectrumComponent;
class StatsRailComponent;
class StereoGoniometerComponent;
class VisualizerEngine;
class WaveformLivePanel;
} // namespace orvale

class ScrollingTestSpectrogramComponent;

namespace orvale
{

/** The rack's views and what feeds them: connects each view to its source on
    the audio side (and lets go of all of them at once), and hands each UI
    snapshot to the views that take one, the side panel and the graph no
    faster than their rate. Message thread only. */
class RackFeeds
{
public:
    struct Views
    {
        StereoGoniometerComponent& stereo;
        OscPanel& osc;
        SimpleSpectrumComponent& spectrum;
        WaveformLivePanel& waveform;
        ScrollingTestSpectrogramComponent& spectrogram;
        OverviewGraphComponent& graph;
        StatsRailComponent& statsRail;
        MetersSidePanel& sidePanel;
        ReferenceView& reference;
    };

    /** Which views a snapshot is for now, and the gated views' rate. */
    struct Audience
    {
        bool stereo = false, waveform = false, spectrograph = false, graph = false;
        double rateHz = 45.0;
    };

    explicit RackFeeds (Views v) : views (v) {}

    /** Connects every view to its source; default values disconnect them. */
    void connect (const EditorFeeds& feeds, VisualizerEngine* engine);

    void deliver (const UiSnapshot& snapshot, const Audience& audience);
    /** Forgets the peaks the side panel's gate held back (a reset). */
    void forgetHeldBack() noexcept { hasHeldBack = false; }

    /** Whether a consumer that last ran at lastRunMs runs again at nowMs
        (and, if so, that it runs now). */
    static bool due (double& lastRunMs, double rateHz, double nowMs) noexcept;

private:
    Views views;
    double lastSidePanelMs = -1.0, lastGraphMs = -1.0;
    MeteringSnapshot heldBack; // what the side panel's gate held back since it last showed a record
    bool hasHeldBack = false;
};

} // namespace orvale
