#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvale
{

/** The maker's logo in the top bar, or the "CL" placeholder. The image comes
    from the path the build was configured with (VANTOR_LOGO_PATH, empty by
    default), never from a path a host or a project supplies. Message thread;
    ignores the mouse. */
class TopBarLogoComponent : public juce::Component
{
public:
    static constexpr int maxSide = 4096;
    static constexpr juce::int64 maxFileBytes = 8 * 1024 * 1024;

    struct LoadResult
    {
        juce::Image image;
        /** Empty on success, else why the placeholder is shown. */
        juce::String reason;
    };

    /** Loads the configured logo (the placeholder when none is configured). */
    TopBarLogoComponent();
    /** Loads the logo from a file (tests). */
    explicit TopBarLogoComponent (const juce::File& file);

    /** Reads and checks an image file: missing, unreadable, empty or absurdly
        large (over 4096 px a side or 8 MiB) files give no image and a reason.
        The size is read from the file's header before anything is decoded. */
    static LoadResult loadLogo (const juce::File& file);

    /** Width and height from a PNG, GIF or JPEG header; {0, 0} when unknown. */
    static juce::Point<int> readImageDimensions (const juce::MemoryBlock& data);

    bool hasImage() const noexcept { return logoImage.isValid(); }
    juce::Rectangle<int> getContentBounds() const noexcept { return contentBounds; }
    float getAspect() const noexcept { return aspect; }
    int getPreferredWidthForHeight (int height) const noexcept;

    /** The one-time log line for a failed load (once per process). */
    static void reportFailureOnce (const juce::String& path, const juce::String& reason);
    static bool hasReportedFailure() noexcept;

    void paint (juce::Graphics& g) override;

private:
    void useImage (const juce::Image& image);

    juce::Image logoImage;
    juce::Rectangle<int> contentBounds;
    float aspect = 1.2f;
};

} // namespace orvale
