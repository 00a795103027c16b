/*
 * Answers the rack's layout questions from four pieces of state: the enabled-module mask, the grid
 * order, the main view and the expanded module with its origin. Each query rebuilds the active
 * list by filtering moduleOrder through the mask, so callers set state and then ask, with no
 * cached result to refresh.
 */
#include "rack/RackModeModel.h"

#include <algorithm>

namespace orvale
{

void RackModeModel::setExpanded (ModuleId id, ExpandedOrigin o) noexcept
{
    expanded = true;
    expandedId = id;
    origin = o;
}

void RackModeModel::clearExpanded() noexcept
{
    expanded = false;
    origin = ExpandedOrigin::None;
}

std::vector<ModuleId> RackModeModel::activeModulesInOrder() const
{
    std::vector<ModuleId> m;

    for (auto id : moduleOrder)
        if (isActive (id))
            m.push_back (id);

    return m;
}

std::vector<ModuleId> RackModeModel::activeGridModulesInOrder() const
{
    auto m = activeModulesInOrder();

    // Example: with Graph and Stereo on in the modules view, only Stereo is left in the grid list;
    // Graph alone on stays in it.
    if (graphIsFooter())
        m.erase (std::remove (m.begin(), m.end(), ModuleId::Graph), m.end());

    return m;
}

bool RackModeModel::graphIsFooter() const
{
    return view == MainView::Modules && isActive (ModuleId::Graph) && activeModulesInOrder().size() > 1;
}

bool RackModeModel::canExpand (ModuleId id) const
{
    if (view == MainView::Reference || ! ModuleRegistry::isValid ((int) id) || ! ModuleRegistry::entry (id).canExpand || ! isActive (id))
        return false;

    // The graph expands from the footer too: its history is what one reads
    // at full size.
    return true;
}

bool RackModeModel::expandedIsStale() const
{
    return expanded && ! isActive (expandedId);
}

bool RackModeModel::canRestoreExpanded (int storedId) const
{
    return ModuleRegistry::isValid (storedId) && canExpand ((ModuleId) storedId);
}

RackModeModel::AutoExpand RackModeModel::autoExpandStep() const
{
    const auto m = activeModulesInOrder();

    // One module on: enter when nothing is expanded or when an automatic expansion shows another
    // module; a user expansion stays.
    if (m.size() == 1)
        return (! expanded || (origin == ExpandedOrigin::Automatic && expandedId != m[0])) ? AutoExpand::Enter : AutoExpand::Nothing;

    return expanded && origin == ExpandedOrigin::Automatic ? AutoExpand::Exit : AutoExpand::Nothing;
}

ModuleId RackModeModel::soleModule() const
{
    const auto m = activeModulesInOrder();
    return m.empty() ? ModuleId::Stereo : m.front();
}

} // namespace orvale
