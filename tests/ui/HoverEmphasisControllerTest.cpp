/*
 * Tests a per-module hover animation where each module's emphasis is pulled by a spring toward 1
 * while hovered and toward 0 otherwise, advanced by step (dt) and read back through the emphasis,
 * velocity, dominant-index and animating queries. Single steps are traced to pin the constants:
 * stiffness 220, damping 24, a time step clamped to 1/240...1/24 s, and a 0.78 brake on velocity
 * once a value dips below -0.001. Hover indices clamp to the module range, and out-of-range
 * emphasis reads give zero.
 */
#include "ui/HoverEmphasisController.h"

#include <gtest/gtest.h>

#include <cmath>

using orvale::HoverEmphasisController;

TEST (HoverEmphasisController, NoModules)
{
    // A negative count is taken as no modules, so stepping reports no motion and no module
    // dominates.
    HoverEmphasisController c (-3);
    EXPECT_EQ (c.getModuleCount(), 0);
    EXPECT_FALSE (c.step (1.0 / 60.0));
    EXPECT_FALSE (c.isAnimating (0.0015f));
    EXPECT_EQ (c.getDominantIndex(), -1);
    EXPECT_EQ (c.getMaxEmphasis(), 0.0f);
}

TEST (HoverEmphasisController, IndicesAreClamped)
{
    HoverEmphasisController c (7);
    // With 7 modules an index above the range clamps to the last one (10 becomes 6), and one below
    // it becomes -1, no hover.
    c.setHoveredIndex (10);
    EXPECT_EQ (c.getHoveredIndex(), 6);
    c.setHoveredIndex (-5);
    EXPECT_EQ (c.getHoveredIndex(), -1);
    EXPECT_EQ (c.getEmphasis (-1), 0.0f);
    EXPECT_EQ (c.getEmphasis (7), 0.0f);

    c.setHoveredIndex (6);
    // Shrinking the module count clamps the hover again: 6 becomes 2 when only 3 modules remain.
    c.setModuleCount (3);
    EXPECT_EQ (c.getHoveredIndex(), 2);
}

TEST (HoverEmphasisController, FirstStepThenSettlesWithALittleOvershoot)
{
    HoverEmphasisController c (7);
    c.setHoveredIndex (2);
    EXPECT_TRUE (c.step (1.0 / 60.0));
    // Velocity is updated first, 0 + (1 - 0) * 220 / 60 = 3.667, and the emphasis then moves by
    // the new velocity, 3.667 / 60 = 0.0611.
    EXPECT_NEAR (c.getVelocity (2), 220.0f / 60.0f, 1.0e-4f);
    EXPECT_NEAR (c.getEmphasis (2), 220.0f / 3600.0f, 1.0e-4f);
    EXPECT_EQ (c.getEmphasis (1), 0.0f);

    float peak = 0.0f;
    int ticks = 1;

    // Capped at 600 ticks (10 s at 60 Hz) so a spring that never settles fails the test instead of
    // hanging it.
    while (c.isAnimating (0.0015f) && ticks < 600)
    {
        c.step (1.0 / 60.0);
        peak = std::max (peak, c.getEmphasis (2));
        ++ticks;
    }

    EXPECT_GT (peak, 1.0f);          // underdamped: it overshoots
    EXPECT_LT (peak, 1.1f);
    EXPECT_NEAR (ticks, 26, 8);      // about 26 ticks at 60 Hz
    EXPECT_NEAR (c.getEmphasis (2), 1.0f, 0.0015f);
    EXPECT_EQ (c.getDominantIndex(), 2);
}

TEST (HoverEmphasisController, TimeStepIsClamped)
{
    // 0.5 s is stepped as 1/24 s, 0 as 1/240 s: compare with explicit steps.
    for (auto [dt, effective] : { std::pair { 0.5, 1.0 / 24.0 }, std::pair { 0.0, 1.0 / 240.0 } })
    {
        HoverEmphasisController a (1), b (1);
        a.setHoveredIndex (0);
        b.setHoveredIndex (0);
        a.step (dt);
        b.step (effective);
        // EXPECT_EQ rather than NEAR: a clamped step must run exactly the arithmetic of the
        // explicit one.
        EXPECT_EQ (a.getEmphasis (0), b.getEmphasis (0)) << dt;
        EXPECT_EQ (a.getVelocity (0), b.getVelocity (0)) << dt;
    }
}

TEST (HoverEmphasisController, DecayStaysInsideItsClampsAndBrakesBelowZero)
{
    HoverEmphasisController c (2);
    c.setHoveredIndex (0);

    // Forty 1/24 s steps, about 1.7 s, let the hovered spring settle near 1 before the hover is
    // dropped.
    for (int i = 0; i < 40; ++i)
        c.step (1.0 / 24.0);

    // Fine steps, as a fast display would take: the undershoot below zero is
    // then deep enough (about -0.004) to reach the brake.
    c.setHoveredIndex (-1);
    bool sawBrake = false;
    constexpr float h = 1.0f / 240.0f;

    for (int i = 0; i < 800; ++i)
    {
        const float before = c.getVelocity (0);
        const float x0 = c.getEmphasis (0);
        c.step (h);
        const float x = c.getEmphasis (0);
        // ASSERT stops at the first step that leaves the -0.12...1.2 band instead of reporting
        // hundreds.
        ASSERT_GE (x, -0.12f);
        ASSERT_LE (x, 1.2f);

        if (x <= -0.001f)
        {
            // The brake applies to the velocity just computed.
            const float unbraked = before + ((0.0f - x0) * 220.0f - 24.0f * before) * h;
            EXPECT_NEAR (c.getVelocity (0), unbraked * 0.78f, 1.0e-4f);
            sawBrake = true;
        }
    }

    EXPECT_TRUE (sawBrake);
    EXPECT_FALSE (c.isAnimating (0.0015f));
}

TEST (HoverEmphasisController, ResetClearsValuesVelocitiesAndHover)
{
    HoverEmphasisController c (4);
    c.setHoveredIndex (1);
    c.step (1.0 / 60.0);
    ASSERT_EQ (c.getDominantIndex(), 1);
    // Values, velocities and hover are all cleared together, so nothing is left animating.
    c.reset();
    EXPECT_EQ (c.getDominantIndex(), -1);
    EXPECT_EQ (c.getHoveredIndex(), -1);
    EXPECT_EQ (c.getVelocity (1), 0.0f);
    EXPECT_FALSE (c.isAnimating (0.0015f));
}
