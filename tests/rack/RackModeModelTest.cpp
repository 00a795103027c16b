/*
 * Tests RackModeModel, which takes an enabled-module bitmask and a main view and derives from them
 * the grid modules, whether the graph is a footer, which modules may expand and what the automatic
 * expansion should do. Each case sets the mask first, then the view or the expansion, and then
 * queries the model. The model is also tested on stale expansions, on restoring stored ids and on
 * the bits ModuleRegistry keeps. maskOf builds masks from module ids.
 */
#include "rack/RackModeModel.h"

#include <gtest/gtest.h>

using orvale::ModuleId;
using orvale::ModuleRegistry;
using orvale::RackModeModel;

namespace
{
// ORs each module's registry bit into the mask. The cast back to uint8 is needed because |
// promotes its operands to int.
std::uint8_t maskOf (std::initializer_list<ModuleId> ids)
{
    std::uint8_t m = 0;

    for (auto id : ids)
        m = (std::uint8_t) (m | ModuleRegistry::bitOf (id));

    return m;
}
} // namespace

TEST (RackModeModel, TheGraphIsAFooterBesideOtherModulesAndExpandsFromEveryLayout)
{
    struct Case { std::uint8_t mask; bool reference; bool footer; bool graphCanExpand; bool stereoCanExpand; std::size_t gridTiles; };

    // The graph alone is not a footer and can expand. Beside Stereo it becomes the footer and is
    // not counted among the grid tiles. In the Reference view nothing can expand and both modules
    // count as tiles.
    const Case cases[] = {
        { maskOf ({ ModuleId::Graph }), false, false, true, false, 1 },
        { maskOf ({ ModuleId::Graph, ModuleId::Stereo }), false, true, true, true, 1 },
        { maskOf ({ ModuleId::Graph, ModuleId::Stereo, ModuleId::Spectrum }), false, true, true, true, 2 },
        // The spectrograph sits in its dock: it neither counts as a grid
        // module nor keeps the graph from being the only one.
        { maskOf ({ ModuleId::Graph, ModuleId::Spectrograph }), false, false, true, false, 1 },
        { maskOf ({ ModuleId::Graph, ModuleId::Stereo }), true, false, false, false, 2 },
        { 0, false, false, false, false, 0 },
    };

    for (const auto& c : cases)
    {
        // Each case uses a fresh model, so no expansion carries over from the previous one.
        RackModeModel m;
        m.setMask (c.mask);
        m.setMainView (c.reference ? RackModeModel::MainView::Reference : RackModeModel::MainView::Modules);
        EXPECT_EQ (m.graphIsFooter(), c.footer) << (int) c.mask;
        EXPECT_EQ (m.canExpand (ModuleId::Graph), c.graphCanExpand) << (int) c.mask;
        EXPECT_EQ (m.canExpand (ModuleId::Stereo), c.stereoCanExpand) << (int) c.mask;
        // The spectrograph and the meters never expand, whatever the mask.
        EXPECT_FALSE (m.canExpand (ModuleId::Spectrograph));
        EXPECT_FALSE (m.canExpand (ModuleId::Meters));
        EXPECT_EQ (m.activeGridModulesInOrder().size(), c.gridTiles) << (int) c.mask;
    }
}

