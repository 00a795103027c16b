#pragma once

#include <array>
#include <cstdint>

namespace orvale
{

/** Readings of the programme since the last reset that the loudness meter
    does not keep itself: the largest momentary and short-term loudness, the
    peak-to-short-term-loudness ratio (PSR), the programme's RMS level and its
    noise floor. The live analyser and the file analyser feed it the same way,
    in steps of 100 ms that start at the reset, so both read the same values
    from the same audio. Values that have no reading yet are -120. One thread
    at a time; nothing allocates. */
class ProgrammeStatistics
{
public:
    static constexpr float missing = -120.0f;
    static constexpr double stepSeconds = 0.1;
    /** PSR relates short-term loudness to the true peak of the same 3 s. */
    static constexpr int psrSteps = 30;
    /** The noise floor is the quietest 500 ms that is not digital silence. */
    static constexpr int floorSteps = 5;

    /** Sets the step length for the rate and resets. */
    void prepare (double sampleRate, int numChannels) noexcept;
    void reset() noexcept;

    /** Frames that may still be added before the current step completes. */
    int framesToStepEnd() const noexcept { return stepFrames - framesInStep; }

    /** Adds frames that lie within the current step (at most
        framesToStepEnd()), interleaved with `channels` values each, and the
        largest true peak among them (dBTP). True when they complete the
        step: the caller then reads its loudness windows and calls endStep. */
    bool addFrames (const float* interleaved, int channels, int frames, float truePeakDbtp) noexcept;

    /** Closes the step just completed with the momentary and short-term
        loudness at its end (as the meter reads them, -120 for none). */
    void endStep (float momentaryLufs, float shortTermLufs) noexcept;

    /** Closes the step just completed from its own loudness alone (a
        file's meter reads its last 100 ms for a fraction of a window's
        cost): momentary and short-term loudness are the mean energy of the
        last 4 and 30 steps, as their windows hold them at the step's end. */
    void endStepFromItsLoudness (float stepLufs) noexcept;

    /** Stands for frames of digital silence after the meter has settled in
        it: its loudness windows read nothing, so the steps close by
        themselves. */
    void addSettledSilence (std::int64_t frames) noexcept;

    float getMaxMomentaryLufs() const noexcept { return maxMomentary; }
    float getMaxShortTermLufs() const noexcept { return maxShortTerm; }
    /** The true-peak maximum of the last 3 s minus the short-term loudness
        at the end of the last step. */
    float getPsrDb() const noexcept { return psr; }
    /** The RMS level of every sample since the reset, all channels. */
    float getRmsDbfs() const noexcept;
    /** The largest sample magnitude since the reset, any channel, in dBFS
        and as a linear value. */
    float getSamplePeakDbfs() const noexcept;
    float getLargestSample() const noexcept { return largestSample; }
    /** The quietest 500 ms RMS level that held no step of digital silence. */
    float getNoiseFloorDbfs() const noexcept { return noiseFloor; }

    /** The step closed last: its loudness windows at its end (-120 for no
        reading), the largest true peak and sample in it, and whether it held
        anything but digital silence. */
    struct ClosedStep
    {
        float momentaryLufs = missing, shortTermLufs = missing, truePeakDbtp = missing, samplePeakDbfs = missing;
        bool sound = false;
    };

    const ClosedStep& getLastStep() const noexcept { return lastStep; }
    /** Steps closed since preparation; a reset does not start it again. */
    std::uint64_t getStepsClosed() const noexcept { return stepsClosed; }

    /** PLR: the programme's true-peak maximum minus its integrated
        loudness, -120 while either has no reading. */
    static float plrDb (float truePeakProgrammeDbtp, float integratedLufs) noexcept;

private:
    bool isReading (float lufs, double windowSeconds) const noexcept;
    void closeStep (float momentaryLufs, float shortTermLufs) noexcept;

    double sampleRate = 48000.0;
    int channels = 2;
    int stepFrames = 4800;
    int energyIndex = 0;
    int framesInStep = 0;
    std::int64_t framesSinceReset = 0;

    // The step being filled.
    float stepPeakDbtp = missing, stepLargest = 0.0f;
    ClosedStep lastStep;
    std::uint64_t stepsClosed = 0;
    double stepSquares = 0.0;
    std::int64_t stepValues = 0;
    bool stepHasSound = false;

    std::array<float, psrSteps> peakRing {};
    std::array<double, psrSteps> energyRing {}; // of the steps, for endStepFromItsLoudness
    int peakIndex = 0;

    struct FloorStep
    {
        double meanSquare = 0.0;
        bool sound = false;
    };
    std::array<FloorStep, floorSteps> floorRing {};
    int floorIndex = 0, floorFilled = 0;

    float largestSample = 0.0f;
    double totalSquares = 0.0;
    std::int64_t totalValues = 0;

    float maxMomentary = missing, maxShortTerm = missing, psr = missing, noiseFloor = missing;
};

} // namespace orvale
