#include "VantorTypography.h"

#include "VantorFonts.h"


namespace orvale
{

namespace
{
juce::Typeface::Ptr load (const char* data, int size)
{
    if (data == nullptr || size <= 0)
        return {};

    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}

/** The shared faces. Released when JUCE shuts down (the last plug-in
    instance unloads) rather than at process exit, after the framework's own
    font machinery is gone; a later load creates them again. */
struct Faces : juce::DeletedAtShutdown
{
    Faces()
        : regular (load (VantorFonts::InterRegular_otf, VantorFonts::InterRegular_otfSize)),
          bold (load (VantorFonts::InterBold_otf, VantorFonts::InterBold_otfSize))
    {
    }

    ~Faces() override { clearSingletonInstance(); }

    juce::Typeface::Ptr regular, bold;

    JUCE_DECLARE_SINGLETON (Faces, false)
};

JUCE_IMPLEMENT_SINGLETON (Faces)

Faces& faces()
{
    return *Faces::getInstance();
}
} // namespace

void VantorTypography::initialise()
{
    faces();
}

juce::Typeface::Ptr VantorTypography::getInterTypeface()
{
    initialise();
    return faces().regular;
}

juce::Typeface::Ptr VantorTypography::getInterBoldTypeface()
{
    initialise();
    return faces().bold;
}

juce::Font VantorTypography::makeFont (float height, int styleFlags)
{
    initialise();
    return makeFontFrom (faces().regular, faces().bold, height, styleFlags);
}

juce::Font VantorTypography::makeFontFrom (const juce::Typeface::Ptr& regular, const juce::Typeface::Ptr& bold,
                                           float height, int styleFlags)
{
    const bool wantsBold = (styleFlags & juce::Font::bold) != 0;
    const auto& face = wantsBold ? bold : regular;

    if (face == nullptr)
        return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, styleFlags);

    // The face already is the weight asked for; setting the bold flag as well
    // would make the framework look the family up again by name.
    juce::Font font (face);
    font.setHeight (height);
    font.setItalic ((styleFlags & juce::Font::italic) != 0);
    font.setUnderline ((styleFlags & juce::Font::underlined) != 0);
    return font;
}

} // namespace orvale
