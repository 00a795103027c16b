#pragma once

#include "rack/ModuleRack.h"

namespace vantor::test
{

/** One editor tick as the window runs it: the visualizer engine takes the
    snapshot, the rack hands it on, and each view polls its engine as its own
    timer would (off screen the timers cannot be relied on to fire). */
inline void feedRack (orvale::ModuleRack& rack, orvale::VisualizerEngine& engine, const orvale::UiSnapshot& snapshot)
{
    engine.ingestSnapshot (snapshot);
    rack.handleSnapshot (snapshot);
    rack.getStereoView().timerCallback();
    rack.getOscPanel().getScope().timerCallback();
    rack.getSpectrumView().timerCallback();
    rack.getWaveformPanel().refreshEnvelopeHistory();
    rack.getSpectrogramView().renderColumnsToImage();
}

} // namespace vantor::test
