#pragma once

#include "arrangement/RuleEngine.h"

#include <functional>

namespace orvale
{

/** Runs the rules on request and hands the advice to whoever listens (the
    open editor). Calls the callback on the caller's thread. */
class AdvisorService
{
public:
    std::function<void (const juce::Array<AdviceNote>&)> onAdviceUpdated;

    void recompute (const ProjectState& project);
    void clear();

private:
    RuleEngine engine;
};

} // namespace orvale
