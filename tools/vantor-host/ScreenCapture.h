#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor::host
{
/** Installs an X error handler that logs instead of ending the process: Xlib's
    default handler exits on harmless errors that JUCE only swallows inside a
    JUCEApplication. Call before any window opens. */
void installXErrorHandler();

/** Reads the window's pixels (with any embedded child windows, such as a
    hosted plug-in's editor) from the X server and writes them as a PNG. */
juce::Result captureWindowToPng (juce::Component& window, const juce::File& png);
}
