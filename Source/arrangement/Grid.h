#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvale::grid
{

struct GridParams
{
    double bpm = 120.0;
    int beatsPerBar = 4;
    double sampleRate = 48000.0;
    long long totalSamples = 0;
    double offsetBars = 0.0;

    /** Finite tempo, beats per bar and rate above 0, a finite offset, a
        length of 0 or more and a bar of at least one sample: anything else
        describes no grid. */
    bool isValid() const noexcept;
    /** Exact equality of all five (a NaN never matches). */
    bool sameAs (const GridParams& other) const noexcept;
};

struct ScaledSection
{
    std::string label;
    int startBar = 1, endBar = 1;
    long long startSample = 0, endSample = 0;
    std::optional<std::string> color;
    int bars = 0;
    bool truncated = false;
};

/** Bars, seconds and samples at a constant tempo and time signature, and
    the sample range of every bar of a recording. Parameters that describe
    no grid (see GridParams::isValid) give an empty table and no sections. */
class Grid
{
public:
    static constexpr long long maxBarIndex = 10000000;

    explicit Grid (const GridParams& params);

    double barsToSeconds (double bars) const noexcept { return bars * secondsPerBar; }
    long long barsToSamples (double bars) const noexcept;
    double samplesToBars (long long samples) const noexcept { return (double) samples / samplesPerBar; }
    double barAtSample (long long samples) const noexcept;

    std::vector<ScaledSection> scaleTemplateSections (const std::vector<std::pair<std::string, int>>& sections, const GridParams& params,
                                                      const std::vector<std::optional<std::string>>& colors) const;

    const GridParams& getParams() const noexcept { return params; }
    double getSecondsPerBar() const noexcept { return secondsPerBar; }
    double getSamplesPerBar() const noexcept { return samplesPerBar; }
    long long getSamplesPerBarRounded() const noexcept { return samplesPerBarRounded; }
    const std::vector<std::pair<long long, long long>>& getBarTable() const noexcept { return lut; }

private:
    void buildLUT();

    GridParams params;
    double secondsPerBar = 0.0, samplesPerBar = 0.0;
    long long samplesPerBarRounded = 0;
    std::vector<std::pair<long long, long long>> lut;
};

} // namespace orvale::grid
