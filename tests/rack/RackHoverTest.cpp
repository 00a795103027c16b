/*
 * Tests the relation weight RackHover gives a tile from its grid placement relative to a dominant
 * tile, and the animated glow and dim it derives from that. Placements are built with at, and
 * settle advances the animation in fixed 1/120 s steps.
 */
#include "rack/RackHover.h"

#include <gtest/gtest.h>

using orvale::ModuleId;
using orvale::RackHover;

namespace
{
using Placement = RackHover::TilePlacement;

// Column and row spans default to a single cell.
Placement at (ModuleId id, int col, int row, int colSpan = 1, int rowSpan = 1)
{
    Placement p;
    p.module = (std::uint8_t) id;
    p.col = col;
    p.row = row;
    p.colSpan = colSpan;
    p.rowSpan = rowSpan;
    return p;
}

void settle (RackHover& hover)
{
    // Capped at 2000 steps, about 16.7 s of simulated time, so an animation that never settles
    // still ends the loop and lets the assertions fail.
    for (int i = 0; i < 2000 && hover.isAnimating(); ++i)
        hover.step (1.0 / 120.0);
}
} // namespace

TEST (RackHover, NeighboursGiveWayByHowCloseTheySitToTheDominantTile)
{
    // A 4 x 4 grid with the dominant tile in the top-left corner.
    const auto top = at (ModuleId::Stereo, 0, 0);

    struct Case { const char* name; Placement p; float want; };
    const Case cases[] = {
        { "itself", top, 1.0f },
        { "same row", at (ModuleId::Spectrum, 2, 0), 0.6f },
        { "same column", at (ModuleId::Waveform, 0, 2), 0.6f },
        { "spanning into its row", at (ModuleId::Graph, 1, -1, 1, 2), 0.6f },
        { "diagonal neighbour", at (ModuleId::Oscilloscope, 1, 1), 0.35f },
        { "one cell between, diagonally", at (ModuleId::Graph, 2, 2), 0.35f },
        { "far corner", at (ModuleId::Graph, 3, 3), 0.15f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (RackHover::relation (c.p, &top), c.want) << c.name;

    // Without a dominant tile, every placement gets the lowest weight, 0.15.
    EXPECT_FLOAT_EQ (RackHover::relation (top, nullptr), 0.15f);
}

TEST (RackHover, TheHoveredTileGlowsItsNeighboursRecedeAndLeavingRestoresTheRest)
{
    const std::vector<Placement> grid { at (ModuleId::Stereo, 0, 0), at (ModuleId::Oscilloscope, 1, 0), at (ModuleId::Spectrum, 0, 1),
                                        at (ModuleId::Waveform, 1, 1) };
    RackHover hover;

    EXPECT_TRUE (hover.setHovered (ModuleId::Stereo));
    // setHovered returns true only when the hovered tile actually changes.
    EXPECT_FALSE (hover.setHovered (ModuleId::Stereo));
    settle (hover);

    const auto hovered = hover.lookFor (ModuleId::Stereo, grid);
    EXPECT_NEAR (hovered.glow, 1.0f, 0.002f);
    EXPECT_FLOAT_EQ (hovered.dim, 0.0f);

    const auto rowNeighbour = hover.lookFor (ModuleId::Oscilloscope, grid);
    const auto diagonal = hover.lookFor (ModuleId::Waveform, grid);
    // Dim is 0.03 + 0.11 * relation: 0.096 for the row neighbour and 0.0685 for the diagonal one.
    EXPECT_NEAR (rowNeighbour.dim, 0.03f + 0.11f * 0.6f, 0.003f);
    EXPECT_NEAR (diagonal.dim, 0.03f + 0.11f * 0.35f, 0.003f);
    EXPECT_NEAR (rowNeighbour.glow, 0.0f, 0.002f);

    // A tile that is not in the layout takes no dim from the others.
    EXPECT_FLOAT_EQ (hover.lookFor (ModuleId::Graph, grid).dim, 0.0f);

    // Clearing the hover lets every tile's glow and dim decay back to zero.
    hover.setHovered (std::nullopt);
    settle (hover);

    for (const auto& p : grid)
    {
        const auto look = hover.lookFor ((ModuleId) p.module, grid);
        EXPECT_NEAR (look.glow, 0.0f, 0.0005f) << (int) p.module;
        EXPECT_NEAR (look.dim, 0.0f, 0.0005f) << (int) p.module;
    }
}
