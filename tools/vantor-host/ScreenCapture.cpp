/*
 * Keeps X errors from ending the process by sending them to a counting handler, and captures a
 * window as a PNG by reading its on-screen rectangle from the X root window over a connection of
 * its own. The pixels are converted one by one into a JUCE RGB image before the PNG is written.
 */
#include "ScreenCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>


namespace vantor::host
{

namespace
{
// Hosted editors provoke a steady trickle of harmless BadAccess errors from
// property requests; counting them keeps the report readable.
int ignoredXErrors = 0;

// Xlib ignores the handler's return value; what matters is that, unlike the default handler, this
// one does not exit.
int countXError (Display*, XErrorEvent*)
{
    ++ignoredXErrors;
    return 0;
}
}

void installXErrorHandler()
{
    XSetErrorHandler (countXError);
}

juce::Result captureWindowToPng (juce::Component& window, const juce::File& png)
{
    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return juce::Result::fail ("no X display to capture from");

    // Reading the root window at the component's screen bounds captures whatever is visible there,
    // embedded child windows included, and also anything overlapping it.
    const auto bounds = window.getScreenBounds();
    const auto root = DefaultRootWindow (display);
    XImage* x = XGetImage (display, root, bounds.getX(), bounds.getY(),
                           (unsigned) bounds.getWidth(), (unsigned) bounds.getHeight(), AllPlanes, ZPixmap);

    if (x == nullptr)
    {
        XCloseDisplay (display);
        return juce::Result::fail ("XGetImage failed");
    }

    juce::Image image (juce::Image::RGB, bounds.getWidth(), bounds.getHeight(), false);

    for (int yy = 0; yy < bounds.getHeight(); ++yy)
    {
        for (int xx = 0; xx < bounds.getWidth(); ++xx)
        {
            const auto pixel = XGetPixel (x, xx, yy);
            // With the usual 24-bit TrueColor masks (0xff0000, 0x00ff00, 0x0000ff), masking and
            // then shifting leaves each channel's 8 bits, e.g. 0x336699 becomes red 0x33, green
            // 0x66, blue 0x99.
            image.setPixelAt (xx, yy, juce::Colour ((juce::uint8) ((pixel & x->red_mask) >> 16),
                                                    (juce::uint8) ((pixel & x->green_mask) >> 8),
                                                    (juce::uint8) (pixel & x->blue_mask)));
        }
    }

    XDestroyImage (x);
    XCloseDisplay (display);

    // FileOutputStream appends to an existing file, so any old PNG is removed first.
    png.deleteFile();
    juce::FileOutputStream out (png);

    if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
        return juce::Result::fail ("could not write " + png.getFullPathName());

    return juce::Result::ok();
}

} // namespace vantor::host
