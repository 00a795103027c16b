#pragma once

#include <juce_graphics/juce_graphics.h>

namespace orvale
{

/** Fonts over the embedded Inter faces (Regular, and Bold for the bold
    style), falling back to the default sans-serif font when a face cannot be
    loaded. */
struct VantorTypography
{
    /** Creates the shared typefaces if they do not exist (thread-safe). */
    static void initialise();

    /** The Inter Regular typeface; null if it could not be created. */
    static juce::Typeface::Ptr getInterTypeface();
    static juce::Typeface::Ptr getInterBoldTypeface();

    static juce::Font makeFont (float height, int styleFlags);
    static juce::Font uiLabel (float height) { return makeFont (height, juce::Font::plain); }
    static juce::Font uiTitle (float height) { return makeFont (height, juce::Font::bold); }

    /** The font rule on given faces: the bold face for the bold style, the
        regular one otherwise, the default sans-serif font when the face is
        missing. */
    static juce::Font makeFontFrom (const juce::Typeface::Ptr& regular, const juce::Typeface::Ptr& bold,
                                    float height, int styleFlags);
};

} // namespace orvale
