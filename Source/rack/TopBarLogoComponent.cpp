/*
 * Shows a logo image loaded from a file, or a drawn "CL" text placeholder. loadLogo checks
 * existence, file size and the header's pixel size before decoding anything. Any failure yields a
 * reason, which is logged at most once per process, and the placeholder stays. On success,
 * useImage trims transparent margins to get contentBounds and aspect. getPreferredWidthForHeight
 * and paint then size and draw only that trimmed region.
 */
#include "rack/TopBarLogoComponent.h"

#include "ui/VantorTypography.h"

#include <atomic>

#ifndef VANTOR_LOGO_PATH
 #define VANTOR_LOGO_PATH ""
#endif

namespace orvale
{
namespace
{
// Reads two header bytes as a big-endian unsigned value, 0 to 65535.
int bigEndian16 (const juce::uint8* p) noexcept { return (p[0] << 8) | p[1]; }

juce::int64 bigEndian32 (const juce::uint8* p) noexcept
{
    return ((juce::int64) p[0] << 24) | ((juce::int64) p[1] << 16) | ((juce::int64) p[2] << 8) | (juce::int64) p[3];
}
} // namespace

TopBarLogoComponent::TopBarLogoComponent()
{
    // The logo is decoration, so clicks pass through it and its children to whatever lies below.
    setInterceptsMouseClicks (false, false);
    // The build's logo path macro, empty unless the build defines it.
    const juce::String path (VANTOR_LOGO_PATH);

    // No logo configured is not a failure: the placeholder is the logo.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return;

    // A relative path is skipped above without logging. Only an absolute path that fails to load
    // is reported.
    auto result = loadLogo (juce::File (path));

    if (result.reason.isNotEmpty())
        reportFailureOnce (path, result.reason);
    else
        useImage (result.image);
}

TopBarLogoComponent::TopBarLogoComponent (const juce::File& file)
{
    // Loads exactly the given file, with the same checks and reporting as the configured path.
    setInterceptsMouseClicks (false, false);
    auto result = loadLogo (file);

    if (result.reason.isNotEmpty())
        reportFailureOnce (file.getFullPathName(), result.reason);
    else
        useImage (result.image);
}

namespace
{
// Shared by every instance in the process, so many logo components log one line between them.
std::atomic<bool> failureReported { false };
}

bool TopBarLogoComponent::hasReportedFailure() noexcept
{
    return failureReported.load();
}

void TopBarLogoComponent::reportFailureOnce (const juce::String& path, const juce::String& reason)
{
    // The exchange lets only the first caller through, even when two callers race.
    if (! failureReported.exchange (true))
        juce::Logger::writeToLog ("TopBarLogoComponent: failed to load logo image '" + path + "'. Using CL placeholder. Reason: " + reason);
}

juce::Point<int> TopBarLogoComponent::readImageDimensions (const juce::MemoryBlock& data)
{
    const auto* b = static_cast<const juce::uint8*> (data.getData());
    const auto n = data.getSize();

    // PNG: the IHDR chunk follows the 8-byte signature.
    if (n >= 24 && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G')
        return { (int) std::min<juce::int64> (bigEndian32 (b + 16), 1 << 30), (int) std::min<juce::int64> (bigEndian32 (b + 20), 1 << 30) };

    // GIF: the logical screen size, little-endian.
    if (n >= 10 && b[0] == 'G' && b[1] == 'I' && b[2] == 'F')
        return { b[6] | (b[7] << 8), b[8] | (b[9] << 8) };

    // JPEG: the first start-of-frame marker.
    if (n >= 4 && b[0] == 0xFF && b[1] == 0xD8)
    {
        // Scanning starts after the two-byte start-of-image marker.
        size_t i = 2;

        // Keeping i + 9 below n keeps every read of this marker, up to b[i + 8], inside the data.
        while (i + 9 < n)
        {
            // Bytes between segments that are not a marker prefix are stepped over one at a time.
            if (b[i] != 0xFF)
            {
                ++i;
                continue;
            }

            const int marker = b[i + 1];
            // These are the start-of-frame markers of the JPEG standard, C0 through CF without the
            // three codes in that range that are not frames.
            const bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;

            // A frame header holds the height at offset 5 and the width at offset 7, so the pair
            // is swapped into { width, height }.
            if (startOfFrame)
                return { bigEndian16 (b + i + 7), bigEndian16 (b + i + 5) };

            // These markers carry no length field, so only the marker itself is skipped. A
            // repeated FF is fill and moves one byte.
            if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0xFF)
            {
                i += marker == 0xFF ? 1 : 2;
                continue;
            }

            // The length counts itself but not the marker. For example, a segment at i = 2 with
            // length 16 moves i to 20.
            i += 2 + (size_t) bigEndian16 (b + i + 2);
        }
    }

    // No supported header, or a JPEG with no frame marker in the data, gives {0, 0}. loadLogo
    // rejects that.
    return {};
}

TopBarLogoComponent::LoadResult TopBarLogoComponent::loadLogo (const juce::File& file)
{
    if (! file.existsAsFile())
        return { {}, "file not found" };

    // Checked before reading, so an oversized file is never loaded into memory.
    if (file.getSize() > maxFileBytes)
        return { {}, "image too large" };

    juce::MemoryBlock data;

    if (! file.loadFileAsData (data) || data.getSize() == 0)
        return { {}, "unsupported or invalid image data" };

    // The pixel size comes from the header, so a huge image is refused before decoding allocates
    // its pixels.
    const auto size = readImageDimensions (data);

    // maxSide applies to each side separately. A 5000 x 10 image is refused.
    if (size.x > maxSide || size.y > maxSide)
        return { {}, "image too large" };

    // Only formats whose size could be checked are decoded.
    if (size == juce::Point<int>())
        return { {}, "unsupported or invalid image data" };

    // Decoding happens only after the size checks have passed.
    auto image = juce::ImageFileFormat::loadFrom (data.getData(), data.getSize());

    if (! image.isValid())
        return { {}, "unsupported or invalid image data" };

    // A header can pass with only one side zero, which decoding then exposes here.
    if (image.getWidth() <= 0 || image.getHeight() <= 0)
        return { {}, "image dimensions were empty" };

    return { image, {} };
}

void TopBarLogoComponent::useImage (const juce::Image& image)
{
    logoImage = image;
    // Starts as the whole image. Images without alpha keep it.
    contentBounds = image.getBounds();

    if (image.hasAlphaChannel())
    {
        // The box starts inverted, so the first visible pixel sets all four edges.
        int minX = image.getWidth(), minY = image.getHeight(), maxX = -1, maxY = -1;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getARGB() > 0x08FFFFFFu)
                {
                    minX = std::min (minX, x);
                    maxX = std::max (maxX, x);
                    minY = std::min (minY, y);
                    maxY = std::max (maxY, y);
                }

        // A fully transparent image has no visible pixel and keeps its full bounds.
        if (maxX >= 0)
            contentBounds = { minX, minY, maxX - minX + 1, maxY - minY + 1 };
    }

