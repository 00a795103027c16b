/*
 * Maps each Reading to the one sentence shown for it. It is a stateless lookup, so any view may
 * call explain() at any time and gets the same words as every other place. Each text names the
 * unit its figure is shown in (LUFS, LU, dB, dBTP or dBFS), so a meter whose unit changes must be
 * matched here.
 */
#include "ui/ReadoutGlossary.h"

namespace orvale
{

juce::String ReadoutGlossary::explain (Reading reading)
{
    // Every enumerator has a case and there is no default, so a Reading added to the enum without
    // a case here reaches the empty return below rather than a wrong text.
    switch (reading)
    {
        case Reading::integrated:
            return "Integrated loudness: the whole programme since the last reset, gated as EBU R 128 and ITU-R BS.1770 measure it (LUFS)";
        case Reading::shortTerm:         return "Short-term loudness: the last 3 seconds (LUFS)";
        case Reading::momentary:         return "Momentary loudness: the last 400 milliseconds (LUFS)";
        case Reading::loudnessRange:     return "Loudness range (LRA): how far the short-term loudness varies over the programme, in LU (EBU Tech 3342)";
        case Reading::truePeak:          return "True peak: the highest level between the samples, as a converter would reconstruct it (dBTP)";
        case Reading::truePeakProgramme: return "The highest true peak since the last reset (dBTP)";
        case Reading::maxShortTerm:      return "Max S: the highest short-term loudness since the last reset (LUFS)";
        case Reading::maxMomentary:      return "Max M: the highest momentary loudness since the last reset (LUFS)";
        case Reading::plr:               return "PLR, peak to loudness ratio: the true-peak maximum minus the integrated loudness (dB)";
        case Reading::psr:               return "PSR, peak to short-term loudness ratio: the true-peak maximum of the last 3 seconds minus the short-term loudness (dB)";
        case Reading::samplePeak:        return "Sample peak: the highest sample of the channel (dBFS); the bar falls back after its hold";
        case Reading::over:              return "Over: a sample reached 0 dBFS or a true peak passed the ceiling. Click to clear";
        case Reading::dynamicRange:      return "Dynamic range: the true-peak maximum minus the RMS level of the last seconds (dB)";
        case Reading::crest:             return "Crest factor: the peak level minus the short-term loudness (dB)";
        case Reading::correlation:       return "Phase correlation: +1 mono, 0 unrelated channels, -1 out of phase";
        case Reading::status:            return "Whether audio is arriving";
    }

    // Only reached for a value outside the enum, such as an integer cast to Reading; the caller
    // then gets an empty String.
    return {};
}

} // namespace orvale
