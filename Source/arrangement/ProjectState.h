#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace orvale
{

/** The per-project arrangement data of one plug-in instance: tempo, chosen
    template and markers. Saved in the state chunk and in arrangement files.
    No lock of its own: one thread at a time. */
class ProjectState
{
public:
    static constexpr double minBpm = 40.0;
    static constexpr double maxBpm = 240.0;

    // Bounds on what a state chunk or arrangement file from elsewhere can
    // make us hold: far above any real project, low enough that a hostile
    // file cannot stall the host.
    static constexpr int maxMarkers = 10000;
    static constexpr int maxTextLength = 4096;

    ProjectState();

    static juce::ValueTree createDefaultState();

    double getBpm() const;
    void setBpm (double bpm);

    juce::String getTemplateId() const;
    void setTemplateId (const juce::String& templateId);

    juce::ValueTree ensureMarkersNode();
    juce::ValueTree getMarkersNode() { return ensureMarkersNode(); }
    juce::ValueTree getMarkersNode() const;

    juce::ValueTree addMarker (double bar, const juce::String& label, const juce::String& note);
    bool removeMarker (const juce::ValueTree& marker);
    void clearMarkers();

    /** The project JSON: "bpm", "template_id", "markers". */
    juce::var toJson() const;

    /** Replaces tempo, template and markers from project JSON. */
    juce::Result applyJson (const juce::var& json);

    const juce::ValueTree& getState() const noexcept { return state; }

private:
    juce::UndoManager undoManager { 30000, 30 };
    juce::ValueTree state;
};

} // namespace orvale
