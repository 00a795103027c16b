#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace vantor::host
{

/** One window to measure: its size, what it shows and what plays. */
struct EditorCostCase
{
    juce::String label;
    juce::Point<int> size;
    /** Every module shown; the first-run look otherwise. */
    bool everyModule = true;
    /** The programme playing; stopped with silence otherwise. */
    bool playing = true;
};

struct EditorCostOptions
{
    /** Seconds measured with the editor closed and again with it open. */
    double seconds = 20.0;
    /** A 48 kHz file to play (looped); the built-in programme otherwise. */
    juce::File programme;
    std::vector<EditorCostCase> cases {
        { "700 x 450, first-run look", { 700, 450 }, false, true },
        { "1250 x 760, first-run look", { 1250, 760 }, false, true },
        { "1250 x 760, every module", { 1250, 760 }, true, true },
        { "1680 x 1080, every module", { 1680, 1080 }, true, true },
        { "1250 x 760, every module, stopped and silent", { 1250, 760 }, true, false },
    };
};

/** What one case measured. */
struct EditorCostRow
{
    EditorCostCase measured;
    juce::Point<int> shownSize;
    /** The process's CPU time over the wall time, % of one core. */
    double closedPercent = 0.0, openPercent = 0.0;
    /** A blank window of the same size in place of the editor, less the
        closed share: the floor no editor can go under on this machine. */
    double blankWindowPercent = 0.0;
    /** How long the message thread stayed busy at a time with the editor
        open (its frames and whatever else it ran), in ms, sampled each ms. */
    double frameP50 = 0.0, frameP95 = 0.0, frameP99 = 0.0, frameMax = 0.0;
    int frames = 0;
    /** Resident memory at the end of the open stretch, MB. */
    double residentMb = 0.0;

    double editorPercent() const noexcept { return openPercent - closedPercent; }
};

struct EditorCostReport
{
    bool ok = true;
    juce::String failure;
    std::vector<EditorCostRow> rows;
};

/** For each case, loads the VST3 through JUCE's hosting code with a
    preferences file of the run's own, plays the programme through it in real
    time on an audio thread, and measures the whole process with the editor
    closed and then open in a real window, the message thread blocking on its
    events as a host's does. Needs an X display. Message thread only; `log`
    gets a line per row. */
EditorCostReport measureEditorCost (const juce::File& bundle, const EditorCostOptions& options,
                                    const std::function<void (const juce::String&)>& log);

} // namespace vantor::host
