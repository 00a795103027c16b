#pragma once

#include "StereoTapBuffer.h"

#include <array>
#include <cstdint>

namespace orvale
{

/** Measures a window of stereo tap samples each time analyse is called (once
    per goniometer tick, message thread): RMS and peaks of left, right, mid and
    side, correlation, width, side share, balance and mono delta, smoothed
    correlation and width with a 900-entry history, decaying peak holds. */
class StereoAnalysisEngine
{
public:
    enum class SmoothingMode : std::uint8_t
    {
        Fast = 0,
        Med = 1,
        Slow = 2
    };

    static constexpr int historySize = 900;
    static constexpr int maxSamples = 8192;
    static constexpr int minWindow = 64;
    static constexpr float inputLimit = 1.25f;
    static constexpr float heldPeakDecay = 0.996f;

    /** The alpha of a smoothing preset. */
    static float alphaFor (SmoothingMode mode) noexcept;
    static const char* labelFor (SmoothingMode mode) noexcept;

    /** Measures the newest window of samples; nothing for null or count < 1. */
    void analyse (const StereoTapBuffer::Sample* samples, int count) noexcept;

    /** Sets a preset and its alpha. */
    void setSmoothingMode (SmoothingMode mode) noexcept;

    /** At least 8000 Hz. */
    void setSampleRate (double rate) noexcept;

    /** "Reset Peaks". */
    void resetHeldPeaks() noexcept;

    /** Tap samples in the analysis window for a call with count samples. */
    int windowFor (int count) const noexcept;

    struct Lanes
    {
        float left = 0.0f, right = 0.0f, mid = 0.0f, side = 0.0f;
    };

    Lanes rms, peaks, heldPeaks;
    float correlation = 0.0f;
    float smoothedCorrelation = 0.0f;
    float sideToMidRatio = 0.0f;
    float width = 0.0f;
    float smoothedWidth = 0.0f;
    float sideShare = 0.0f;
    float balanceDb = 0.0f;
    float monoDeltaDb = 0.0f;
    std::array<float, historySize> correlationHistory {};
    std::array<float, historySize> widthHistory {};
    int historyIndex = 0;
    double sampleRate = 48000.0;
    int tapDecimation = 2;
    float alpha = 0.24f;
    SmoothingMode smoothingMode = SmoothingMode::Med;
};

} // namespace orvale
