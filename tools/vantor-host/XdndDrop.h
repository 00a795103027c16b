#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace vantor::host
{

/** Drops a file at a point of the screen the way a file manager does: an X
    drag-and-drop (XDND) source window of our own offers "text/uri-list" to
    the window under the point, answers its request for the data and waits
    for it to finish. pump runs this process's message loop for a number of
    milliseconds while the target (a window of this process) answers. */
juce::Result dropFileWithXdnd (juce::Point<int> screenPoint, const juce::File& file, const std::function<void (int)>& pump);

} // namespace vantor::host
