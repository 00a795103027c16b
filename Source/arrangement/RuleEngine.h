#pragma once

#include "arrangement/AdviceNote.h"
#include "arrangement/ProjectState.h"

namespace orvale
{

/** Looks at the project and gives advice, in rule order. Stateless. */
class RuleEngine
{
public:
    static constexpr const char* noMarkersRule = "rules/basic/no_markers";
    static constexpr const char* bpmRangeRule = "rules/basic/bpm_range";

    juce::Array<AdviceNote> evaluate (const ProjectState& project) const;
};

} // namespace orvale
