/*
 * Checks a project against two fixed rules and returns a note for each that fires, the markers
 * rule first.
 */
#include "arrangement/RuleEngine.h"

namespace orvale
{
namespace
{
AdviceNote note (const char* ruleId, const char* title, const char* message, float weight)
{
    AdviceNote n;
    n.title = title;
    n.message = message;
    n.weight = weight;
    n.ruleId = ruleId;
    return n;
}
} // namespace

juce::Array<AdviceNote> RuleEngine::evaluate (const ProjectState& project) const
{
    juce::Array<AdviceNote> notes;
    const auto markers = project.getMarkersNode();

    if (! markers.isValid() || markers.getNumChildren() == 0)
        notes.add (note (noMarkersRule, "Add arrangement markers", "Drop a few markers so Orvale can keep track of your song structure.", 0.6f));

    // The tempo note fires outside 60...180 BPM, so 58 adds it while 60 and 180 do not; an absent
    // or empty markers node adds the markers note.
    const double bpm = project.getBpm();

    // A tempo that is not a number fails both comparisons and fires nothing.
    if (bpm < 60.0 || bpm > 180.0)
        notes.add (note (bpmRangeRule, "Check tempo", "The BPM looks far outside typical dance ranges; confirm the project tempo before mixing.", 0.5f));

    return notes;
}

} // namespace orvale
