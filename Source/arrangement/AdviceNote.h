#pragma once

#include <juce_core/juce_core.h>

namespace orvale
{

/** One piece of arrangement advice. */
struct AdviceNote
{
    juce::String title;
    juce::String message;
    juce::StringArray evidence, suggestions, tags;
    int category = 1;
    float weight = 0.0f;
    juce::int64 createdMs = 0;
    juce::String ruleId;
};

} // namespace orvale
