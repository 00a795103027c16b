/*
 * Checks which advice rules RuleEngine raises for a project's bpm and marker count, and that
 * AdvisorService reports its results only through its onAdviceUpdated callback.
 */
#include "arrangement/AdvisorService.h"

#include <gtest/gtest.h>

#include <limits>

using orvale::AdvisorService;
using orvale::ProjectState;
using orvale::RuleEngine;

namespace
{
// Returns the rule ids in the order evaluate emits them, for a project at the given bpm with that
// many markers.
juce::StringArray rulesFor (double bpm, int markers)
{
    ProjectState project;
    project.setBpm (bpm);

    for (int i = 0; i < markers; ++i)
        project.addMarker (1.0 + i, "M", {});

    juce::StringArray ids;

    for (const auto& note : RuleEngine().evaluate (project))
        ids.add (note.ruleId);

    return ids;
}
} // namespace

TEST (RuleEngine, Rules)
{
    EXPECT_EQ (rulesFor (120.0, 0), juce::StringArray ({ RuleEngine::noMarkersRule }));
    EXPECT_EQ (rulesFor (59.9, 1), juce::StringArray ({ RuleEngine::bpmRangeRule }));
    // 60 and 180 both pass, so the accepted bpm range includes both ends; 200 with no markers
    // raises both rules, no-markers first.
    EXPECT_TRUE (rulesFor (60.0, 1).isEmpty());
    EXPECT_TRUE (rulesFor (180.0, 1).isEmpty());
    EXPECT_EQ (rulesFor (200.0, 0), juce::StringArray ({ RuleEngine::noMarkersRule, RuleEngine::bpmRangeRule }));

    ProjectState fresh;
    const auto notes = RuleEngine().evaluate (fresh);
    ASSERT_EQ (notes.size(), 1);
    EXPECT_EQ (notes[0].title, "Add arrangement markers");
    EXPECT_FLOAT_EQ (notes[0].weight, 0.6f);
    EXPECT_EQ (notes[0].category, 1);
    // Evaluating is read-only: the project gains no markers.
    EXPECT_FALSE (fresh.getState().getChildWithName ("markers").isValid() && fresh.getState().getChildWithName ("markers").getNumChildren() > 0);
}

TEST (RuleEngine, TheAdvisorCallsOnlyAListener)
{
    ProjectState project;
    AdvisorService advisor;
    advisor.recompute (project); // nobody listens: nothing happens

    std::vector<int> sizes;
    advisor.onAdviceUpdated = [&] (const juce::Array<orvale::AdviceNote>& notes) { sizes.push_back (notes.size()); };
    advisor.recompute (project);
    // clear delivers an empty list, hence the sizes 1 and then 0.
    advisor.clear();
    EXPECT_EQ (sizes, (std::vector<int> { 1, 0 }));
}
