/*
 * Saves an image as NAME.png in the VANTOR_SCREENSHOT_DIR folder, replacing any old file, and does
 * nothing if the file cannot be opened.
 */
#include "Screenshots.h"

namespace vantor::test
{
void saveScreenshot (const juce::Image& image, const juce::String& name)
{
    const juce::File dir (VANTOR_SCREENSHOT_DIR);
    dir.createDirectory();
    const auto file = dir.getChildFile (name + ".png");
    file.deleteFile();

    juce::FileOutputStream out (file);

    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}
}
