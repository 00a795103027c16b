/*
 * Keeps one emphasis value and one velocity per module in parallel arrays sized together by
 * setModuleCount. setHoveredIndex picks the module whose target is 1, and step moves every value
 * towards its target with a damped spring. Values may overshoot up to maxEmphasis or dip to
 * lowestEmphasis, and isAnimating tells the caller whether another step is worth taking.
 */
#include "HoverEmphasisController.h"

#include <algorithm>
#include <cmath>

namespace orvale
{

namespace
{
constexpr float lowestEmphasis = -0.12f;
constexpr float boundaryBrake = 0.78f;
constexpr float movedBy = 0.0002f;
} // namespace

HoverEmphasisController::HoverEmphasisController (int moduleCount)
{
    setModuleCount (moduleCount);
}

void HoverEmphasisController::setModuleCount (int n)
{
    n = std::max (n, 0);
    // Resizing discards all motion, so every value and velocity starts again at rest at 0.
    emphasis.assign ((size_t) n, 0.0f);
    velocity.assign ((size_t) n, 0.0f);
    hoveredIndex = std::clamp (hoveredIndex, -1, n - 1);
}

void HoverEmphasisController::setHoveredIndex (int index) noexcept
{
    hoveredIndex = std::clamp (index, -1, getModuleCount() - 1);
}

float HoverEmphasisController::getEmphasis (int index) const noexcept
{
    return index >= 0 && index < getModuleCount() ? emphasis[(size_t) index] : 0.0f;
}

float HoverEmphasisController::getVelocity (int index) const noexcept
{
    return index >= 0 && index < getModuleCount() ? velocity[(size_t) index] : 0.0f;
}

float HoverEmphasisController::getMaxEmphasis() const noexcept
{
    float largest = 0.0f;

    for (const float e : emphasis)
        largest = std::max (largest, e);

    return largest;
}

int HoverEmphasisController::getDominantIndex() const noexcept
{
    int dominant = -1;
    float largest = 0.0f;

    for (int i = 0; i < getModuleCount(); ++i)
    {
        if (emphasis[(size_t) i] > largest)
        {
            largest = emphasis[(size_t) i];
            dominant = i;
        }
    }

    return dominant;
}

float HoverEmphasisController::targetForIndex (int index) const noexcept
{
    return hoveredIndex >= 0 && index == hoveredIndex ? 1.0f : 0.0f;
}

bool HoverEmphasisController::isAnimating (float epsilon) const noexcept
{
    // Velocity gets a looser bound of three times epsilon, so a spring passing through its target
    // at speed still counts as moving.
    for (int i = 0; i < getModuleCount(); ++i)
        if (std::abs (emphasis[(size_t) i] - targetForIndex (i)) > epsilon || std::abs (velocity[(size_t) i]) > 3.0f * epsilon)
            return true;

    return false;
}

bool HoverEmphasisController::step (double dt) noexcept
{
    if (emphasis.empty())
        return false;

    // Frame gaps are clamped, so a 0.2 s stall advances only 1/24 s and cannot throw a value in
    // one huge step.
    const auto h = std::clamp ((float) dt, 1.0f / 240.0f, 1.0f / 24.0f);
    bool moved = false;

    // Flat arrays and no branches but the brake, so the loop can run in
    // vector lanes.
    for (size_t i = 0; i < emphasis.size(); ++i)
    {
        const float target = targetForIndex ((int) i);
        const float before = emphasis[i];
        // Velocity is updated first and the new velocity then moves the value. From rest with
        // target 1 and h = 1/60, v = 220/60 ≈ 3.67 and x ≈ 0.061.
        float v = velocity[i] + ((target - before) * stiffness - damping * velocity[i]) * h;
        float x = std::clamp (before + v * h, lowestEmphasis, maxEmphasis);

        // Below 0, or within 0.001 of maxEmphasis, velocity is cut to 78 %, so a value pressed
        // against a bound bleeds off speed instead of keeping it.
        if (x <= -0.001f || x >= maxEmphasis - 0.001f)
            v *= boundaryBrake;

        emphasis[i] = x;
        velocity[i] = v;
        moved = moved || std::abs (x - before) > movedBy;
    }

    return moved;
}

void HoverEmphasisController::reset() noexcept
{
    std::fill (emphasis.begin(), emphasis.end(), 0.0f);
    std::fill (velocity.begin(), velocity.end(), 0.0f);
    hoveredIndex = -1;
}

} // namespace orvale