    // The floor keeps a very tall, thin logo from collapsing to almost no width. A 400 x 100
    // visible area gives aspect 4, and a 10 x 100 one gives 0.2.
    aspect = std::max (0.2f, (float) contentBounds.getWidth() / (float) contentBounds.getHeight());
}

int TopBarLogoComponent::getPreferredWidthForHeight (int height) const noexcept
{
    // Never returns less than 1, even for zero or negative heights.
    if (height < 1)
        return 1;

    // Without an image, the placeholder asks for a square.
    if (! logoImage.isValid())
        return height;

    // For example, with aspect 4 a height of 30 asks for 120 px.
    return juce::roundToInt ((float) height * std::max (0.2f, aspect));
}

void TopBarLogoComponent::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();

    if (b.isEmpty())
        return;

    if (logoImage.isValid())
    {
        // The width fits whichever of the two limits is tighter, and the height follows from the
        // aspect. A 100 x 30 box with aspect 4 draws 100 x 25.
        const float w = std::min (b.getWidth(), aspect * b.getHeight());
        const float h = std::max (1.0f, w / aspect);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.setOpacity (1.0f);
        // Drawn at the left edge and centred vertically, taking only the trimmed content region
        // from the image.
        g.drawImage (logoImage, 0, juce::roundToInt ((b.getHeight() - h) * 0.5f), juce::roundToInt (w), juce::roundToInt (h),
                     contentBounds.getX(), contentBounds.getY(), contentBounds.getWidth(), contentBounds.getHeight());
        return;
    }

    // The font grows with the height but stays between 11 and 16. A 24 px bar gives about 13.9.
    auto font = VantorTypography::uiTitle (juce::jlimit (11.0f, 16.0f, 0.58f * b.getHeight()));
    font.setExtraKerningFactor (0.06f);
    g.setFont (font);
    g.setColour (juce::Colours::white.withAlpha (0.88f));
    // Centred in its square, so the placeholder does not sit on the window's edge.
    g.drawFittedText ("CL", getLocalBounds(), juce::Justification::centred, 1);
}

} // namespace orvale
