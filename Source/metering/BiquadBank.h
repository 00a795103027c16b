#pragma once

#include <juce_dsp/juce_dsp.h>

namespace orvale
{

/** Four independent biquads (transposed direct form II, float, as
    juce::dsp::IIR::Filter computes them) run in one pass, each over a signal
    of its own. A biquad's samples form one chain of dependent operations;
    four chains side by side keep the processor busy while each waits on its
    own, and the lanes can share vector registers. Like JUCE's filter, a state
    below 1e-8 is snapped to zero after each block, so that silence settles
    to exact zeros. One thread at a time. */
class BiquadBank
{
public:
    static constexpr int lanes = 4;

    /** Second-order coefficients (JUCE's normalised b0, b1, b2, a1, a2);
        other orders are ignored. */
    void setCoefficients (int lane, const juce::dsp::IIR::Coefficients<float>& coefficients) noexcept;

    void reset() noexcept;

    /** Lane k filters inputs[k] into outputs[k] (which may be the same
        array). Every lane takes numSamples samples. */
    void process (const float* const (&inputs)[lanes], float* const (&outputs)[lanes], int numSamples) noexcept;

private:
    alignas (16) float b0[lanes] { 1.0f, 1.0f, 1.0f, 1.0f };
    alignas (16) float b1[lanes] {}, b2[lanes] {}, a1[lanes] {}, a2[lanes] {};
    alignas (16) float z1[lanes] {}, z2[lanes] {};
};

} // namespace orvale
