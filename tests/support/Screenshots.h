#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vantor::test
{
/** Writes a component snapshot as NAME.png into the build's screenshots folder
    (build/<config>/screenshots) for people to look at. */
void saveScreenshot (const juce::Image& image, const juce::String& name);
}
