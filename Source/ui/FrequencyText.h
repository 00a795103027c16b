#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace orvale::FrequencyText
{

/** A value with a fixed number of decimals; juce::String's own constructor
    treats zero decimals as "as many as needed". */
inline juce::String withDecimals (double value, int decimals)
{
    if (decimals <= 0)
        return juce::String (juce::roundToInt (value));

    return juce::String (value, decimals);
}

/** "440 Hz", "1.2 kHz", "24 kHz": whole hertz below 1 kHz, kilohertz with
    one decimal below 10 kHz and none above. */
inline juce::String readout (double hz)
{
    if (hz < 1000.0)
        return juce::String (juce::roundToInt (hz)) + " Hz";

    return withDecimals (hz / 1000.0, hz < 10000.0 ? 1 : 0) + " kHz";
}

/** Axis labels: "20", "500", "1.0k", "10k". */
inline juce::String axis (double hz)
{
    if (hz < 1000.0)
        return juce::String (juce::roundToInt (hz));

    return withDecimals (hz / 1000.0, hz < 10000.0 ? 1 : 0) + "k";
}

} // namespace orvale::FrequencyText
