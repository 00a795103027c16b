/*
 * Draws one progress line per file. begin decides whether the line shows at all, and update
 * redraws it in place after a carriage return only when the whole percentage changes. end wipes
 * the line if anything was drawn.
 */
#include "TerminalProgress.h"

#include <unistd.h>

// Whether the stream is a terminal is decided once, here.
TerminalProgress::TerminalProgress (std::FILE* s) : stream (s), terminal (isatty (fileno (s)) != 0) {}

void TerminalProgress::begin (const juce::String& name, double audioSeconds)
{
    active = terminal && audioSeconds >= minimumSeconds;
    lastPercent = -1;
    current = name;
}

void TerminalProgress::update (float fraction)
{
    if (! active)
        return;

    // For example, 0.456 gives 45, so repeated calls within the same percent draw the bar only
    // once.
    const auto percent = juce::jlimit (0, 100, (int) (fraction * 100.0f));

    if (percent == lastPercent)
        return;

    lastPercent = percent;
    std::fprintf (stream, "\r%s", render (fraction, current).toRawUTF8());
    std::fflush (stream);
}

void TerminalProgress::end()
{
    if (active && lastPercent >= 0)
    {
        // Writes a carriage return, then the escape sequence that clears to the end of the line.
        std::fputs ("\r\033[K", stream);
        std::fflush (stream);
    }

    active = false;
}

juce::String TerminalProgress::render (float fraction, const juce::String& name)
{
    constexpr int width = 30;
    const auto f = juce::jlimit (0.0f, 1.0f, fraction);
    const auto filled = juce::roundToInt (f * width);
    // Long paths keep their end, which names the file.
    const auto shown = name.length() > 40 ? "..." + name.getLastCharacters (37) : name;

    return juce::String ((int) (f * 100.0f)).paddedLeft (' ', 3) + "% [" + juce::String::repeatedString ("#", filled)
           + juce::String::repeatedString (".", width - filled) + "] " + shown;
}
