/*
 * Runs the rules only when a listener is set; clearing sends the listener an empty list.
 */
#include "arrangement/AdvisorService.h"

namespace orvale
{

void AdvisorService::recompute (const ProjectState& project)
{
    if (onAdviceUpdated)
        onAdviceUpdated (engine.evaluate (project));
}

void AdvisorService::clear()
{
    if (onAdviceUpdated)
        onAdviceUpdated ({});
}

} // namespace orvale
