#include "OscPanel.h"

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
    lissajousPath.preallocateSpace (3 * 3 * maxLissajousSegments);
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
        lissajousPath.clear();

        for (std::size_t i = 0; i < n; i += k)
        {
            const float x = bounds.getCentreX() + juce::jlimit (-1.0f, 1.0f, xSource[i]) * w / 2.0f;
            const float y = middle - juce::jlimit (-1.0f, 1.0f, ySource[i]) * h / 2.0f;

            if (i == 0)
                lissajousPath.startNewSubPath (x, y);
            else
                lissajousPath.lineTo (x, y);
        }

        g.setColour (traceColour);
        g.strokePath (lissajousPath, juce::PathStrokeType (1.3f));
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
