#pragma once

#include "core/MeteringSnapshot.h"
#include "metering/DeliveryStandards.h"
#include "core/LoudnessHistory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <optional>

namespace orvale
{

/** The live session's report: the readouts, the playback time measured and
    what each platform's normalisation would do (JSON and a one-row CSV, with
    vantor-analyse's key names), the chosen delivery standard's verdict, the
    session's loudness history (a summary in the JSON, every 100 ms point in
    a CSV of its own) and a PNG of the graph as shown. Every file is written to a
    temporary file first and moved over its name, so a failed export never
    leaves a half-written report. */
class ReportExporter
{
public:
    struct Summary
    {
        MeteringSnapshot metering;
        double playedSeconds = 0.0;
        double sampleRate = 0.0;
        /** The chosen delivery standard's verdict, when one is chosen. */
        std::optional<DeliveryStandards::Verdict> verdict;
    };

    using History = LoudnessHistory;

    /** Each platform's change and the true peak after it, as vantor-analyse
        --targets prints them (platform, label, changeDb, change,
        postNormTruePeakDbtp, status); null where a figure is missing. */
    static juce::var targetsToVar (double integratedLufs, double truePeakDbtp);

    static juce::String toJson (const Summary& summary, const History& history);
    static juce::String summaryCsv (const Summary& summary);
    /** One row per point: "t" (seconds of session audio at the point's
        end), the six series (empty where nothing was read), "measured" (0
        in a gap) and "marks" ("reset", "stop", "jump", joined by "+"). */
    static juce::String historyCsv (const History& history);
    static bool writeHistoryCsv (const History& history, juce::OutputStream& out);
    /** The history in a few figures: its length, points, gaps, marks and
        the largest readings. */
    static juce::var historySummary (const History& history);

    /** The files baseName.json, .csv, -history.csv and .png in folder. */
    static juce::Array<juce::File> filesFor (const juce::File& folder, const juce::String& baseName);

    /** Writes them all; empty when every file was written, else what went
        wrong, in words for the user. */
    static juce::String writeAll (const juce::File& folder, const juce::String& baseName, const Summary& summary, const History& history,
                                  const juce::Image& graph);
};

} // namespace orvale
