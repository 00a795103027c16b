#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>

/** A one-line progress bar for one file at a time, drawn on a terminal only
    (so a redirected or piped stderr stays free of control characters) and
    only for files long enough to make the wait noticeable. */
class TerminalProgress
{
public:
    static constexpr double minimumSeconds = 60.0;

    explicit TerminalProgress (std::FILE* stream);

    /** Starts a file; the bar shows only if the stream is a terminal and the
        audio lasts at least minimumSeconds. */
    void begin (const juce::String& name, double audioSeconds);

    /** 0 ... 1; redraws when the whole percentage changes. */
    void update (float fraction);

    /** Erases the bar, leaving the line as it was. */
    void end();

    /** The bar's text for a fraction, without the leading carriage return. */
    static juce::String render (float fraction, const juce::String& name);

private:
    std::FILE* stream;
    bool terminal = false, active = false;
    int lastPercent = -1;
    juce::String current;
};
