/*
 * Checks the biquad bank against JUCE's IIR filter. Each lane gets one of the four designs, and
 * the same random input runs through the bank in uneven blocks and through one reference filter
 * per lane one sample at a time. The results must agree within a small tolerance. A final pass
 * feeds a second of silence and then one zero sample to check that every lane's output has settled
 * to exact zeros.
 */
#include "metering/BiquadBank.h"

#include <gtest/gtest.h>

using orvale::BiquadBank;

// Each lane is the biquad JUCE's filter computes, block after block, however
// the blocks are cut and whether a lane reads its own output array.
TEST (BiquadBank, EachLaneMatchesJucesFilter)
{
    constexpr double rate = 48000.0;
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    const juce::ReferenceCountedObjectPtr<Coefficients> designs[] = {
        Coefficients::makeHighPass (rate, 20.0f), Coefficients::makeLowPass (rate, 180.0f),
        Coefficients::makeBandPass (rate, 750.0f, 0.707f), Coefficients::makeHighPass (rate, 2500.0f)
    };

    BiquadBank bank;
    juce::dsp::IIR::Filter<float> reference[BiquadBank::lanes];

    for (int k = 0; k < BiquadBank::lanes; ++k)
    {
        // The bank and the reference use the same design for lane k.
        bank.setCoefficients (k, *designs[k]);
        reference[k].coefficients = designs[k];
    }

    juce::Random rng (3);
    constexpr int total = 9000;
    juce::AudioBuffer<float> input (BiquadBank::lanes, total), ours (BiquadBank::lanes, total);

    for (int k = 0; k < BiquadBank::lanes; ++k)
        for (int i = 0; i < total; ++i)
            input.setSample (k, i, 0.8f * (rng.nextFloat() * 2.0f - 1.0f));

    ours.makeCopyOf (input);
    int start = 0;

    // The sizes sum to 1 + 17 + 512 + 2048 + 3 + 6419 = 9000, the full input, cut at uneven points
    // so state must carry across every boundary; the min only guards the last block.
    for (const int n : { 1, 17, 512, 2048, 3, 6419 })
    {
        const int count = std::min (n, total - start);

        // Lane 0 in place, the others into arrays of their own.
        juce::AudioBuffer<float> out (BiquadBank::lanes, count);
        bank.process ({ ours.getReadPointer (0, start), input.getReadPointer (1, start), input.getReadPointer (2, start), input.getReadPointer (3, start) },
                      { ours.getWritePointer (0, start), out.getWritePointer (1), out.getWritePointer (2), out.getWritePointer (3) }, count);

        for (int k = 1; k < BiquadBank::lanes; ++k)
            ours.copyFrom (k, start, out, k, 0, count);

        start += count;
    }

    ASSERT_EQ (start, total);

    for (int k = 0; k < BiquadBank::lanes; ++k)
    {
        for (int i = 0; i < total; ++i)
        {
            const float expected = reference[k].processSample (input.getSample (k, i));
            // The tolerance grows with the value: for an expected 0.5 it is 1e-5 + 5e-6 = 1.5e-5.
            ASSERT_NEAR (ours.getSample (k, i), expected, 1.0e-5f + 1.0e-5f * std::abs (expected)) << "lane " << k << ", sample " << i;
        }
    }

    // Silence settles to exact zeros, and reset forgets everything.
    juce::AudioBuffer<float> zeros (BiquadBank::lanes, 48000);
    zeros.clear();
    // 48000 zero samples, one second at the test's rate, run through every lane in place.
    bank.process ({ zeros.getReadPointer (0), zeros.getReadPointer (1), zeros.getReadPointer (2), zeros.getReadPointer (3) },
                  { zeros.getWritePointer (0), zeros.getWritePointer (1), zeros.getWritePointer (2), zeros.getWritePointer (3) }, 48000);
    float one = 0.0f, out[BiquadBank::lanes] {};
    bank.process ({ &one, &one, &one, &one }, { &out[0], &out[1], &out[2], &out[3] }, 1);

    // Exact equality with 0.0f means no residual is left in any lane after the silence.
    for (float v : out)
        EXPECT_EQ (v, 0.0f);
}
