#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace vantor::host
{

/** How the CPU load run is set up. */
struct CpuLoadOptions
{
    std::vector<int> instanceCounts { 1, 8, 32 };
    double seconds = 10.0;
    double sampleRate = 48000.0;
    int blockSize = 256;
};

/** One measured stretch: N instances playing or stopped. */
struct CpuLoadRow
{
    int instances = 0;
    bool playing = false;
    /** The whole process's CPU time over the wall time, in % of one core. */
    double processPercent = 0.0;
    /** The audio thread's share (all processBlock calls and the loop). */
    double audioThreadPercent = 0.0;
    /** Every plug-in worker thread together. */
    double workerPercent = 0.0;
    /** (process - host loop alone) / N. */
    double perInstancePercent = 0.0;
    int lateBlocks = 0;
    int blocks = 0;
};

struct CpuLoadReport
{
    bool ok = true;
    juce::String failure;
    /** The loop with no instance at all, in % of one core. */
    double hostLoopPercent = 0.0;
    std::vector<CpuLoadRow> rows;
};

/** Loads N instances of the VST3 through JUCE's hosting code and runs them
    all on one audio thread paced in real time, first with a programme
    playing and the transport running, then stopped with silence; measures
    the process's CPU time (and per thread, from /proc) over the wall time.
    Editors stay closed. Message thread only; `log` gets one line per row. */
CpuLoadReport measureCpuLoad (const juce::File& bundle, const CpuLoadOptions& options,
                              const std::function<void (const juce::String&)>& log);

} // namespace vantor::host
