#include "arrangement/RuleEngine.h"

namespace orvale
{

juce::Array<AdviceNote> RuleEngine::evaluate (const ProjectState& project) const
{
    juce::Array<AdviceNote> notes;
    const auto markers = project.getMarkersNode();

    if (! markers.isValid() || markers.getNumChildren() == 0)
    {
        AdviceNote note;
        note.title = "Add arrangement markers";
        note.message = "Drop a few markers so Orvale can keep track of your song structure.";
        note.weight = 0.6f;
        note.ruleId = noMarkersRule;
        notes.add (note);
    }

    const double bpm = project.getBpm();

    // A tempo that is not a number fails both comparisons and fires nothing.
    if (bpm < 60.0 || bpm > 180.0)
    {
        AdviceNote note;
        note.title = "Check tempo";
        note.message = "The BPM looks far outside typical dance ranges; confirm the project tempo before mixing.";
        note.weight = 0.5f;
        note.ruleId = bpmRangeRule;
        notes.add (note);
    }

    return notes;
}

} // namespace orvale
