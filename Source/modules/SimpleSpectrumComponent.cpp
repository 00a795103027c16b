/*
 * Polls an analyser on a timer for two magnitude vectors chosen by the channel mode, turns them
 * into clamped dB levels, and keeps a fast copy plus a slow copy that a one-pole filter smooths
 * tick by tick. Data flows from timerCallback into the fastA/fastB and slowA/slowB vectors, then
 * through rebuildPath, updateBinX and rebuildChannelPath into JUCE paths. paint draws those paths
 * over a cached static layer of background, grid and scales. resized sets plotArea, which every
 * coordinate mapping reads, so it must run before paths are built. The buttons and the folded menu
 * all go through the setters, and refreshButtons mirrors the state back onto the buttons under the
 * updatingButtons guard.
 */
#include "modules/SimpleSpectrumComponent.h"

#include "ui/IconButton.h"
#include "ui/FrequencyText.h"
#include "ui/ThemeManager.h"
#include "ui/UIThemeTokens.h"
#include "ui/VantorTypography.h"
#include "ui/DrawnText.h"
#include "ui/MenuPlacement.h"

#include <algorithm>
#include <cmath>

namespace orvale
{
namespace
{
// Log of the 20 Hz bottom edge; xForFrequency and updateHover measure positions from it.
constexpr float log20 = 1.30103f;

void drawTextIn (juce::Graphics& g, const juce::String& s, const juce::Font& f, juce::Colour c, juce::Rectangle<float> r, juce::Justification j)
{
    g.setFont (f);
    g.setColour (c);
    DrawnText::draw (g, s, r, j, false);
}
} // namespace

SimpleSpectrumComponent::SimpleSpectrumComponent() : ModuleView (30, true)
{
    // The background gradient covers every pixel.
    setOpaque (true);
    setInterceptsMouseClicks (true, true);

    // The lambda copies mode, so each of the three buttons selects its own view and reports the
    // change with notify set to true.
    for (auto [button, mode] : { std::pair { &stereoButton, ChannelViewMode::Stereo }, std::pair { &leftRightButton, ChannelViewMode::LeftRight },
                                  std::pair { &midSideButton, ChannelViewMode::MidSide } })
        addModeButton (*button, radioGroup, updatingButtons, [this, mode = mode] { setChannelViewMode (mode, true); });

    stereoButton.setTooltip ("Both channels as one curve");
    leftRightButton.setTooltip ("Left and right as two curves");
    midSideButton.setTooltip ("Mid (L+R) and side (L-R) as two curves");
    fastButton.setTooltip ("The fast curve: what plays now");
    slowButton.setTooltip ("The slow curve: the average over the last seconds");

    // The two toggles are added hidden; resized decides whether they are shown.
    for (auto* b : { &fastButton, &slowButton })
    {
        AppButtonStyle::apply (*b, true);
        b->setClickingTogglesState (true);
        addChildComponent (*b);
    }

    // updatingButtons is true only while refreshButtons runs, so a state set there never loops
    // back into the setters.
    fastButton.onClick = [this] { if (! updatingButtons) setFastTraceEnabled (fastButton.getToggleState(), true); };
    slowButton.onClick = [this] { if (! updatingButtons) setSlowTraceEnabled (slowButton.getToggleState(), true); };

    AppButtonStyle::apply (foldedButton, false);
    foldedButton.setTooltip ("Curves and channels: stereo, L/R or M/S, the fast and the slow curve");
    // The menu returns asynchronously and the view may be deleted first; the SafePointer goes null
    // in that case and the choice is dropped.
    foldedButton.onClick = [this]
    {
        buildFoldedControlsMenu().showMenuAsync (MenuPlacement::atPointer (foldedButton, juce::Desktop::getMousePosition()),
                                                 [safe = juce::Component::SafePointer<SimpleSpectrumComponent> (this)] (int id)
                                                 {
                                                     if (safe != nullptr)
                                                         safe->handleFoldedControlsChoice (id);
                                                 });
    };
    addChildComponent (foldedButton);

    // Syncs the button states and builds a first layout before the component is given real bounds.
    refreshButtons();
    resized();
}

juce::PopupMenu SimpleSpectrumComponent::buildFoldedControlsMenu() const
{
    // Item ids 1 to 5 must match the cases in handleFoldedControlsChoice; each tick shows the
    // current state.
    juce::PopupMenu menu;
    menu.addItem (1, "Stereo", true, channelMode == ChannelViewMode::Stereo);
    menu.addItem (2, "L/R", true, channelMode == ChannelViewMode::LeftRight);
    menu.addItem (3, "M/S", true, channelMode == ChannelViewMode::MidSide);
    menu.addSeparator();
    menu.addItem (4, "Fast curve", true, fastEnabled);
    menu.addItem (5, "Slow curve", true, slowEnabled);
    return menu;
}

void SimpleSpectrumComponent::handleFoldedControlsChoice (int id)
{
    // A dismissed menu passes 0, which reaches the default case and changes nothing.
    switch (id)
    {
        case 1: setChannelViewMode (ChannelViewMode::Stereo, true); break;
        case 2: setChannelViewMode (ChannelViewMode::LeftRight, true); break;
        case 3: setChannelViewMode (ChannelViewMode::MidSide, true); break;
        case 4: setFastTraceEnabled (! fastEnabled, true); break;
        case 5: setSlowTraceEnabled (! slowEnabled, true); break;
        default: break;
    }
}

SimpleSpectrumComponent::~SimpleSpectrumComponent()
{
    // Stops the timer so no tick can run while members are destroyed.
    stopTimer();
}

//==============================================================================
void SimpleSpectrumComponent::setChannelViewMode (ChannelViewMode mode, bool notify)
{
    // Choosing the current mode does nothing: no notification, no reseed and no repaint.
    if (mode == channelMode)
        return;

    channelMode = mode;
    // The slow curves still hold levels from the previous channel mix, so the next tick copies the
    // new levels in instead of blending with them.
    reseed = true;
    refreshButtons();

    if (notify && onChannelModeChanged)
        onChannelModeChanged ((int) mode);

    // Paths are only rebuilt from a held spectrum; without one they stay empty until data arrives.
    if (spectrumHeld)
        rebuildPath();

    repaint();
}

void SimpleSpectrumComponent::setChannelViewModeFromId (int id, bool notify)
{
    // Anything but a known id is the summed view.
    setChannelViewMode (id == (int) ChannelViewMode::LeftRight || id == (int) ChannelViewMode::MidSide ? (ChannelViewMode) id : ChannelViewMode::Stereo, notify);
}

void SimpleSpectrumComponent::setFastTraceEnabled (bool enabled, bool shouldRepaint)
{
    if (enabled == fastEnabled)
        return;

    fastEnabled = enabled;
    refreshButtons();

    if (spectrumHeld)
        rebuildPath();

    if (shouldRepaint)
        repaint();
}

void SimpleSpectrumComponent::setSlowTraceEnabled (bool enabled, bool shouldRepaint)
{
    if (enabled == slowEnabled)
        return;

    slowEnabled = enabled;
    // Switching the slow curve on restarts its average from the next frame. Switching it off
    // clears the flag.
    reseed = enabled;
    refreshButtons();

    if (spectrumHeld)
        rebuildPath();

    if (shouldRepaint)
        repaint();
}

void SimpleSpectrumComponent::setSmoothingMode (int mode)
{
    smoothingMode = mode;
    // Mode 1 gives alpha 0, so the slow curve equals the fast one; mode 3 gives 0.9; every other
    // value gives 0.78. With 0.78, a step from -60 to -30 dB moves slow to 0.78*-60 + 0.22*-30 =
    // -53.4 dB after one tick.
    smoothingAlpha = mode == 1 ? 0.0f : (mode == 3 ? 0.9f : 0.78f);
}

void SimpleSpectrumComponent::setDbRange (float newMin, float newMax)
{
    // A non-finite bound rejects the whole call and leaves both bounds as they were.
    if (! std::isfinite (newMin) || ! std::isfinite (newMax))
        return;

    // The span is kept at 6 dB or more. For example (-20, -18) becomes minDb = min(-20, -24) = -24
    // and maxDb = max(-18, -18) = -18, and this keeps yForDb's divisor from being zero.
    minDb = std::min (newMin, newMax - 6.0f);
    maxDb = std::max (minDb + 6.0f, newMax);

    if (spectrumHeld)
        rebuildPath();

    // The grid and its labels depend on the range, so the cached background must be redrawn.
    staticLayer.invalidate();
    repaint();
}

void SimpleSpectrumComponent::refreshButtons()
{
    // Raises updatingButtons for the whole function and restores it on every exit path.
    const juce::ScopedValueSetter<bool> guard (updatingButtons, true);
    const juce::String shownMode = channelMode == ChannelViewMode::Stereo ? "Stereo" : (channelMode == ChannelViewMode::LeftRight ? "L/R" : "M/S");
    foldedButton.setButtonText (shownMode + juce::String::fromUTF8 ("\xe2\x80\xa6"));
    stereoButton.setToggleState (channelMode == ChannelViewMode::Stereo, juce::dontSendNotification);
    leftRightButton.setToggleState (channelMode == ChannelViewMode::LeftRight, juce::dontSendNotification);
    midSideButton.setToggleState (channelMode == ChannelViewMode::MidSide, juce::dontSendNotification);
    fastButton.setToggleState (fastEnabled, juce::dontSendNotification);
    slowButton.setToggleState (slowEnabled, juce::dontSendNotification);
}

//==============================================================================
void SimpleSpectrumComponent::timerCallback()
{
    // While the view is inactive or has no analyser, a held spectrum is dropped once, so paint
    // shows the no-signal badge.
    if (! isActive() || analyser == nullptr)
    {
        if (spectrumHeld)
            dropSpectrum();

        return;
    }

    double rate = sampleRate;

    // rate is passed in and may be updated by the analyser. When no frame is ready, a held
    // spectrum keeps its last paths; only an empty view has its lines cleared.
    if (! analyser->getDualMagnitudes (magnitudesA, magnitudesB, rate, channelMode))
    {
        if (! spectrumHeld)
        {
            fastLineA.clear();
            fastLineB.clear();
            slowLineA.clear();
            slowLineB.clear();
        }

        return;
    }

    // Only a positive rate replaces the stored one.
    if (rate > 0.0)
        sampleRate = rate;

    // Uses the shorter length so both channels stay in bounds.
    const auto n = std::min (magnitudesA.size(), magnitudesB.size());
    // Where each value lies: the analyser's low band is finer than the rest.
    binHz.assign (analyser->getBinFrequencies().begin(), analyser->getBinFrequencies().end());

    for (auto* v : { &fastA, &fastB, &workA, &workB })
        v->resize (n);

    // The slow vectors are reallocated only when the bin count changes. They are filled with minDb
    // and reseeded so the smoothing never blends levels from a different bin layout.
    for (auto* v : { &slowA, &slowB })
        if (v->size() != n)
        {
            v->assign (n, minDb);
            reseed = true;
        }

    // The dB floor converted to linear, for example -90 dB gives 10^-4.5, about 3.2e-5. At or
    // below -100 dB the floor is 0 and the -100 clamp below takes over.
    const float floorMagnitude = minDb > -100.0f ? std::pow (10.0f, minDb / 20.0f) : 0.0f;

    auto convert = [&] (const std::vector<float>& magnitudes, std::vector<float>& fast, std::vector<float>& work, std::vector<float>& slow)
    {
        for (std::size_t i = 0; i < n; ++i)
        {
            const float m = std::max (floorMagnitude, magnitudes[i]);
            // A magnitude of 0.1 gives -20 dB, which is then clamped into minDb to maxDb. A zero
            // or negative magnitude maps to -100 before that clamp.
            const float db = juce::jlimit (minDb, maxDb, m > 0.0f ? std::max (-100.0f, 20.0f * std::log10 (m)) : -100.0f);
            fast[i] = db;
            work[i] = db;
            // When reseeding, slow takes the level directly; otherwise it moves toward it by (1 -
            // alpha).
            slow[i] = reseed ? db : smoothingAlpha * slow[i] + (1.0f - smoothingAlpha) * db;
        }
    };

    convert (magnitudesA, fastA, workA, slowA);
    convert (magnitudesB, fastB, workB, slowB);
    // The flag is cleared only after both channels are converted, so A and B restart together.
    reseed = false;
    // An empty frame counts as no spectrum.
    spectrumHeld = n > 0;

    // A spectrum that settled (silence, a held tone) is neither rebuilt nor
    // painted again.
    ContentKey key;
    // The key covers the mode, the rate and all four curves, so any change in the drawn data gives
    // a different key.
    key.add (channelMode).add (sampleRate).addRange (fastA.data(), n).addRange (fastB.data(), n).addRange (slowA.data(), n).addRange (slowB.data(), n);

    // A frame whose key matches what repaints reports as shown skips the path rebuild, and
    // noteContentChanged is passed false.
    if (repaints.shows (key.value()))
    {
        noteContentChanged (false);
        return;
    }

    rebuildPath();
    noteContentChanged (repaints.request (*this, key.value()));
}

void SimpleSpectrumComponent::dropSpectrum()
{
    // Clears every path and the peaks, so nothing stale is drawn after the no-signal state begins.
    spectrumHeld = false;

    for (auto* p : { &fastLineA, &fastLineB, &slowLineA, &slowLineB, &fillA, &fillB, &deltaPath })
        p->clear();

    peaks.clear();
    repaint();
}

//==============================================================================
float SimpleSpectrumComponent::binFrequency (int bin) const noexcept
{
    // The analyser's table is used only when its length matches the curve. Otherwise bins are
    // spaced evenly up to Nyquist: with n = 1024 at 48 kHz, bin 100 lies at 100*48000/2048 =
    // 2343.75 Hz.
    const auto n = std::max<std::size_t> (1, fastA.size());

    if (binHz.size() == fastA.size() && bin >= 0 && (std::size_t) bin < binHz.size())
        return binHz[(std::size_t) bin];

    return (float) ((double) bin * sampleRate / (2.0 * (double) n));
}

float SimpleSpectrumComponent::xForFrequency (float hz) const noexcept
{
    // Log mapping from 20 Hz at the left edge to Nyquist at the right. At 48 kHz, 1 kHz lands at
    // (3 - 1.301)/(4.380 - 1.301), about 55 % across. Lower frequencies clamp to the left edge,
    // and frequencies above Nyquist fall beyond the right edge.
    const float top = std::log10 ((float) sampleRate / 2.0f);
    const float t = (std::log10 (std::max (hz, 20.0f)) - log20) / std::max (1.0e-6f, top - log20);
    return plotArea.getX() + plotArea.getWidth() * t;
}

float SimpleSpectrumComponent::yForDb (float db) const noexcept
{
    // minDb maps to the bottom and maxDb to the top; levels outside the range are pinned to the
    // edges.
    return plotArea.getBottom() - plotArea.getHeight() * juce::jlimit (0.0f, 1.0f, (db - minDb) / (maxDb - minDb));
}

void SimpleSpectrumComponent::rebuildChannelPath (const std::vector<float>& values, juce::Path& line, juce::Path* fill)
{
    line.clear();

    if (fill != nullptr)
        fill->clear();

    const int n = (int) values.size();

    // Fewer than two values leaves both paths empty.
    if (n < 2)
        return;

    // Above a few hundred hertz many bins share a pixel column: they are
    // merged into one point at their highest level, so a peak is never lost
    // and the stroke costs what the width does, not what the bin count does.
    bool started = false;
    float columnX = 0.0f, columnY = 0.0f;
    // The lowest int marks that no column has been started yet.
    int column = std::numeric_limits<int>::min();

    auto emit = [&]
    {
        if (! started)
        {
            line.startNewSubPath (columnX, columnY);
            started = true;
        }
        else
        {
            line.lineTo (columnX, columnY);
        }
    };

    // Starts at bin 1, so bin 0 is never drawn.
    for (int i = 1; i < n; ++i)
    {
        const float x = (std::size_t) i < binX.size() ? binX[(std::size_t) i] : xForFrequency (binFrequency (i));
        const float y = yForDb (values[(std::size_t) i]);
        const int c = (int) std::floor (x);

        if (c == column)
        {
            // A smaller y is a higher level, so each column keeps its loudest bin.
            columnY = std::min (columnY, y);
            continue;
        }

        // A column is emitted only when the next one begins; the last one is emitted after the
        // loop.
        if (column != std::numeric_limits<int>::min())
            emit();

        column = c;
        columnX = x;
        columnY = y;
    }

    emit();

    // The fill copies the line and closes it along the plot's bottom edge, from right to left.
    if (fill != nullptr)
    {
        *fill = line;
        fill->lineTo (plotArea.getRight(), plotArea.getBottom());
        fill->lineTo (plotArea.getX(), plotArea.getBottom());
        fill->closeSubPath();
    }
}

void SimpleSpectrumComponent::updateBinX()
{
    // Bin positions depend on the rate, the plot's x and width, the bin count and the frequency
    // table. They are recomputed only when one of those changes or the size no longer matches.
    ContentKey key;
    key.add (sampleRate).add (plotArea.getX()).add (plotArea.getWidth()).add ((int) fastA.size()).addRange (binHz.data(), binHz.size());

    if (key.value() == binXKey && binX.size() == fastA.size())
        return;

    binX.resize (fastA.size());

    for (std::size_t i = 0; i < binX.size(); ++i)
        binX[i] = xForFrequency (binFrequency ((int) i));

    binXKey = key.value();
}

void SimpleSpectrumComponent::rebuildDeltaHighlightPath (const std::vector<float>& fast, const std::vector<float>& slow, juce::Path& path)
{
    path.clear();

    // Curves of unequal length give an empty highlight.
    if (fast.size() != slow.size())
        return;

    bool previous = false;

    for (std::size_t i = 1; i < fast.size(); ++i)
    {
        // Bins where fast and slow differ by 1.2 dB or more are highlighted. A run of such bins
        // forms one subpath, and any other bin ends the run.
        const bool qualifies = std::abs (fast[i] - slow[i]) >= 1.2f;

        if (qualifies)
        {
            const juce::Point<float> p (i < binX.size() ? binX[i] : xForFrequency (binFrequency ((int) i)), yForDb (fast[i]));

            if (previous)
                path.lineTo (p);
            else
                path.startNewSubPath (p);
        }

        previous = qualifies;
    }
}

std::vector<SimpleSpectrumComponent::ResonantPeak> SimpleSpectrumComponent::findResonantPeaks (const std::vector<float>& values, double rate)
{
    std::vector<ResonantPeak> found;
    const int n = (int) values.size();
    int last = -1000;

    // Bins 0, 1, n-2 and n-1 are never peaks. A peak must be above -40 dB, beat the louder
    // neighbour by more than 5 dB, and lie at least 3 bins after the previous peak. For example,
    // -30, -20, -32 qualifies because -20 > -25.
    for (int i = 2; i <= n - 3; ++i)
    {
        const float v = values[(std::size_t) i];

        if (v > -40.0f && v > std::max (values[(std::size_t) i - 1], values[(std::size_t) i + 1]) + 5.0f && i - last > 2)
        {
            // This frequency assumes even spacing; rebuildPath replaces it with binFrequency.
            found.push_back ({ i, (float) ((double) i * rate / (2.0 * (double) n)), v });
            last = i;
        }
    }

    return found;
}

void SimpleSpectrumComponent::rebuildPath()
{
    for (auto* p : { &fastLineA, &fastLineB, &slowLineA, &slowLineB, &fillA, &fillB, &deltaPath })
        p->clear();

    peaks.clear();

    if (! spectrumHeld || fastA.size() < 2)
        return;

    // binX must be current before any path reads it.
    updateBinX();

    if (fastEnabled && ! fastA.empty() && ! fastB.empty())
    {
        rebuildChannelPath (fastA, fastLineA, &fillA);
        rebuildChannelPath (fastB, fastLineB, &fillB);
    }

    if (slowEnabled && ! slowA.empty() && ! slowB.empty())
    {
        // When the fast curve is drawn, the slow fills go to scratchFill and are discarded, so
        // only the fast curve shades the area; the fast/slow difference highlight is built only in
        // this case.
        if (fastEnabled)
        {
            rebuildChannelPath (slowA, slowLineA, &scratchFill);
            rebuildChannelPath (slowB, slowLineB, &scratchFill);
            rebuildDeltaHighlightPath (fastA, slowA, deltaPath);
        }
        else
        {
            rebuildChannelPath (slowA, slowLineA, &fillA);
            rebuildChannelPath (slowB, slowLineB, &fillB);
        }
    }

    // Peaks come from the slow curve when it is on; otherwise from the fast curve, even if the
    // fast curve is hidden.
    if (slowEnabled && slowA.size() >= 5)
        peaks = findResonantPeaks (slowA, sampleRate);
    else if (fastA.size() >= 5)
        peaks = findResonantPeaks (fastA, sampleRate);

    for (auto& p : peaks)
        p.frequency = binFrequency (p.bin);
}

//==============================================================================
void SimpleSpectrumComponent::updateHover (juce::Point<float> position)
{
    const int n = (int) fastA.size();

    if (! plotArea.contains (position) || n < 2)
    {
        clearHover();
        return;
    }

    const float t = juce::jlimit (0.0f, 1.0f, (position.x - plotArea.getX()) / plotArea.getWidth());
    const float top = std::log10 ((float) sampleRate / 2.0f);
    // Inverts xForFrequency: t = 0 gives 20 Hz and t = 1 gives Nyquist.
    hoverFrequency = std::pow (10.0f, log20 + t * (top - log20));
    // First guess assuming even spacing, kept within 1 to n-1.
    int bin = juce::jlimit (1, n - 1, juce::roundToInt (2.0 * n * hoverFrequency / sampleRate));

    if (binHz.size() == (std::size_t) n)
    {
        // The nearest value: the points are not evenly spaced.
        const int above = juce::jlimit (1, n - 1, (int) (std::lower_bound (binHz.begin(), binHz.end(), hoverFrequency) - binHz.begin()));
        const bool below = above > 1 && hoverFrequency - binHz[(std::size_t) above - 1] < binHz[(std::size_t) above] - hoverFrequency;
        bin = below ? above - 1 : above;
    }

    // The slow levels are read when the slow curve is on and either the fast curve is off or the
    // smoothing is not zero; with alpha 0 they would equal the fast levels anyway.
    const bool useSlow = slowEnabled && ! slowA.empty() && (! fastEnabled || smoothingAlpha > 0.0f);
    const auto& a = useSlow ? slowA : workA;
    const auto& b = useSlow ? slowB : workB;

    auto text = FrequencyText::readout (hoverFrequency) + "  " + channelLabel (false) + ": " + juce::String (a[(std::size_t) bin], 1) + " dB";

    if (twoChannels())
        text << "  " << channelLabel (true) << ": " << juce::String (b[(std::size_t) bin], 1) << " dB";

    hover.show (*this, position, text);
}

void SimpleSpectrumComponent::clearHover()
{
    hover.clear (*this);
}

void SimpleSpectrumComponent::mouseExit (const juce::MouseEvent&)
{
    clearHover();
}

//==============================================================================
void SimpleSpectrumComponent::resized()
{
    const auto inner = getLocalBounds().reduced (5);
    controlArea = {};

    // Every button is hidden first; only the layout chosen below shows some again.
    for (auto* b : { &stereoButton, &leftRightButton, &midSideButton, &fastButton, &slowButton, &foldedButton })
        b->setVisible (false);

    // The plot comes first: a strip of buttons that would leave it under
    // 60 % of the view folds into one button over the plot's corner.
    const bool stacked = ! isExpanded() && shouldUseStackedControls();
    const int stripH = stacked ? 40 : 20;
    // At 200 px tall, not expanded and not stacked, 190 - 22 = 168 >= 120, so the strip fits. At
    // 60 px, 50 - 22 = 28 < 36, so it folds into the single button.
    const bool roomForControls = inner.getWidth() >= 120 && inner.getHeight() >= 42
                                 && (isExpanded() || inner.getHeight() - stripH - 2 >= juce::roundToInt (0.6 * getHeight()));
    auto plot = inner;

    if (! roomForControls && inner.getWidth() >= 90 && inner.getHeight() >= 30)
    {
        // Wide enough for the longest mode's name, whichever it shows.
        const auto longest = juce::String ("Stereo") + juce::String::fromUTF8 ("\xe2\x80\xa6");
        // Sized for the longest caption, but never wider than half the inner width.
        const int w = std::min (inner.getWidth() / 2, 22 + juce::roundToInt (VantorTypography::uiLabel (11.0f).getStringWidthFloat (longest)));
        foldedButton.setBounds (inner.getRight() - w - 2, inner.getY() + 2, w, 16);
        foldedButton.setVisible (true);
    }

    if (roomForControls)
    {
        // Expanded views put the strip on top; tiles put it at the bottom, 40 px tall when stacked
        // and 20 px otherwise.
        controlArea = isExpanded() ? inner.withHeight (20) : inner.withTrimmedTop (inner.getHeight() - (stacked ? 40 : 20));

        if (controlArea.getWidth() > 120 && controlArea.getHeight() > 2)
        {
            juce::TextButton* modes[] = { &stereoButton, &leftRightButton, &midSideButton };

            auto placeModes = [&] (juce::Rectangle<int> row, int minWidth)
            {
                // Each mode button takes a third of the row after the gaps, but never less than
                // minWidth, so a narrow row can overflow.
                const int w = std::max (minWidth, (row.getWidth() - 8) / 3);

                for (auto* b : modes)
                {
                    b->setBounds (row.removeFromLeft (w));
                    row.removeFromLeft (4);
                    b->setVisible (true);
                }
            };

            if (stacked)
            {
                auto rows = controlArea;
                placeModes (rows.removeFromTop (19), 24);
                rows.removeFromTop (2);
                // Stacked tiles centre the two toggles on their own row, each 44 to 64 px wide.
                const int w = juce::jlimit (44, 64, (controlArea.getWidth() - 4) / 2);
                auto row = rows.withSizeKeepingCentre (2 * w + 4, rows.getHeight());
                fastButton.setBounds (row.removeFromLeft (w));
                row.removeFromLeft (4);
                slowButton.setBounds (row.removeFromLeft (w));
            }
            else
            {
                auto row = controlArea;
                const int toggleWidth = isExpanded() ? 50 : 42;
                slowButton.setBounds (row.removeFromRight (toggleWidth));
                row.removeFromRight (4);
                fastButton.setBounds (row.removeFromRight (toggleWidth));
                row.removeFromRight (4);
                placeModes (row, 20);
            }

            fastButton.setVisible (true);
            slowButton.setVisible (true);
        }

        // The plot leaves the control strip its own room.
        if (isExpanded())
            plot = plot.withTrimmedTop (controlArea.getHeight() + 2);
        else
            plot = plot.withTrimmedBottom (controlArea.getHeight() + 2);
    }

    if (isExpanded())
        plot = plot.withTrimmedLeft (20).withTrimmedBottom (14);

    plotArea = plot.toFloat();
    // binX is keyed on the plot, so a new layout also rebuilds the paths.
    staticLayer.invalidate();

    if (spectrumHeld)
        rebuildPath();
}

juce::Colour SimpleSpectrumComponent::channelColour (bool channelB) const
{
    juce::Colour c = juce::Colours::white;

    switch (channelMode)
    {
        case ChannelViewMode::LeftRight: c = channelB ? juce::Colour::fromFloatRGBA (0.91f, 0.68f, 0.42f, 1.0f) : juce::Colour::fromFloatRGBA (0.42f, 0.82f, 0.92f, 1.0f); break;
        case ChannelViewMode::MidSide: c = channelB ? juce::Colour::fromFloatRGBA (0.89f, 0.60f, 0.40f, 1.0f) : juce::Colour::fromFloatRGBA (0.47f, 0.84f, 0.70f, 1.0f); break;
        case ChannelViewMode::Stereo: c = channelB ? juce::Colour::fromFloatRGBA (0.82f, 0.90f, 0.92f, 1.0f) : juce::Colour::fromFloatRGBA (0.42f, 0.82f, 0.92f, 1.0f); break;
    }

    return VantorTheme::reduceSaturation (c, 0.74f);
}

juce::String SimpleSpectrumComponent::channelLabel (bool channelB) const
{
    switch (channelMode)
    {
        case ChannelViewMode::LeftRight: return channelB ? "R" : "L";
        case ChannelViewMode::MidSide: return channelB ? "S" : "M";
        case ChannelViewMode::Stereo: return channelB ? "B" : "Stereo";
    }

    // Reached only for a mode value outside the three cases.
    return channelB ? "B" : "A";
}

//==============================================================================
void SimpleSpectrumComponent::drawStatic (juce::Graphics& g)
{
    // What is drawn here depends on theme, expansion, sample rate, dB range and layout; paint's
    // key and the invalidate calls in resized and setDbRange track these.
    const auto& t = tokens();
    const auto bounds = getLocalBounds().toFloat();
    const auto base = t.surfaceRaised.brighter (0.05f);
    g.setGradientFill (juce::ColourGradient (base.brighter (0.06f), 0.0f, 0.0f, base.darker (0.16f), 0.0f, bounds.getBottom(), false));
    g.fillRect (bounds);

    if (! controlArea.isEmpty())
    {
        const auto strip = controlArea.toFloat();
        g.setColour (t.surface.withAlpha (0.5f));
        g.fillRoundedRectangle (strip, 6.0f);
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        g.drawRoundedRectangle (strip.reduced (0.5f), 6.0f, 1.0f);
    }

    if (plotArea.isEmpty())
        return;

    g.setGradientFill (juce::ColourGradient (t.surface.brighter (0.04f).withAlpha (0.8f), 0.0f, plotArea.getY(),
                                             t.surface.darker (0.18f).withAlpha (0.95f), 0.0f, plotArea.getBottom(), false));
    g.fillRoundedRectangle (plotArea, 6.0f);
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.drawRoundedRectangle (plotArea.reduced (0.5f), 6.0f, 1.0f);

    const auto labelFont = VantorTypography::uiLabel (9.6f);

    for (int db : { 0, -5, -10, -20, -30, -40, -50, -60, -70, -80, -90 })
    {
        // Majors are 0 and multiples of 20. Tiles draw only these and -10, so -5 or -50 appear
        // only when expanded.
        const bool major = db == 0 || db % 20 == 0;

        if ((! isExpanded() && ! major && db != -10) || (float) db < minDb || (float) db > maxDb)
            continue;

        const float y = yForDb ((float) db);
        g.setColour (juce::Colours::white.withAlpha (major ? 0.11f : 0.045f));
        g.fillRect (plotArea.getX(), std::round (y), plotArea.getWidth(), 1.0f);

        if (isExpanded())
            drawTextIn (g, juce::String (db), labelFont, t.textSecondary.withAlpha (major ? 0.68f : 0.46f),
                        { plotArea.getX() - 22.0f, y - 6.0f, 19.0f, 12.0f }, juce::Justification::centredRight);
    }

    for (float hz : { 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f })
    {
        // Lines above Nyquist are skipped, for example 20 kHz at a 32 kHz rate.
        if (hz > sampleRate / 2.0)
            continue;

        const float x = xForFrequency (hz);
        g.setColour (juce::Colours::white.withAlpha (isExpanded() ? 0.11f : 0.08f));
        g.fillRect (std::round (x), plotArea.getY(), 1.0f, plotArea.getHeight());

        if (isExpanded())
        {
            const auto label = orvale::FrequencyText::axis (hz);
            drawTextIn (g, label, labelFont, t.textSecondary.withAlpha (0.74f), { x - 20.0f, plotArea.getBottom() + 1.0f, 40.0f, 12.0f },
                        juce::Justification::centred);
        }
    }

    // The tile has no margin for scales: they sit inside the plot, the
    // frequencies along its foot and the levels at its left, where the plot
    // is large enough to read them beside the trace.
    if (! isExpanded() && compactScalesShown())
    {
        const auto colour = t.textSecondary.withAlpha (0.85f);

        for (float hz : { 20.0f, 100.0f, 1000.0f, 10000.0f })
        {
            if (hz > sampleRate / 2.0)
                continue;

            const float x = xForFrequency (hz);
            const auto label = orvale::FrequencyText::axis (hz);
            const float w = labelFont.getStringWidthFloat (label) + 2.0f;
            // Each label sits right of its line but is pulled left so it stays inside the plot.
            drawTextIn (g, label, labelFont, colour, { std::min (x + 2.0f, plotArea.getRight() - w - 2.0f), plotArea.getBottom() - 13.0f, w, 12.0f },
                        juce::Justification::centredLeft);
        }

        for (int db : { 0, -20, -40, -60, -80 })
        {
            if ((float) db < minDb || (float) db > maxDb)
                continue;

            const float y = yForDb ((float) db);

            // Neither under the frequencies nor above the plot.
            if (y < plotArea.getY() + 6.0f || y > plotArea.getBottom() - 20.0f)
                continue;

            drawTextIn (g, juce::String (db), labelFont, colour, { plotArea.getX() + 3.0f, y + 1.0f, 24.0f, 11.0f }, juce::Justification::centredLeft);
        }
    }
}

bool SimpleSpectrumComponent::compactScalesShown() const noexcept
{
    return plotArea.getHeight() >= 48.0f && plotArea.getWidth() >= 140.0f;
}

void SimpleSpectrumComponent::drawTraceSet (juce::Graphics& g, const juce::Path& fast, const juce::Path& slow, juce::Colour colour, bool channelB)
{
    // The slow curve is a faint dashed line for both channels.
    if (slowEnabled && ! slow.isEmpty())
    {
        juce::Path dashed;
        const float dashes[] = { 5.0f, 3.5f };
        juce::PathStrokeType (1.0f).createDashedStroke (dashed, slow, dashes, 2);
        g.setColour (colour.withAlpha (channelB ? 0.28f : 0.34f));
        g.fillPath (dashed);
    }

    if (fastEnabled && ! fast.isEmpty())
    {
        // Channel A gets a wide faint stroke under a thin bright one. Channel B is dashed so the
        // two curves stay apart where they overlap.
        if (! channelB)
        {
            // Bevelled joints: a round joint at every pixel column tripled
            // the stroke's edges for no difference at these widths.
            g.setColour (colour.withAlpha (0.16f));
            g.strokePath (fast, juce::PathStrokeType (3.2f, juce::PathStrokeType::beveled, juce::PathStrokeType::butt));
            g.setColour (colour.withAlpha (0.92f));
            g.strokePath (fast, juce::PathStrokeType (1.4f, juce::PathStrokeType::beveled, juce::PathStrokeType::butt));
        }
        else
        {
            juce::Path dashed;
            const float dashes[] = { 6.0f, 3.0f };
            juce::PathStrokeType (1.4f).createDashedStroke (dashed, fast, dashes, 2);
            g.setColour (colour.withAlpha (0.84f));
            g.fillPath (dashed);
        }
    }
}

void SimpleSpectrumComponent::drawLegend (juce::Graphics& g)
{
    const auto box = juce::Rectangle<float> (plotArea.getX() + 6.0f, plotArea.getY() + 4.0f, std::min (220.0f, plotArea.getWidth() - 12.0f),
                                             std::min (16.0f, plotArea.getHeight() - 8.0f));

    // Plots too small for a readable box draw no legend.
    if (box.getWidth() < 40.0f || box.getHeight() < 8.0f)
        return;

    g.setColour (tokens().surface.withAlpha (0.88f));
    g.fillRoundedRectangle (box, 4.0f);

    const auto font = VantorTypography::uiLabel (10.0f);
    auto row = box.reduced (6.0f, 0.0f);
    const float mid = box.getCentreY();

    g.setColour (channelColour (false));
    g.fillRect (row.getX(), mid - 1.0f, 12.0f, 2.0f);
    drawTextIn (g, channelLabel (false), font, juce::Colours::white.withAlpha (0.75f), { row.getX() + 15.0f, box.getY(), 40.0f, box.getHeight() },
                juce::Justification::centredLeft);

    if (twoChannels())
    {
        g.setColour (channelColour (true));

        // Two short dashes, matching channel B's dashed trace.
        for (float x = row.getX() + 58.0f; x < row.getX() + 70.0f; x += 6.0f)
            g.fillRect (x, mid - 1.0f, 4.0f, 2.0f);

        drawTextIn (g, channelLabel (true), font, juce::Colours::white.withAlpha (0.75f), { row.getX() + 73.0f, box.getY(), 20.0f, box.getHeight() },
                    juce::Justification::centredLeft);
    }

    drawTextIn (g, juce::String ("FAST ") + (fastEnabled ? "On" : "Off") + "  SLOW " + (slowEnabled ? "On" : "Off"), font,
                juce::Colours::white.withAlpha (0.65f), row, juce::Justification::centredRight);
}

void SimpleSpectrumComponent::paint (juce::Graphics& g)
{
    const auto& t = tokens();
    // Theme, expansion, rate in tenths of a hertz and the dB bounds in tenths of a decibel are
    // folded into the key that staticLayer is given.
    const auto key = ((std::uint64_t) t.theme << 40) ^ ((std::uint64_t) isExpanded() << 32) ^ (std::uint64_t) (sampleRate * 10.0)
                     ^ ((std::uint64_t) (std::uint32_t) juce::roundToInt (minDb * 10.0f) << 44) ^ ((std::uint64_t) (std::uint32_t) juce::roundToInt (maxDb * 10.0f) << 20);
    // The background covers every pixel: the layer is copied, not blended.
    staticLayer.setOpaqueBase (t.surfaceRaised);
    staticLayer.draw (g, getLocalBounds(), key, [this] (juce::Graphics& layer) { drawStatic (layer); });

    if (plotArea.isEmpty())
        return;

    // Without a spectrum only the background and a no-signal badge are drawn.
    if (! spectrumHeld)
    {
        const auto badge = plotArea.withSizeKeepingCentre (std::min (190.0f, plotArea.getWidth() - 8.0f), std::min (44.0f, plotArea.getHeight() - 4.0f));
        g.setColour (t.surface.withAlpha (0.78f));
        g.fillRoundedRectangle (badge, 6.0f);
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        g.drawRoundedRectangle (badge.reduced (0.5f), 6.0f, 1.0f);
        drawTextIn (g, "No signal", VantorTypography::uiTitle (13.0f), t.textPrimary.withAlpha (0.86f), badge.withTrimmedBottom (badge.getHeight() * 0.45f),
                    juce::Justification::centredBottom);
        drawTextIn (g, "Awaiting spectrum input", VantorTypography::uiLabel (11.5f), t.textSecondary.withAlpha (0.78f),
                    badge.withTrimmedTop (badge.getHeight() * 0.55f), juce::Justification::centredTop);
        return;
    }

    // The clip is restored when this scope ends; traces never spill outside the plot.
    juce::Graphics::ScopedSaveState clip (g);
    g.reduceClipRegion (plotArea.toNearestInt());

    if (isExpanded())
        drawLegend (g);

    // With both curves off there is nothing to draw but the prompt.
    if (! fastEnabled && ! slowEnabled)
    {
        const auto badge = plotArea.withSizeKeepingCentre (std::min (170.0f, plotArea.getWidth() - 8.0f), std::max (0.22f * plotArea.getHeight(), 26.0f));
        g.setColour (t.surface.withAlpha (0.6f));
        g.fillRoundedRectangle (badge, 5.0f);
        drawTextIn (g, "Enable FAST or SLOW", VantorTypography::uiLabel (11.6f), juce::Colours::white.withAlpha (0.72f), badge, juce::Justification::centred);
        return;
    }

    const auto colourA = channelColour (false);

    // Only the single-curve views draw the area fill and the difference highlight.
    if (! twoChannels())
    {
        g.setColour (colourA.withAlpha (0.12f));
        g.fillPath (fillA);
        drawTraceSet (g, fastLineA, slowLineA, colourA, false);

        if (isExpanded() && ! deltaPath.isEmpty())
        {
            g.setColour (t.warning.withAlpha (0.68f));
            g.strokePath (deltaPath, juce::PathStrokeType (1.0f));
        }
    }
    else
    {
        drawTraceSet (g, fastLineA, slowLineA, colourA, false);
        drawTraceSet (g, fastLineB, slowLineB, channelColour (true), true);
    }

    // Peak dots and the hover crosshair appear only in the expanded view.
    if (isExpanded())
    {
        g.setColour (juce::Colour::fromFloatRGBA (1.0f, 0.45f, 0.25f, 0.9f));

        for (const auto& p : peaks)
            g.fillEllipse (xForFrequency (p.frequency) - 2.5f, yForDb (p.levelDb) - 2.5f, 5.0f, 5.0f);

        if (hover.isActive() && plotArea.contains (hover.getPosition()))
        {
            g.setColour (juce::Colours::white.withAlpha (0.35f));
            g.fillRect (std::round (hover.getPosition().x), plotArea.getY(), 1.0f, plotArea.getHeight());
            g.fillRect (plotArea.getX(), std::round (hover.getPosition().y), plotArea.getWidth(), 1.0f);
        }
    }
}

} // namespace orvale
