/*
 * Runs four second-order IIR filters in lockstep, sample by sample, each with its own coefficients
 * and with two state values per lane carried between process calls.
 */
#include "BiquadBank.h"

namespace orvale
{

void BiquadBank::setCoefficients (int lane, const juce::dsp::IIR::Coefficients<float>& coefficients) noexcept
{
    if (lane < 0 || lane >= lanes || coefficients.getFilterOrder() != 2)
        return;

    // For a second-order filter the raw array holds b0, b1, b2, a1 and a2 in that order.
    const float* k = coefficients.getRawCoefficients();
    b0[lane] = k[0];
    b1[lane] = k[1];
    b2[lane] = k[2];
    a1[lane] = k[3];
    a2[lane] = k[4];
}

void BiquadBank::reset() noexcept
{
    for (int k = 0; k < lanes; ++k)
        z1[k] = z2[k] = 0.0f;
}

void BiquadBank::process (const float* const (&inputs)[lanes], float* const (&outputs)[lanes], int n) noexcept
{
    // The state is copied into locals for the block and written back once at the end.
    alignas (16) float s1[lanes], s2[lanes];

    for (int k = 0; k < lanes; ++k)
    {
        s1[k] = z1[k];
        s2[k] = z2[k];
    }

    for (int i = 0; i < n; ++i)
    {
        alignas (16) float x[lanes], y[lanes];

        for (int k = 0; k < lanes; ++k)
            x[k] = inputs[k][i];

        for (int k = 0; k < lanes; ++k)
        {
            y[k] = b0[k] * x[k] + s1[k];
            s1[k] = b1[k] * x[k] - a1[k] * y[k] + s2[k];
            s2[k] = b2[k] * x[k] - a2[k] * y[k];
        }

        for (int k = 0; k < lanes; ++k)
            outputs[k][i] = y[k];
    }

    for (int k = 0; k < lanes; ++k)
    {
        // Any magnitude up to 1e-8 becomes exactly zero.
        z1[k] = (s1[k] < -1.0e-8f || s1[k] > 1.0e-8f) ? s1[k] : 0.0f;
        z2[k] = (s2[k] < -1.0e-8f || s2[k] > 1.0e-8f) ? s2[k] : 0.0f;
    }
}

} // namespace orvale
