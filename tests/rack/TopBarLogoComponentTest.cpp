/*
 * Tests TopBarLogoComponent's loading of a logo file. The component trims a transparent margin and
 * refuses missing, corrupt or oversized files with a reason string. It also reads image sizes from
 * file headers, logs a load failure only once per process and paints a placeholder instead.
 * TempFolder and writePng create files on disk, and LogCapture records the log lines.
 */
#include "rack/TopBarLogoComponent.h"
#include "support/ViewHarness.h"

#include <gtest/gtest.h>

using orvale::TopBarLogoComponent;

namespace
{
// The unique temp path becomes a directory on construction and is deleted, contents and all, on
// destruction.
struct TempFolder
{
    juce::File folder = juce::File::createTempFile ("logo");
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
    juce::File file (const char* name) const { return folder.getChildFile (name); }
};

/** A PNG with the given size whose visible pixels fill inner. */
void writePng (const juce::File& f, int w, int h, juce::Rectangle<int> inner)
{
    // The final true clears the image to transparent, so only inner is opaque.
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (inner, juce::Colours::orange);
    juce::FileOutputStream out (f);
    ASSERT_TRUE (out.openedOk());
    juce::PNGImageFormat().writeImageToStream (image, out);
}

// Installs itself as the current logger for its lifetime and removes itself on destruction. It
// must outlive any component that logs while it is installed.
struct LogCapture : juce::Logger
{
    juce::StringArray lines;
    LogCapture() { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& m) override { lines.add (m); }
};
} // namespace

TEST (TopBarLogoComponent, LoadsAndTrimsATransparentMargin)
{
    TempFolder temp;
    // The image is 60 x 40, with the opaque block at 40 x 20 from (10, 5).
    writePng (temp.file ("logo.png"), 60, 40, { 10, 5, 40, 20 });
    TopBarLogoComponent logo (temp.file ("logo.png"));
    ASSERT_TRUE (logo.hasImage());
    EXPECT_EQ (logo.getContentBounds(), juce::Rectangle<int> (10, 5, 40, 20));
    // The aspect comes from the trimmed block: 40 / 20 = 2.
    EXPECT_FLOAT_EQ (logo.getAspect(), 2.0f);
    // At height 30 the width is 30 x 2 = 60. At height 0 the width is still at least 1.
    EXPECT_EQ (logo.getPreferredWidthForHeight (30), 60);
    EXPECT_EQ (logo.getPreferredWidthForHeight (0), 1);
}

TEST (TopBarLogoComponent, BadFilesFallBackToThePlaceholder)
{
    TempFolder temp;
    temp.file ("garbage.png").replaceWithText ("not an image at all");

    // A valid PNG header that claims 5000 x 10 pixels: never decoded.
    juce::MemoryOutputStream huge;
    const juce::uint8 header[] = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0x13, 0x88, 0, 0, 0, 10 };
    huge.write (header, sizeof (header));
    temp.file ("huge.png").replaceWithData (huge.getData(), huge.getDataSize());

    // One zero-filled byte over maxFileBytes must be refused on size alone.
    juce::MemoryBlock big ((size_t) TopBarLogoComponent::maxFileBytes + 1, true);
    temp.file ("big.png").replaceWithData (big.getData(), big.getSize());

    struct Case { const char* name; const char* reason; };

    // Missing files, undecodable data and both size limits each give their own reason string.
    for (const auto& c : { Case { "missing.png", "file not found" }, Case { "garbage.png", "unsupported or invalid image data" },
                           Case { "huge.png", "image too large" }, Case { "big.png", "image too large" } })
    {
        const auto result = TopBarLogoComponent::loadLogo (temp.file (c.name));
        EXPECT_FALSE (result.image.isValid()) << c.name;
        EXPECT_EQ (result.reason, c.reason) << c.name;
    }
}

TEST (TopBarLogoComponent, ReadsSizesFromHeaders)
{
    TempFolder temp;
    juce::Image image (juce::Image::RGB, 33, 17, true);

    for (auto* format : std::initializer_list<juce::ImageFileFormat*> { new juce::PNGImageFormat(), new juce::JPEGImageFormat() })
    {
        // Each format is allocated with new and is owned by unique_ptr within its iteration, so it
        // is deleted afterwards.
        std::unique_ptr<juce::ImageFileFormat> owned (format);
        juce::MemoryOutputStream out;
        ASSERT_TRUE (format->writeImageToStream (image, out));
        // The size must come back as (width, height) from the encoded bytes alone.
        EXPECT_EQ (TopBarLogoComponent::readImageDimensions (out.getMemoryBlock()), juce::Point<int> (33, 17)) << format->getFormatName();
    }

    juce::MemoryBlock gif;
    // This hand-built header must report the same 33 x 17 size as the encoded images.
    gif.append ("GIF89a\x21\x00\x11\x00", 10);
    EXPECT_EQ (TopBarLogoComponent::readImageDimensions (gif), juce::Point<int> (33, 17));
}

TEST (TopBarLogoComponent, FailureIsLoggedOnceAndThePlaceholderDrawn)
{
    LogCapture log;
    TempFolder temp;
    // An earlier test in this process may have used the one line already.
    const bool alreadyReported = TopBarLogoComponent::hasReportedFailure();
    TopBarLogoComponent first (temp.file ("missing.png"));
    TopBarLogoComponent second (temp.file ("missing.png"));
    EXPECT_FALSE (first.hasImage());
    EXPECT_TRUE (TopBarLogoComponent::hasReportedFailure());
    // The second component fails the same way but adds no log line.
    ASSERT_EQ (log.lines.size(), alreadyReported ? 0 : 1);

    if (! alreadyReported)
    {
        EXPECT_EQ (log.lines[0], "TopBarLogoComponent: failed to load logo image '" + temp.file ("missing.png").getFullPathName()
                                     + "'. Using CL placeholder. Reason: file not found");
    }

    // The component is painted at 40 x 30, with the bottom-right pixel taken as the background.
    // Some pixel in the left 30 x 30 must differ from it beyond a tolerance of 60.
    const auto image = vantor::test::ViewHarness::paint (first, 40, 30, orvale::Theme::ProDark);
    const auto background = image.getPixelAt (39, 29);
    EXPECT_TRUE (vantor::test::anyPixelDiffers (image, { 0, 0, 30, 30 }, background, 60));
}
