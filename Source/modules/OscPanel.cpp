/*
 * Draws the oscilloscope module. The panel only fills its background and hosts one
 * OscilloscopeComponent, a ModuleView that polls at 30 Hz and starts inactive. Each tick copies
 * the engine's newest block into three sample vectors, taking the X/Y pair from the stereo tap
 * when one is set. It then hashes the samples with the mode and rate and asks the repaint throttle
 * for a frame, and the throttle's answer drives the idle-rate logic. paint strokes the newest
 * window of the waveform, or in mode 2 rasterises a Lissajous figure into a cached bitmap frame.
 */
#include "OscPanel.h"

#include "ui/LineRaster.h"
#include "ui/ThemeManager.h"
#include "ui/DrawnText.h"
#include "ui/VantorTypography.h"

#include <cmath>
#include <cstring>

namespace orvale
{

namespace
{
const juce::Colour traceColour (0xFF4A9EFF);
} // namespace

OscPanel::OscPanel()
{
    // The scope fills the panel and paints every pixel of it.
    setOpaque (true);
    addAndMakeVisible (scope);
}

void OscPanel::paint (juce::Graphics& g)
{
    g.fillAll (ThemeManager::instance().getTokens().background);
}

OscPanel::OscilloscopeComponent::OscilloscopeComponent() : ModuleView (30, false)
{
    setOpaque (true);
    // Reserving blockSize up front lets assign in timerCallback reuse the storage for blocks up to
    // that size.
    waveSource.reserve (blockSize);
    xSource.reserve (blockSize);
    ySource.reserve (blockSize);
    wavePath.preallocateSpace (3 * 3072);
    lissajousPoints.reserve ((std::size_t) maxLissajousSegments + 1);
}

OscPanel::OscilloscopeComponent::~OscilloscopeComponent()
{
    stopTimer();
}

void OscPanel::OscilloscopeComponent::setDisplayMode (int mode)
{
    displayMode = mode;
    repaint();
}

void OscPanel::OscilloscopeComponent::setTimebaseMs (double ms)
{
    // A NaN or infinite value becomes the 2 ms default before the clamp, so the window always
    // stays within 0.2 to 20 ms.
    timebaseMs = juce::jlimit (0.2, 20.0, std::isfinite (ms) ? ms : 2.0);
}

void OscPanel::OscilloscopeComponent::timerCallback()
{
    // While inactive or unwired the previous samples stay as they are and nothing is repainted.
    if (! isActive() || engine == nullptr)
        return;

    auto block = engine->getLatestTimeDomainBlock (blockSize);
    waveSource.assign (block.third.begin(), block.third.end());
    xSource.assign (block.first.begin(), block.first.end());
    ySource.assign (block.second.begin(), block.second.end());
    sampleRate = block.sampleRate;

    // The engine's histories all carry the mono mix, whose X/Y figure is the
    // rising diagonal whatever the stereo image: the figure takes left and
    // right from the stereo tap instead.
    if (stereoTap != nullptr)
    {
        // The X/Y pair is the newest blockSize samples, taken from the end of the copy; this needs
        // readCount to be at least blockSize.
        stereoTap->readLatest (tapCopy.data());
        const auto n = (std::size_t) blockSize;
        xSource.resize (n);
        ySource.resize (n);

        for (std::size_t i = 0; i < n; ++i)
        {
            const auto& s = tapCopy[tapCopy.size() - n + i];
            xSource[i] = s.left;
            ySource[i] = s.right;
        }
    }

    dataPresent = ! waveSource.empty();

    ContentKey key;
    key.add (displayMode).add (sampleRate).add (dataPresent);
    key.addRange (waveSource.data(), waveSource.size()).addRange (xSource.data(), xSource.size()).addRange (ySource.data(), ySource.size());
    // The key changes with any sample, the mode or the rate. A held, unchanged block therefore
    // costs no repaint, and the throttle's answer counts toward dropping to the idle rate.
    noteContentChanged (repaints.request (*this, key.value()));
}

int OscPanel::OscilloscopeComponent::getWaveformSampleCount() const noexcept
{
    const int available = (int) waveSource.size();

    // Fewer than two samples cannot make a line, so 0 tells paint and the time axis to draw no
    // trace.
    if (available < 2)
        return 0;

    // The window in samples: at 48 kHz a 2 ms timebase gives 96. It is clamped to between 2 and
    // what is buffered. A rate of 100 Hz or less is taken as unknown, and the whole buffer is
    // drawn.
    if (sampleRate > 100.0)
        return juce::jlimit (2, available, (int) std::lround (sampleRate * timebaseMs / 1000.0));

    return available;
}

void OscPanel::OscilloscopeComponent::paintBackdrop (juce::Graphics& g, juce::Rectangle<float> bounds) const
{
    const float w = bounds.getWidth(), middle = bounds.getCentreY();
    g.setColour (juce::Colour (0xFF0E141B));
    g.fillRect (bounds);
    g.setColour (juce::Colour (0xFF1E242F));
    g.drawRect (bounds, 1.0f);
    g.setColour (juce::Colour (0xFF1A80FF).withAlpha (0.2f));
    g.drawHorizontalLine (juce::roundToInt (middle), bounds.getX(), bounds.getRight());

    // Quarter lines are drawn here only when expanded; the compact view gets them from
    // paintTimeAxis instead.
    if (isExpanded())
    {
        g.setColour (juce::Colour (0xFF1E242F).withAlpha (0.6f));

        for (float f : { 0.25f, 0.5f, 0.75f })
            g.drawVerticalLine (juce::roundToInt (bounds.getX() + f * w), bounds.getY(), bounds.getBottom());

        g.setColour (juce::Colours::white.withAlpha (0.4f));
        g.setFont (juce::Font (10.0f));
        DrawnText::draw (g, displayMode == 2 ? "Lissajous" : "Waveform", juce::Rectangle<float> (bounds.getX() + 6.0f, bounds.getY() + 4.0f, w - 12.0f, 12.0f),
                    juce::Justification::centredLeft, true);
    }

    paintTimeAxis (g, bounds);
}

juce::String OscPanel::OscilloscopeComponent::timeLabel (double ms)
{
    // Fewer decimals as the value grows: 0.5 gives two, 1.5 gives one, 15 gives none.
    return juce::String (ms, ms < 1.0 ? 2 : (ms < 10.0 ? 1 : 0)) + " ms";
}

void OscPanel::OscilloscopeComponent::paintTimeAxis (juce::Graphics& g, juce::Rectangle<float> bounds) const
{
    // The time since the left edge at each quarter of the trace, where the
    // scope is large enough to read it; the X/Y figure has no time.
    const float w = bounds.getWidth();

    // The X/Y figure has no time, and below 140 by 50 pixels the labels would not fit.
    if (displayMode == 2 || w < 140.0f || bounds.getHeight() < 50.0f)
        return;

    const int count = getWaveformSampleCount();
    // The span the drawn samples cover: 96 samples at 48 kHz is 2 ms, so the quarters read "0.50
    // ms", "1.0 ms" and "1.5 ms". Without a usable rate the timebase is used.
    const double spanMs = count >= 2 && sampleRate > 100.0 ? count * 1000.0 / sampleRate : timebaseMs;
    const auto font = VantorTypography::uiLabel (10.0f);
    g.setFont (font);

    for (int quarter = 1; quarter <= 3; ++quarter)
    {
        const float x = std::round (bounds.getX() + (float) quarter * w / 4.0f);

        if (! isExpanded())
        {
            g.setColour (juce::Colour (0xFF1E242F).withAlpha (0.5f));
            g.drawVerticalLine ((int) x, bounds.getY(), bounds.getBottom());
        }

        g.setColour (juce::Colours::white.withAlpha (0.42f));
        DrawnText::draw (g, timeLabel (spanMs * quarter / 4.0), juce::Rectangle<float> (x + 3.0f, bounds.getBottom() - 14.0f, w / 4.0f - 6.0f, 12.0f),
                         juce::Justification::centredLeft, false);
    }
}

void OscPanel::OscilloscopeComponent::paintLissajous (juce::Graphics& g, juce::Rectangle<float> bounds)
{
    const auto n = std::min (xSource.size(), ySource.size());
    // Every sample is used up to 1200; above that every k-th sample is used, so 3000 samples give
    // k = 2 and 1500 points.
    const auto k = n <= (std::size_t) maxLissajousSegments ? (std::size_t) 1 : n / (std::size_t) maxLissajousSegments;
    // The frame is sized in physical pixels so the figure is drawn at device resolution: 200
    // logical pixels at scale 2 give 400.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int frameWidth = juce::roundToInt (bounds.getWidth() * scale), frameHeight = juce::roundToInt (bounds.getHeight() * scale);

    if (frameWidth <= 0 || frameHeight <= 0)
        return;

    // The whole view is one opaque frame: the backdrop (redrawn only when
    // the size or the look changes) copied in, the figure drawn into its
    // pixels, the frame copied out. A figure that crosses itself hundreds of
    // times costs the renderer a sort of hundreds of edges per scanline when
    // stroked as a path, and blending a layer over the view costs its area.
    const auto backdropKey = (isExpanded() ? 1 : 0) + 2 * displayMode;

    if (backdrop.getWidth() != frameWidth || backdrop.getHeight() != frameHeight || backdropKeyDrawn != backdropKey)
    {
        // Backdrop and frame are reallocated together, so they always share dimensions and format,
        // which the row copy below relies on.
        backdrop = juce::Image (juce::Image::RGB, frameWidth, frameHeight, false);
        juce::Graphics b (backdrop);
        b.addTransform (juce::AffineTransform::scale (scale));
        paintBackdrop (b, bounds.withZeroOrigin());
        frame = juce::Image (juce::Image::RGB, frameWidth, frameHeight, false);
        backdropKeyDrawn = backdropKey;
    }

    {
        const juce::Image::BitmapData from (backdrop, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData to (frame, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < frameHeight; ++y)
            std::memcpy (to.getLinePointer (y), from.getLinePointer (y), (size_t) (frameWidth * from.pixelStride));
    }

    lissajousPoints.clear();

    // -1 to 1 maps across the full width and height, with Y flipped so a positive right channel is
    // up. Samples beyond ±1 pin to the edges.
    for (std::size_t i = 0; i < n; i += k)
        lissajousPoints.push_back ({ (0.5f + 0.5f * juce::jlimit (-1.0f, 1.0f, xSource[i])) * (float) frameWidth,
                                     (0.5f - 0.5f * juce::jlimit (-1.0f, 1.0f, ySource[i])) * (float) frameHeight });

    {
        LineRaster raster (frame);
        // The thickness is scaled too, so the line is 1.3 logical pixels wide.
        raster.drawPolyline (lissajousPoints.data(), lissajousPoints.size(), traceColour, 1.3f * scale);
    }

    // Images are drawn at the context's current opacity.
    g.setOpacity (1.0f);
    // The inverse scale maps physical pixels back to logical units, and the translation places the
    // frame at the bounds' corner.
    g.drawImageTransformed (frame, juce::AffineTransform::scale (1.0f / scale).translated (bounds.getX(), bounds.getY()));
}

void OscPanel::OscilloscopeComponent::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float w = bounds.getWidth(), h = bounds.getHeight(), middle = bounds.getCentreY();

    // With fewer than two X/Y points, even mode 2 falls through to the backdrop and waveform path
    // below.
    if (dataPresent && displayMode == 2 && std::min (xSource.size(), ySource.size()) >= 2)
    {
        paintLissajous (g, bounds);
        return;
    }

    paintBackdrop (g, bounds);

    if (! dataPresent)
        return;

    const int count = getWaveformSampleCount();

    if (count < 2)
        return;

    // The newest count samples sit at the buffer's end: 96 of 1024 start at index 928.
    const auto start = waveSource.size() - (std::size_t) count;
    wavePath.clear();

    for (int i = 0; i < count; ++i)
    {
        // Samples spread over the full width, the first on the left edge and the last on the
        // right.
        const float x = bounds.getX() + (float) i * w / (float) (count - 1);
        const float y = middle - juce::jlimit (-1.0f, 1.0f, waveSource[start + (std::size_t) i]) * h / 2.0f;

        if (i == 0)
            wavePath.startNewSubPath (x, y);
        else
            wavePath.lineTo (x, y);
    }

    g.setColour (traceColour);
    g.strokePath (wavePath, juce::PathStrokeType (1.5f));
}

} // namespace orvale
