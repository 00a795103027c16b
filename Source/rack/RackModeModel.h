#pragma once

#include "rack/ModuleRegistry.h"

#include <cstdint>
#include <vector>

namespace orvale
{

/** What the rack shows, without a component: which modules are on, their
    grid order, the main view (the modules or the targets view) and the
    expanded module, with the rules between them (the graph becomes a footer
    beside other modules, a lone grid module expands by itself, only a grid
    module or the graph can expand). The rack applies what this decides to its
    components. Message thread only. */
class RackModeModel
{
public:
    enum class MainView
    {
        Modules = 0,
        Reference = 1
    };

    enum class ExpandedOrigin
    {
        None = 0,
        Automatic = 1,
        User = 2
    };

    /** What a lone module asks of the expanded view. */
    enum class AutoExpand
    {
        Nothing,
        Enter, // expand soleModule() automatically
        Exit   // close the automatic expansion
    };

    std::uint8_t mask() const noexcept { return enabledMask; }
    /** Keeps only the bits a session may store. */
    void setMask (std::uint8_t mask) noexcept { enabledMask = (std::uint8_t) (mask & ModuleRegistry::storedMaskBits()); }
    bool isActive (ModuleId id) const noexcept { return (enabledMask & ModuleRegistry::bitOf (id)) != 0; }

    const std::vector<ModuleId>& order() const noexcept { return moduleOrder; }
    void setOrder (std::vector<ModuleId> order) { moduleOrder = std::move (order); }

    MainView mainView() const noexcept { return view; }
    void setMainView (MainView v) noexcept { view = v; }

    bool isExpanded() const noexcept { return expanded; }
    ModuleId expandedModule() const noexcept { return expandedId; }
    ExpandedOrigin expandedOrigin() const noexcept { return origin; }
    void setExpanded (ModuleId id, ExpandedOrigin o) noexcept;
    void setExpandedOrigin (ExpandedOrigin o) noexcept { origin = o; }
    void clearExpanded() noexcept;

    /** Enabled modules of the grid order. */
    std::vector<ModuleId> activeModulesInOrder() const;
    /** The same without the graph when it is the footer. */
    std::vector<ModuleId> activeGridModulesInOrder() const;
    /** Beside other modules the graph is a strip under the grid. */
    bool graphIsFooter() const;
    bool isRightDockVisible() const noexcept { return view == MainView::Modules && isActive (ModuleId::Spectrograph); }

    /** A grid module that is on, in the modules view (the graph from the
        footer too). */
    bool canExpand (ModuleId id) const;
    /** The expanded module was switched off. */
    bool expandedIsStale() const;
    /** Whether a stored expanded module may be expanded again (any number). */
    bool canRestoreExpanded (int storedId) const;

    AutoExpand autoExpandStep() const;
    /** The module a lone-module expansion shows. */
    ModuleId soleModule() const;

private:
    std::uint8_t enabledMask = ModuleRegistry::storedMaskBits();
    std::vector<ModuleId> moduleOrder { ModuleRegistry::gridModules.begin(), ModuleRegistry::gridModules.end() };
    MainView view = MainView::Modules;
    bool expanded = false;
    ModuleId expandedId = ModuleId::Stereo;
    ExpandedOrigin origin = ExpandedOrigin::None;
};

} // namespace orvale