TEST (RackModeModel, ALoneModuleExpandsByItselfAndOnlyAnAutomaticExpansionCloses)
{
    using Origin = RackModeModel::ExpandedOrigin;
    using Step = RackModeModel::AutoExpand;
    struct Case { std::uint8_t mask; bool expanded; ModuleId shown; Origin origin; Step want; };

    const auto two = maskOf ({ ModuleId::Stereo, ModuleId::Spectrum });
    // The spectrograph is docked, which makes Spectrum the only grid module in this mask.
    const auto lone = maskOf ({ ModuleId::Spectrum, ModuleId::Spectrograph });

    // Enter, Nothing and Exit depend on three things: whether exactly one grid module remains,
    // whether the shown module is that one, and whether the expansion was automatic or made by the
    // user.
    const Case cases[] = {
        { lone, false, ModuleId::Stereo, Origin::None, Step::Enter },
        { lone, true, ModuleId::Spectrum, Origin::Automatic, Step::Nothing },
        // The lone module changed: the automatic expansion follows it...
        { lone, true, ModuleId::Stereo, Origin::Automatic, Step::Enter },
        // ...a user's expansion stays.
        { lone, true, ModuleId::Stereo, Origin::User, Step::Nothing },
        { two, true, ModuleId::Stereo, Origin::Automatic, Step::Exit },
        { two, true, ModuleId::Stereo, Origin::User, Step::Nothing },
        { two, false, ModuleId::Stereo, Origin::None, Step::Nothing },
    };

    for (const auto& c : cases)
    {
        RackModeModel m;
        m.setMask (c.mask);

        if (c.expanded)
            m.setExpanded (c.shown, c.origin);

        EXPECT_EQ (m.autoExpandStep(), c.want) << (int) c.mask << " " << (int) c.shown << " " << (int) c.origin;
    }

    RackModeModel m;
    m.setMask (lone);
    // The docked spectrograph is ignored, so Spectrum is the sole module.
    EXPECT_EQ (m.soleModule(), ModuleId::Spectrum);
}

TEST (RackModeModel, AnExpansionGoesStaleWhenItsModuleLeavesTheGrid)
{
    RackModeModel m;
    m.setMask (maskOf ({ ModuleId::Graph }));
    m.setExpanded (ModuleId::Graph, RackModeModel::ExpandedOrigin::User);
    EXPECT_FALSE (m.expandedIsStale());

    // Expanded by the user, the graph stays so beside another module (it
    // would be the footer in the grid).
    m.setMask (maskOf ({ ModuleId::Graph, ModuleId::Waveform }));
    EXPECT_FALSE (m.expandedIsStale());

    m.setExpanded (ModuleId::Waveform, RackModeModel::ExpandedOrigin::User);
    m.setMask (maskOf ({ ModuleId::Graph }));
    // The expanded module is no longer in the mask, so the expansion counts as stale.
    EXPECT_TRUE (m.expandedIsStale()) << "the waveform was switched off";

    m.clearExpanded();
    EXPECT_FALSE (m.expandedIsStale());
    // Clearing also resets the origin to None.
    EXPECT_EQ (m.expandedOrigin(), RackModeModel::ExpandedOrigin::None);

    // Stored numbers from outside: only a shown grid module comes back.
    m.setMask (maskOf ({ ModuleId::Stereo, ModuleId::Spectrograph }));

    // canRestoreExpanded takes a raw int from outside and refuses each of these numbers under this
    // mask.
    for (int stored : { -1, 4, 5, 7, 200 })
        EXPECT_FALSE (m.canRestoreExpanded (stored)) << stored;

    // Stereo is in the mask and is a grid module, so it can be restored.
    EXPECT_TRUE (m.canRestoreExpanded (0));
    EXPECT_FALSE (m.canRestoreExpanded (2)) << "the spectrum is off";

    m.setMask (0xFF);
    // Bits beyond storedMaskBits are dropped by setMask.
    EXPECT_EQ (m.mask(), ModuleRegistry::storedMaskBits()) << "the meters' bit is never stored";

    // A number that is no module is never on and never expands.
    for (int bad : { 7, 9, 200, 255 })
    {
        // Casting these ints to ModuleId gives no real module, so every query returns false.
        EXPECT_FALSE (m.isActive ((ModuleId) bad)) << bad;
        EXPECT_FALSE (m.canExpand ((ModuleId) bad)) << bad;
        EXPECT_FALSE (ModuleRegistry::isGrid ((ModuleId) bad)) << bad;
    }
}
