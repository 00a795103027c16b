#include "rack/RackFeeds.h"

#include "modules/OscPanel.h"
#include "modules/OverviewGraphComponent.h"
#include "modules/ReferenceView.h"
#include "modules/ScrollingTestSpectrogramComponent.h"
#include "modules/SimpleSpectrumComponent.h"
#include "modules/StatsRailComponent.h"
#include "modules/StereoGoniometerComponent.h"
#include "modules/WaveformLivePanel.h"
#include "rack/MetersSidePanel.h"

namespace orvale
{

void RackFeeds::connect (const EditorFeeds& feeds, VisualizerEngine* engine)
{
    views.spectrum.setAnalyser (feeds.spectrumAnalyser);
    views.stereo.setTapBuffer (feeds.stereoTap);
    views.waveform.setSampleRateSource (feeds.sampleRate);
    views.waveform.setFifos (feeds.levelFifo, feeds.bandFifo);
    views.osc.setVisualizerEngine (engine);
    views.osc.setStereoTap (feeds.stereoTap);
    views.spectrogram.setColumnBuffer (feeds.spectrogramColumns);
    views.spectrogram.setEngine (feeds.spectrogramEngine);
    views.graph.setHistory (feeds.loudnessHistory);
}

bool RackFeeds::due (double& lastRunMs, double rateHz, double nowMs) noexcept
{
    if (lastRunMs >= 0.0 && nowMs - lastRunMs < 1000.0 / rateHz)
        return false;

    lastRunMs = nowMs;
    return true;
}

void RackFeeds::deliver (const UiSnapshot& snapshot, const Audience& audience)
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    const auto& panel = views.sidePanel.getState();
    // The dashboard, the detailed view or the folded rail.
    const bool panelShown = panel.isOpen;

    // A record the gate holds back still had its peaks: the next one shown
    // carries them.
    auto forPanel = snapshot.metering;

    if (hasHeldBack)
        forPanel.foldEarlierPeaks (heldBack);

    if (panelShown && due (lastSidePanelMs, audience.rateHz, now))
    {
        if (panel.isCollapsed || panel.mode == MetersSidePanel::SidePanelMetersView::Dashboard)
            views.sidePanel.setReadouts (forPanel);
        else
            views.statsRail.setStats (forPanel);

        hasHeldBack = false;
    }
    else
    {
        heldBack = forPanel;
        hasHeldBack = panelShown;
    }

    // Fed while hidden too: the measured playback time and the programme's
    // true peak are the session's, whether or not the view was open.
    views.reference.setSnapshot (snapshot);

    if (audience.graph && due (lastGraphMs, audience.rateHz, now))
        views.graph.refresh();

    if (audience.stereo)
        views.stereo.setSnapshot (snapshot);

    if (audience.waveform)
    {
        views.waveform.setSnapshot (snapshot);
        views.waveform.setHostPlaying (snapshot.isPlaying);
    }

    if (audience.spectrograph)
        views.spectrogram.setSampleRate (snapshot.sampleRate);
}

} // namespace orvale
