#include "OscPanel.h"

#include "ui/LineRaster.h"

#include <cmath>

namespace orvale
{

namespace
{
const juce::Colour traceColour (0xFF4A9EFF);
} // namespace

OscPanel::OscPanel()
{
    addAndMakeVisible (scope);
}

OscPanel::OscilloscopeComponent::OscilloscopeComponent()
{
    waveSource.reserve (blockSize);
    xSource.reserve (blockSize);
    ySource.reserve (blockSize);
    wavePath.preallocateSpace (3 * 3072);
    lissajousPoints.reserve ((std::size_t) maxLissajousSegments + 1);
    startTimerHz (60);
}

OscPanel::OscilloscopeComponent::~OscilloscopeComponent()
{
    stopTimer();
}

void OscPanel::OscilloscopeComponent::setActive (bool shouldBeActive)
{
    if (shouldBeActive == active)
        return;

    active = shouldBeActive;

    if (active)
        startTimerHz (60);
    else
        stopTimer();
}

void OscPanel::OscilloscopeComponent::setDisplayMode (int mode)
{
    displayMode = mode;
    repaint();
}

void OscPanel::OscilloscopeComponent::setTimebaseMs (double ms)
{
    timebaseMs = juce::jlimit (0.2, 20.0, std::isfinite (ms) ? ms : 2.0);
}

void OscPanel::OscilloscopeComponent::setExpandedMode (bool shouldExpand)
{
    if (shouldExpand == expanded)
        return;

    expanded = shouldExpand;
    repaint();
}

void OscPanel::OscilloscopeComponent::timerCallback()
{
    if (! active || engine == nullptr)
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

    repaints.request (*this);
}

int OscPanel::OscilloscopeComponent::getWaveformSampleCount() const noexcept
{
    const int available = (int) waveSource.size();

    if (available < 2)
        return 0;

    if (sampleRate > 100.0)
        return juce::jlimit (2, available, (int) std::lround (sampleRate * timebaseMs / 1000.0));

    return available;
}

void OscPanel::OscilloscopeComponent::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float w = bounds.getWidth(), h = bounds.getHeight(), middle = bounds.getCentreY();

    g.fillAll (juce::Colour (0xFF0E141B));
    g.setColour (juce::Colour (0xFF1E242F));
    g.drawRect (bounds, 1.0f);
    g.setColour (juce::Colour (0xFF1A80FF).withAlpha (0.2f));
    g.drawHorizontalLine (juce::roundToInt (middle), bounds.getX(), bounds.getRight());

    const bool lissajous = displayMode == 2 && ! xSource.empty() && ! ySource.empty();

    if (expanded)
    {
        g.setColour (juce::Colour (0xFF1E242F).withAlpha (0.6f));

        for (float f : { 0.25f, 0.5f, 0.75f })
            g.drawVerticalLine (juce::roundToInt (bounds.getX() + f * w), bounds.getY(), bounds.getBottom());

        g.setColour (juce::Colours::white.withAlpha (0.4f));
        g.setFont (juce::Font (10.0f));
        g.drawText (displayMode == 2 ? "Lissajous" : "Waveform", juce::Rectangle<float> (bounds.getX() + 6.0f, bounds.getY() + 4.0f, w - 12.0f, 12.0f),
                    juce::Justification::centredLeft, true);
    }

    if (! dataPresent)
        return;

    if (lissajous)
    {
        const auto n = std::min (xSource.size(), ySource.size());

        if (n < 2)
            return;

        const auto k = n <= (std::size_t) maxLissajousSegments ? (std::size_t) 1 : n / (std::size_t) maxLissajousSegments;
        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const int layerWidth = juce::roundToInt (w * scale), layerHeight = juce::roundToInt (h * scale);

        if (layerWidth <= 0 || layerHeight <= 0)
            return;

        if (traceLayer.getWidth() != layerWidth || traceLayer.getHeight() != layerHeight)
            traceLayer = juce::Image (juce::Image::ARGB, layerWidth, layerHeight, true);
        else if (! traceTouched.isEmpty())
            traceLayer.clear (traceTouched);

        // Layer pixels, centred like the view.
        lissajousPoints.clear();

        for (std::size_t i = 0; i < n; i += k)
            lissajousPoints.push_back ({ (0.5f + 0.5f * juce::jlimit (-1.0f, 1.0f, xSource[i])) * (float) layerWidth,
                                         (0.5f - 0.5f * juce::jlimit (-1.0f, 1.0f, ySource[i])) * (float) layerHeight });

        {
            // The figure crosses itself hundreds of times: stroked as a path
            // the renderer sorts hundreds of edges per scanline, drawn into
            // pixels it costs a few blends per pixel of its length.
            LineRaster raster (traceLayer);
            raster.drawPolyline (lissajousPoints.data(), lissajousPoints.size(), traceColour, 1.3f * scale);
            traceTouched = raster.getTouchedArea();
        }

        // Images are drawn at the context's current opacity.
        g.setOpacity (1.0f);

        if (! traceTouched.isEmpty())
            g.drawImageTransformed (traceLayer.getClippedImage (traceTouched),
                                    juce::AffineTransform::translation ((float) traceTouched.getX(), (float) traceTouched.getY())
                                        .scaled (1.0f / scale)
                                        .translated (bounds.getX(), bounds.getY()));

        return;
    }

    const int count = getWaveformSampleCount();

    if (count < 2)
        return;

    const auto start = waveSource.size() - (std::size_t) count;
    wavePath.clear();

    for (int i = 0; i < count; ++i)
    {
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
