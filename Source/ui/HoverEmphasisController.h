#pragma once

#include <vector>

namespace orvale
{

/** One damped spring per module pulling an emphasis value towards 1 for the
    hovered module and 0 for the others: the physics behind the rack's hover
    swell. Framework-free; the rack steps it from its timer. */
class HoverEmphasisController
{
public:
    explicit HoverEmphasisController (int moduleCount);

    void setModuleCount (int n);
    int getModuleCount() const noexcept { return (int) emphasis.size(); }

    /** Clamped to -1 (none) ... count - 1. */
    void setHoveredIndex (int index) noexcept;
    int getHoveredIndex() const noexcept { return hoveredIndex; }

    /** 0 outside 0 ... count - 1. */
    float getEmphasis (int index) const noexcept;
    float getVelocity (int index) const noexcept;
    /** The largest value, never below 0. */
    float getMaxEmphasis() const noexcept;
    /** The index of the largest value above 0 (the lowest on a tie), or -1. */
    int getDominantIndex() const noexcept;
    bool isAnimating (float epsilon) const noexcept;
    float targetForIndex (int index) const noexcept;

    /** Advances every spring by dt seconds (clamped to 1/240 ... 1/24);
        true when a value moved by more than 0.0002. */
    bool step (double dt) noexcept;

    void reset() noexcept;

    const float stiffness = 220.0f;
    const float damping = 24.0f;
    const float maxEmphasis = 1.2f;

private:
    int hoveredIndex = -1;
    std::vector<float> emphasis, velocity;
};

} // namespace orvale
