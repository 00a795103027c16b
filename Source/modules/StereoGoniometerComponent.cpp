/*
 * Shows a stereo tap three ways (vectorscope trace, correlation and width bars with history,
 * mid/side levels) beside a column of five readouts. On each timer tick it copies the newest tap
 * samples, runs them through the analysis engine, takes the newest points for the trace and steers
 * the auto gain. It then asks for repaints of the scope and the readouts separately, each keyed on
 * a hash of what it draws. Painting lays out the areas, draws a cached background keyed on theme,
 * mode and expansion, and then draws the current mode's view over it. The header buttons and a
 * right-click menu change mode, smoothing, auto gain and peak holds.
 */
#include "StereoGoniometerComponent.h"
#include "ui/MenuPlacement.h"

#include "ui/IconButton.h"
#include "ui/ThemeManager.h"
#include "ui/VantorTypography.h"
#include "ui/DrawnText.h"

#include <cmath>

namespace orvale
{

namespace
{
// This is the radio group shared by the three mode buttons, so only one stays toggled.
constexpr int buttonRadioGroup = 911;

juce::Colour soft (juce::uint32 argb) { return VantorTheme::reduceSaturation (juce::Colour (argb), 0.74f); }

// The 1e-9 floor gives silence a finite -180 dB rather than minus infinity.
float dbOf (float linear) { return 20.0f * std::log10 (std::max (linear, 1.0e-9f)); }

// A silent lane's guard value (-180 dB) is not a level anyone reads.
juce::String levelText (float linear)
{
    const float db = dbOf (linear);
    return db <= -120.0f ? juce::String ("-Inf dB") : juce::String (db, 1) + " dB";
}
// Maps -60 dB to 0 dB onto 0 to 1. For example, -30 dB fills half a bar, and anything under -60 dB
// leaves it empty.
float barNorm (float linear) { return juce::jlimit (0.0f, 1.0f, (dbOf (linear) + 60.0f) / 60.0f); }

void text (juce::Graphics& g, const juce::String& s, const juce::Font& f, juce::Colour c, juce::Rectangle<float> r,
           juce::Justification j)
{
    g.setFont (f);
    g.setColour (c);
    DrawnText::draw (g, s, r, j.getOnlyHorizontalFlags() | juce::Justification::verticallyCentred, true);
}
} // namespace

StereoGoniometerComponent::StereoGoniometerComponent() : ModuleView (30, false)
{
    // The background layer covers every pixel: what lies beneath is never
    // drawn.
    setOpaque (true);

    // Each button sets its mode with notify on, so a click reaches onDisplayModeChanged.
    // updatingButtons is the same flag that updateButtons raises while it sets toggles itself.
    for (auto [button, mode] : { std::pair { &vectorscopeButton, DisplayMode::Vectorscope }, std::pair { &fieldButton, DisplayMode::Field },
                                  std::pair { &midSideButton, DisplayMode::MidSide } })
        addModeButton (*button, buttonRadioGroup, updatingButtons, [this, mode = mode] { setDisplayMode (mode, true); });

    vectorscopeButton.setTooltip ("Vectorscope: left against right, mono straight up, out of phase sideways");
    fieldButton.setTooltip ("Correlation (+1 mono, 0 wide, -1 out of phase) and width, with their history");
    midSideButton.setTooltip ("Mid (L+R) and side (L-R) levels");
    updateButtons();
}

StereoGoniometerComponent::~StereoGoniometerComponent()
{
    // The timer is stopped first, so timerCallback, which reads the tap and the copy buffer, does
    // not run once destruction begins.
    stopTimer();
}

//==============================================================================
void StereoGoniometerComponent::setDisplayMode (DisplayMode mode, bool notify)
{
    // A repeated mode does nothing: no callback and no repaint.
    if (mode == displayMode)
        return;

    displayMode = mode;
    updateButtons();

    if (notify && onDisplayModeChanged)
        onDisplayModeChanged ((int) mode);

    repaint();
}

void StereoGoniometerComponent::setDisplayModeFromId (int id, bool notify)
{
    // Ids 2 and 3 pick Field and M/S, and any other id picks the vectorscope. The menu ids 101 to
    // 103 arrive here less 100.
    setDisplayMode (id == 2 ? DisplayMode::Field : (id == 3 ? DisplayMode::MidSide : DisplayMode::Vectorscope), notify);
}

void StereoGoniometerComponent::updateButtons()
{
    // The guard holds updatingButtons true only while the toggles are set, and restores it on
    // return.
    const juce::ScopedValueSetter<bool> guard (updatingButtons, true);
    vectorscopeButton.setToggleState (displayMode == DisplayMode::Vectorscope, juce::dontSendNotification);
    fieldButton.setToggleState (displayMode == DisplayMode::Field, juce::dontSendNotification);
    midSideButton.setToggleState (displayMode == DisplayMode::MidSide, juce::dontSendNotification);
}

void StereoGoniometerComponent::setSmoothingMode (int mode)
{
    // Here 1 is Fast, 2 is Slow and any other value is Med.
    engine.setSmoothingMode (mode == 1 ? StereoAnalysisEngine::SmoothingMode::Fast
                                       : (mode == 2 ? StereoAnalysisEngine::SmoothingMode::Slow : StereoAnalysisEngine::SmoothingMode::Med));
}

void StereoGoniometerComponent::setScaleMode (int mode)
{
    // Only mode 2 turns auto gain off.
    setAutoGainEnabled (mode != 2);
}

void StereoGoniometerComponent::setAutoGainEnabled (bool enabled)
{
    if (enabled != autoGain)
    {
        autoGain = enabled;
        // A change either way starts the running mean afresh at unity gain, so an earlier signal's
        // level does not carry over.
        resetAutoGainState();
    }
}

void StereoGoniometerComponent::resetAutoGainState() noexcept
{
    gainRing.fill (0.0f);
    gainIndex = gainCount = 0;
    gainSum = 0.0f;
    gain = 1.0f;
}

void StereoGoniometerComponent::setSnapshot (const UiSnapshot& snapshot)
{
    setMetrics (snapshot.metering);

    // Without the rate the 0.3 s window would be measured at 48 kHz whatever
    // the session runs at.
    if (snapshot.sampleRate > 0.0 && std::abs (snapshot.sampleRate - engine.sampleRate) > 0.5)
        setSampleRateHz (snapshot.sampleRate);
}

void StereoGoniometerComponent::clearScopePointRing() noexcept
{
    // With uiCount 0 and signal false, the vectorscope draws "No Signal" until the next snapshot
    // of points.
    uiCount = 0;
    pointRms = pointPeak = 0.0f;
    signal = false;
}

//==============================================================================
void StereoGoniometerComponent::timerCallback()
{
    if (! isActive() || tap == nullptr)
        return;

    // Each tick copies a fixed number of the latest samples (copyCount). The engine measures them
    // first, and then the trace points are taken from the same copy.
    tap->readLatest (copy.data());
    copied = copyCount;
    engine.analyse (copy.data(), copied);
    snapshotScopePointsForUi();

    // The trace at the scope's rate, the figures beside it at ten a second.
    ContentKey readouts;
    // These are the figures drawReadouts shows, so the readout area is asked to repaint when one
    // of them changes.
    readouts.add (getShownCorrelation()).add (engine.smoothedWidth).add (engine.sideShare).add (engine.balanceDb).add (engine.monoDeltaDb);
    const auto scope = scopeArea.getSmallestIntegerContainer(), figures = readoutArea.getSmallestIntegerContainer();
    // The scope key is taken after the new points are snapshotted, so it reflects this tick's
    // trace.
    const bool scopeChanged = ! scope.isEmpty() && repaints.request (*this, contentKey(), scope);
    const bool readoutsChanged = ! figures.isEmpty() && readoutRepaints.request (*this, readouts.value(), figures);
    noteContentChanged (scopeChanged || readoutsChanged);
}

std::uint64_t StereoGoniometerComponent::contentKey() const noexcept
{
    ContentKey key;
    key.add (displayMode).add (uiCount).add (gain).add (pointPeak);

    // Only Field and M/S read the smoothed figures in the scope area, so a vectorscope is not
    // repainted for them alone.
    if (displayMode != DisplayMode::Vectorscope)
        key.add (engine.smoothedCorrelation).add (engine.smoothedWidth);

    for (int i = 0; i < uiCount; ++i)
        key.add (uiPoints[(size_t) i].left).add (uiPoints[(size_t) i].right);

    // The history in the order it is drawn: a ring turning over the same
    // value draws the same line.
    if (displayMode == DisplayMode::Field)
        for (int i = 0; i < StereoAnalysisEngine::historySize; ++i)
        {
            const auto entry = (size_t) ((engine.historyIndex + i) % StereoAnalysisEngine::historySize);
            key.add (engine.correlationHistory[entry]).add (engine.widthHistory[entry]);
        }

    return key.value();
}

void StereoGoniometerComponent::snapshotScopePointsForUi()
{
    // The newest samples in a row, every one of them: the trace joins them,
    // and a periodic signal drawn from every n-th sample would alias into a
    // few dots (a 1 kHz sine became three).
    const int n = std::min (copied, maxUiPoints);
    // start = copied - n keeps the newest n samples. If fewer than maxUiPoints were copied, all of
    // them are used.
    const int start = copied - n;
    double sum = 0.0;
    float peak = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        const auto& sample = copy[(size_t) (start + i)];
        // Points are clamped to ±1 before they feed the RMS, the peak and the trace, so the
        // vectorscope never sees a sample beyond full scale.
        const Point p { juce::jlimit (-1.0f, 1.0f, sample.left), juce::jlimit (-1.0f, 1.0f, sample.right) };
        uiPoints[(size_t) i] = p;
        // Half the sum of squares averages the two channels, so pointRms is the RMS over both.
        sum += 0.5 * ((double) p.left * p.left + (double) p.right * p.right);
        peak = std::max ({ peak, std::abs (p.left), std::abs (p.right) });
    }

    pointRms = n > 0 ? (float) std::sqrt (sum / n) : 0.0f;
    pointPeak = peak;
    // The signal counts as present when either the peak or the RMS reaches signalThreshold. Below
    // it, no points are kept for drawing.
    signal = peak >= signalThreshold || pointRms >= signalThreshold;
    uiCount = signal ? n : 0;

    if (! signal)
    {
        // In silence the gain eases back toward 1 by 6 % of the gap per tick, so the next signal
        // starts near unity.
        gain += (1.0f - gain) * 0.06f;
        return;
    }

    if (! autoGain)
    {
        gain = 1.0f;
        return;
    }

    // When the ring is full, the entry about to be overwritten leaves the sum first, so gainSum
    // stays the sum of the last gainCount RMS values.
    if (gainCount == gainRingSize)
        gainSum -= gainRing[(size_t) gainIndex];

    gainRing[(size_t) gainIndex] = pointRms;
    gainSum += pointRms;
    gainIndex = (gainIndex + 1) % gainRingSize;
    gainCount = std::min (gainCount + 1, gainRingSize);

    const float mean = gainSum / (float) gainCount;
    // The target brings the mean RMS toward 0.72. A mean of 0.36 gives 2.0, a mean of 0.1 would
    // give 7.2 but is held at 3, and a mean of 1 gives 0.72, raised to 0.8.
    const float target = juce::jlimit (0.8f, 3.0f, 0.72f / std::max (mean, 0.0001f));
    // The gain rises at 16 % of the gap per tick but falls at 6 %.
    gain += (target - gain) * (target > gain ? 0.16f : 0.06f);
}

float StereoGoniometerComponent::getShownCorrelation() const noexcept
{
    // Before any samples have been copied, the metering snapshot's correlation stands in.
    // Non-finite values read 0.
    const float c = copied > 0 ? engine.smoothedCorrelation : metrics.correlation;
    return juce::jlimit (-1.0f, 1.0f, std::isfinite (c) ? c : 0.0f);
}

juce::Point<float> StereoGoniometerComponent::vectorscopePosition (float left, float right) noexcept
{
    // In screen coordinates (y down): L = R goes straight up, L = -R lies on the horizontal axis,
    // and left alone goes up and to the left. |x| + |y| equals the larger of |L| and |R|, so the
    // grid's diamond marks full scale.
    return { (right - left) * 0.5f, -(left + right) * 0.5f };
}

juce::String StereoGoniometerComponent::formatBalance (float db)
{
    // A bare "18.0 dB" does not say which side is louder.
    const float limited = juce::jlimit (-18.0f, 18.0f, std::isfinite (db) ? db : 0.0f);

    // Anything within ±0.05 dB reads "C". Otherwise 3.24 reads "L 3.2 dB" and -25 reads "R 18.0
    // dB" after the ±18 clamp.
    if (std::abs (limited) < 0.05f)
        return "C";

    return juce::String (limited > 0.0f ? "L " : "R ") + juce::String (std::abs (limited), 1) + " dB";
}

juce::StringArray StereoGoniometerComponent::getReadoutTexts() const
{
    // A silent channel (or an anti-phase pair) makes the ratios astronomical;
    // the readouts stop where their bars do.
    return { juce::String (getShownCorrelation(), 2), juce::String (engine.smoothedWidth, 1) + " %",
             formatBalance (engine.balanceDb), juce::String (engine.sideShare, 1) + " %",
             // Under a twentieth of a dB it reads 0.0, not "-0.0".
             juce::String (std::abs (engine.monoDeltaDb) < 0.05f ? 0.0f : std::max (engine.monoDeltaDb, -60.0f), 1) + " dB" };
}

//==============================================================================
void StereoGoniometerComponent::computeLayout()
{
    auto bounds = getLocalBounds().toFloat();
    headerArea = {};

    if (isExpanded())
    {
        // When expanded, a header of up to 30 px holds the mode buttons.
        headerArea = bounds.removeFromTop (std::min (bounds.getHeight(), 30.0f));
        const float w = bounds.getWidth();
        // The readout column is 24 % of the width, or up to 124 px if that is wider but no more
        // than 28 %. At 400 px that is 112 px, and at 600 px it is 144 px.
        readoutArea = bounds.removeFromRight (std::max (0.24f * w, std::min (0.28f * w, 124.0f)));
    }
    else
    {
        const float w = bounds.getWidth();
        // Enough for a value and a short caption, never more than the scope
        // can spare: the scope keeps at least 60 % of the tile.
        readoutArea = bounds.removeFromRight (std::min (0.38f * w, std::max ({ 0.26f * w, std::min (0.3f * w, 108.0f), 64.0f })));
    }

    // A 2 px gap separates scope and readouts, except on scopes too narrow to spare it.
    scopeArea = bounds.getWidth() > 26.0f ? bounds.withTrimmedRight (2.0f) : bounds;
}

void StereoGoniometerComponent::resized()
{
    computeLayout();

    // The mode buttons exist only in the expanded header, and the compact tile uses the menu
    // instead.
    for (auto* b : { &vectorscopeButton, &fieldButton, &midSideButton })
        b->setVisible (isExpanded());

    if (isExpanded())
    {
        // Three equal buttons share the width less a 4 px margin each side and two 2 px gaps. At
        // 300 px each is 96 px wide, at x = 4, 102 and 200.
        const int w = std::max ((getWidth() - 8 - 4) / 3, 20);
        const int h = std::max (0, (int) headerArea.getHeight() - 4);
        int x = 4;

        for (auto* b : { &vectorscopeButton, &fieldButton, &midSideButton })
        {
            b->setBounds (x, 2, w, h);
            x += w + 2;
        }
    }
}

void StereoGoniometerComponent::paint (juce::Graphics& g)
{
    // The areas are recomputed here too, so painting always uses the current bounds even if it
    // runs before resized.
    computeLayout();

    // Gradients, glows, the grid and the panels change only with the size,
    // the theme and the mode: at full size they cost more than a frame when
    // painted afresh.
    const auto key = (std::uint64_t) ThemeManager::instance().getTheme() * 16u + (std::uint64_t) displayMode * 2u + (isExpanded() ? 1u : 0u);
    // The view fills its bounds: the panel beneath shows through only a few
    // per cent, so the layer is made opaque over the theme's background.
    backgroundLayer.setOpaqueBase (tokens().background);
    backgroundLayer.draw (g, getLocalBounds(), key, [this] (juce::Graphics& layer) { paintBackground (layer); });

    switch (displayMode)
    {
        // Every mode draws over the cached background, and the readout column is drawn last, on
        // top.
        case DisplayMode::Field:   drawField (g, scopeArea); break;
        case DisplayMode::MidSide: drawMidSide (g, scopeArea); break;
        case DisplayMode::Vectorscope:
        default:                   drawVectorscope (g, scopeArea); break;
    }

    drawReadouts (g, readoutArea);
}

void StereoGoniometerComponent::paintBackground (juce::Graphics& g) const
{
    const auto& t = tokens();
    const auto bounds = getLocalBounds().toFloat();

    const auto top = t.surfaceRaised.brighter (0.05f).brighter (0.05f).withAlpha (0.96f);
    const auto bottom = t.surfaceRaised.brighter (0.05f).darker (0.16f).withAlpha (0.98f);
    g.setGradientFill (juce::ColourGradient (top, 0.0f, 0.0f, bottom, 0.0f, bounds.getBottom(), false));
    g.fillRect (bounds);

    // A faint accent glow, slightly wider than the scope, sits behind whichever view is shown.
    const auto glowArea = scopeArea.withSizeKeepingCentre (scopeArea.getWidth() * 1.06f, scopeArea.getHeight() * 0.92f);
    g.setGradientFill (juce::ColourGradient (t.accent.withAlpha (0.1f), glowArea.getCentreX(), glowArea.getCentreY(),
                                             t.accent.withAlpha (0.0f), glowArea.getRight(), glowArea.getCentreY(), true));
    g.fillEllipse (glowArea);

    if (isExpanded() && ! headerArea.isEmpty())
    {
        g.setColour (juce::Colours::white.withAlpha (0.03f));
        g.fillRoundedRectangle (headerArea.reduced (2.0f), 6.0f);
        g.setColour (juce::Colours::white.withAlpha (0.05f));
        g.drawRoundedRectangle (headerArea.reduced (2.0f), 6.0f, 1.0f);
    }

    // Only the vectorscope gets a panel and grid in the cached layer. Field and M/S draw their own
    // bars and lines every paint.
    if (displayMode == DisplayMode::Vectorscope)
    {
        const auto panel = scopeArea.reduced (2.0f);
        g.setGradientFill (juce::ColourGradient (t.surface.brighter (0.05f), 0.0f, panel.getY(), t.surface.darker (0.2f), 0.0f, panel.getBottom(), false));
        g.fillRect (panel);
        const auto glow = panel.withSizeKeepingCentre (panel.getWidth() * 0.92f, panel.getHeight() * 0.92f);
        g.setGradientFill (juce::ColourGradient (t.accent.withAlpha (0.12f), glow.getCentreX(), glow.getCentreY(), t.accent.withAlpha (0.0f),
                                                 glow.getRight(), glow.getCentreY(), true));
        g.fillEllipse (glow);
        drawScopeGrid (g, scopeArea);
    }

    // The readout panel is skipped when the column is under 8 px either way, the same limit at
    // which drawReadouts draws nothing.
    if (readoutArea.getWidth() >= 8.0f && readoutArea.getHeight() >= 8.0f)
    {
        const auto panel = readoutArea.reduced (4.0f);
        g.setGradientFill (juce::ColourGradient (t.surface.brighter (0.05f).withAlpha (0.74f), 0.0f, panel.getY(),
                                                 t.surface.darker (0.18f).withAlpha (0.9f), 0.0f, panel.getBottom(), false));
        g.fillRoundedRectangle (panel, 6.0f);
    }
}

void StereoGoniometerComponent::drawScopeGrid (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const auto& t = tokens();
    const auto inner = area.reduced (3.0f);
    g.setColour (juce::Colours::white.withAlpha (0.11f));
    g.drawRect (inner, 1.0f);

    // The grid spans 0.48 of the smaller side in each direction. The diagonals stop at 0.84 of
    // that, with 0.7071 placing them at 45°.
    const float r = 0.48f * std::min (inner.getWidth(), inner.getHeight());
    const auto c = inner.getCentre();
    g.setGradientFill (juce::ColourGradient (t.accent.withAlpha (0.08f), c.x, c.y, t.accent.withAlpha (0.0f), c.x + 0.88f * r, c.y, true));
    g.fillEllipse (juce::Rectangle<float> (1.76f * r, 1.76f * r).withCentre (c));

    g.setColour (juce::Colours::white.withAlpha (0.14f));
    g.drawLine (c.x - r, c.y, c.x + r, c.y, 1.0f);
    g.drawLine (c.x, c.y - r, c.x, c.y + r, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.drawLine (c.x - 0.84f * r * 0.7071f, c.y - 0.84f * r * 0.7071f, c.x + 0.84f * r * 0.7071f, c.y + 0.84f * r * 0.7071f, 1.0f);
    g.drawLine (c.x - 0.84f * r * 0.7071f, c.y + 0.84f * r * 0.7071f, c.x + 0.84f * r * 0.7071f, c.y - 0.84f * r * 0.7071f, 1.0f);

    auto diamond = [&] (float radius, float alpha, float width)
    {
        juce::Path p;
        p.startNewSubPath (c.x, c.y - radius);
        p.lineTo (c.x + radius, c.y);
        p.lineTo (c.x, c.y + radius);
        p.lineTo (c.x - radius, c.y);
        p.closeSubPath();
        g.setColour (juce::Colours::white.withAlpha (alpha));
        g.strokePath (p, juce::PathStrokeType (width));
    };

    // The outer diamond is where full scale lands at unity gain, and the inner one is at 0.58 of
    // it.
    diamond (r, 0.18f, 1.0f);
    diamond (0.58f * r, 0.1f, 0.8f);

    // Axis names where engineers look for them: mono up, each side's channel
    // on its own side.
    const auto f = VantorTypography::uiLabel (9.5f);
    const auto col = t.textSecondary.withAlpha (0.55f);
    text (g, "M", f, col, { c.x - 10.0f, c.y - r - 1.0f, 20.0f, 11.0f }, juce::Justification::centred);
    text (g, "S", f, col, { c.x + r - 14.0f, c.y - 12.0f, 12.0f, 11.0f }, juce::Justification::centred);
    text (g, "L", f, col, { c.x - 0.5f * r - 12.0f, c.y - 0.5f * r - 12.0f, 12.0f, 11.0f }, juce::Justification::centred);
    text (g, "R", f, col, { c.x + 0.5f * r, c.y - 0.5f * r - 12.0f, 12.0f, 11.0f }, juce::Justification::centred);
}

void StereoGoniometerComponent::drawVectorscope (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const auto& t = tokens();
    // The stroke size s is 2.5 px, scaled up with the desktop scale factor but never below 2.5.
    const float s = std::max (2.5f, 2.5f * std::max (1.0f, (float) juce::Desktop::getInstance().getGlobalScaleFactor()));
    const auto inner = area.reduced (3.0f);
    // The radius leaves room for half a stroke plus 2 px, so the trace stays inside the grid's
    // rectangle.
    const float radius = std::max (0.48f * std::min (inner.getWidth(), inner.getHeight()) - s / 2.0f - 2.0f, 1.0f);
    const auto c = inner.getCentre();
    // The loudest sample lands just inside the diamond's edge, never beyond
    // it: a trace is broken where it leaves the diamond.
    const float limit = radius - 1.42f * s / 2.0f;
    // This places the loudest sample at 99 % of limit: gain × radius × pointPeak = 0.99 × limit. A
    // peak at or below 1e-5 allows the auto gain's ceiling of 3.
    const float peakGain = pointPeak <= 1.0e-5f ? 3.0f : std::min (0.99f, 0.99f * limit / radius) / pointPeak;
    // Auto gain can shrink the trace, but it can never push the loudest sample past what peakGain
    // allows.
    const float gEff = std::min (peakGain, gain);

    if (! signal || uiCount == 0)
    {
        text (g, "No Signal", VantorTypography::uiLabel (isExpanded() ? 11.8f : 11.0f), t.textSecondary.withAlpha (0.42f), inner,
              juce::Justification::centred);
        return;
    }

    // The trace joins consecutive samples, so that a periodic signal draws
    // as its whole figure whatever its frequency; it is drawn straight into
    // a layer of its own (a stroked path of a thousand self-crossing
    // segments costs the software renderer far more).
    const float scale = std::max (0.25f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto box = inner.getSmallestIntegerContainer();
    const int w = std::max (1, juce::roundToInt ((float) box.getWidth() * scale));
    const int h = std::max (1, juce::roundToInt ((float) box.getHeight() * scale));

    // Only what the last trace touched is cleared, and only what this one
    // touches is written: a trace fills a small part of the scope.
    if (dotLayer.getWidth() != w || dotLayer.getHeight() != h)
        dotLayer = juce::Image (juce::Image::ARGB, w, h, true);
    else if (! dotTouched.isEmpty())
        dotLayer.clear (dotTouched);

    dotTouched = {};
    // Two colour-and-width pairs go to traceDensity, both in layer pixels: the accent at s + 1.1
    // and white at 0.8 s.
    traceDensity.prepare (w, h, { t.accent.withAlpha (0.22f), (s + 1.1f) * scale }, { juce::Colours::white, 0.8f * s * scale });

    {
        // The trace buffer holds at most uiCount points, since each sample adds at most one before
        // a flush.
        trace.resize ((size_t) uiCount);
        std::size_t run = 0;

        // Samples beyond the scope's diamond break the trace rather than
        // join across it.
        auto flush = [&]
        {
            traceDensity.addPolyline (trace.data(), run);
            run = 0;
        };

        for (int i = 0; i < uiCount; ++i)
        {
            // vectorscopePosition gives |x| + |y| = max(|L|, |R|), so after scaling this test
            // compares the sample's larger channel against limit.
            const auto p = vectorscopePosition (uiPoints[(size_t) i].left, uiPoints[(size_t) i].right) * (gEff * radius);

            if (std::abs (p.x) + std::abs (p.y) > limit)
            {
                flush();
                continue;
            }

            // Points are stored relative to the box origin and multiplied by scale, in the layer's
            // own pixel coordinates.
            trace[run++] = { (c.x + p.x - (float) box.getX()) * scale, (c.y + p.y - (float) box.getY()) * scale };
        }

        flush();
        // The area traceDensity touched becomes the next paint's area to clear.
        dotTouched = traceDensity.getTouchedArea();
        traceDensity.compose (dotLayer, dotTouched);
        traceDensity.clear();
    }

    if (dotTouched.isEmpty())
        return;

    // The transform reverses the mapping: it shifts the clipped piece back to its place in the
    // layer, divides by scale and moves it to the box.
    g.drawImageTransformed (dotLayer.getClippedImage (dotTouched),
                            juce::AffineTransform::translation ((float) dotTouched.getX(), (float) dotTouched.getY())
                                .scaled (1.0f / scale)
                                .translated ((float) box.getX(), (float) box.getY()));
}

void StereoGoniometerComponent::drawField (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const auto& t = tokens();
    auto a = area.reduced (8.0f);
    const auto labelFont = VantorTypography::uiLabel (11.0f);
    const auto valueFont = VantorTypography::uiLabel (13.0f);

    auto barRow = [&] (const juce::String& caption, const juce::String& value, float norm, bool centred)
    {
        // Each bar row takes 40 px (an 18 px caption line over a bar) plus a 4 px gap.
        auto row = a.removeFromTop (40.0f);
        auto captionRow = row.removeFromTop (18.0f);
        text (g, caption, labelFont, t.textSecondary, captionRow, juce::Justification::left);
        text (g, value, valueFont, t.textPrimary, captionRow, juce::Justification::right);
        const auto bar = row.reduced (0.0f, 6.0f);
        juce::ColourGradient grad (soft (0xFFCA6C6C), bar.getX(), 0.0f, soft (0xFF6ECF82), bar.getRight(), 0.0f, false);
        grad.addColour (0.5, soft (0xFFD9BE6A));
        g.setGradientFill (grad);
        g.setOpacity (0.55f);
        g.fillRoundedRectangle (bar, 3.0f);
        g.setOpacity (1.0f);
        const float x = bar.getX() + juce::jlimit (0.0f, 1.0f, norm) * bar.getWidth();
        g.setColour (juce::Colours::white);
        g.fillRect (x - 1.0f, bar.getY() - 2.0f, 2.0f, bar.getHeight() + 4.0f);
        juce::ignoreUnused (centred);
        a.removeFromTop (4.0f);
    };

    // Correlation -1, 0 and +1 put the marker at the left end, the middle and the right end.
    barRow ("Correlation", juce::String (engine.smoothedCorrelation, 2), (engine.smoothedCorrelation + 1.0f) * 0.5f, true);
    // Width 100 % lands at the middle of the bar, and 200 % at its right end.
    barRow ("Width", juce::String (engine.smoothedWidth, 1) + "%", engine.smoothedWidth / 200.0f, false);

    text (g, "History (Corr / Width)", labelFont, t.textSecondary, a.removeFromTop (18.0f), juce::Justification::left);
    const auto graph = a;

    if (graph.getHeight() < 8.0f || graph.getWidth() < 8.0f)
        return;

    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.drawHorizontalLine (juce::roundToInt (graph.getCentreY()), graph.getX(), graph.getRight());

    // There is one point per pixel, up to the 900 history entries, and at least two so the
    // divisions below are never by zero.
    const int points = std::max (2, std::min (StereoAnalysisEngine::historySize, (int) graph.getWidth()));
    juce::Path corr, width;

    for (int i = 0; i < points; ++i)
    {
        // The history is resampled from the oldest entry. At 300 points, step i reads entry i ×
        // 899 / 299, about every third entry.
        const int entry = (engine.historyIndex + (int) std::lround ((double) i * (StereoAnalysisEngine::historySize - 1) / (points - 1)))
                          % StereoAnalysisEngine::historySize;
        const float x = graph.getX() + graph.getWidth() * (float) i / (float) (points - 1);
        // Correlation swings up to 40 % of the graph's height either side of the centre line.
        // Width rises from the bottom, with 200 % at 90 % of the height.
        const float yc = graph.getCentreY() - juce::jlimit (-1.0f, 1.0f, engine.correlationHistory[(size_t) entry]) * 0.4f * graph.getHeight();
        const float yw = graph.getBottom() - juce::jlimit (0.0f, 1.0f, engine.widthHistory[(size_t) entry] / 200.0f) * 0.9f * graph.getHeight();

        if (i == 0)
        {
            corr.startNewSubPath (x, yc);
            width.startNewSubPath (x, yw);
        }
        else
        {
            corr.lineTo (x, yc);
            width.lineTo (x, yw);
        }
    }

    g.setColour (soft (0xFF8FD9A2).withAlpha (0.9f));
    g.strokePath (corr, juce::PathStrokeType (1.5f));
    g.setColour (soft (0xFF73B5FF).withAlpha (0.76f));
    g.strokePath (width, juce::PathStrokeType (1.2f));
}

void StereoGoniometerComponent::drawMidSide (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const auto& t = tokens();
    auto a = area.reduced (8.0f);
    const auto labelFont = VantorTypography::uiLabel (11.0f);
    const auto valueFont = VantorTypography::uiLabel (12.5f);

    auto levelBar = [&] (const juce::String& caption, float rms, float held, juce::Colour colour)
    {
        // Each level row takes 42 px: a caption with the RMS in dB, a bar filled to the RMS, and a
        // 2 px marker at the held peak. All three use barNorm's -60 to 0 dB scale.
        auto row = a.removeFromTop (42.0f);
        auto captionRow = row.removeFromTop (18.0f);
        text (g, caption, labelFont, t.textSecondary, captionRow, juce::Justification::left);
        text (g, levelText (rms), valueFont, t.textPrimary, captionRow, juce::Justification::right);
        const auto bar = row.reduced (0.0f, 6.0f);
        g.setColour (t.surface.withAlpha (0.8f));
        g.fillRoundedRectangle (bar, 3.0f);
        g.setColour (colour.withAlpha (0.8f));
        g.fillRoundedRectangle (bar.withWidth (bar.getWidth() * barNorm (rms)), 3.0f);
        g.setColour (colour);
        g.fillRect (bar.getX() + bar.getWidth() * barNorm (held) - 1.0f, bar.getY(), 2.0f, bar.getHeight());
        a.removeFromTop (4.0f);
    };

    levelBar ("Mid RMS / Peak", engine.rms.mid, engine.heldPeaks.mid, soft (0xFF73B5FF));
    levelBar ("Side RMS / Peak", engine.rms.side, engine.heldPeaks.side, soft (0xFFF3C66A));

    auto line = [&] (const juce::String& caption, const juce::String& value)
    {
        auto row = a.removeFromTop (18.0f);
        text (g, caption, labelFont, t.textSecondary, row, juce::Justification::left);
        text (g, value, valueFont, t.textPrimary, row, juce::Justification::right);
    };

    line ("Side %", juce::String (engine.sideShare, 1) + "%");
    // Mono delta is floored at -60 dB here, as in the readout column.
    line ("Mono Delta", juce::String (std::max (engine.monoDeltaDb, -60.0f), 1) + " dB");
    line ("L RMS ", levelText (engine.rms.left));
    line ("R RMS ", levelText (engine.rms.right));
}

void StereoGoniometerComponent::drawReadouts (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const auto& t = tokens();

    if (area.getWidth() < 8.0f || area.getHeight() < 8.0f)
        return;

    // Columns of 90 px or more get 4 px of padding and then 6 px sideways and 4 px vertically.
    // Narrower ones get 5 px all round.
    auto a = area.getWidth() >= 90.0f ? area.reduced (4.0f).reduced (6.0f, 4.0f) : area.reduced (5.0f);
    // Where five rows of caption, value and bar do not fit, each reading
    // keeps one line (the most telling ones first), never a font under 9 px.
    constexpr float stackedMin = 24.0f, lineMin = 12.0f;
    // Stacked rows put a caption line over a bar. They need at least 24 px for each of five rows.
    const bool stacked = a.getHeight() / 5.0f >= stackedMin;
    // Otherwise one 12 px line per reading fits. At 50 px of height that is four rows, so mono
    // delta, the last reading, is dropped.
    const int rows = stacked ? 5 : juce::jlimit (0, 5, (int) (a.getHeight() / lineMin));
    // Rows are never taller than 38 px, so a tall column leaves space at the bottom rather than
    // stretching them.
    const float rowH = rows == 0 ? 0.0f : std::min (38.0f, a.getHeight() / (float) rows);
    const float lineH = stacked ? rowH * 0.55f : rowH;
    const auto captionFont = VantorTypography::uiLabel (juce::jlimit (9.0f, 10.5f, lineH * (stacked ? 0.62f : 0.75f)));
    const auto largeValueFont = VantorTypography::uiLabel (juce::jlimit (9.0f, 12.5f, lineH * (stacked ? 0.72f : 0.8f)));
    const auto smallValueFont = VantorTypography::uiLabel (9.0f);
    const auto texts = getReadoutTexts();
    const char* captions[] = { "Correlation", "Width", "Balance", "Side %", "Mono Delta" };
    const char* shortCaptions[] = { "Corr.", "Width", "Bal.", "Side", "Mono" };

    for (int i = 0; i < rows; ++i)
    {
        auto row = a.removeFromTop (rowH);
        auto top = stacked ? row.removeFromTop (lineH) : row;
        // The full caption, else its abbreviation, else both with the value
        // at 9 px; a value without its name would be a riddle, so a row
        // that has room for neither is left out.
        auto captionFor = [&] (const juce::Font& valueFont) -> juce::String
        {
            // The room is what is left beside the value, less a 4 px gap.
            const float room = top.getWidth() - valueFont.getStringWidthFloat (texts[i]) - 4.0f;

            for (const char* c : { captions[i], shortCaptions[i] })
                if (captionFont.getStringWidthFloat (c) <= room)
                    return c;

            return {};
        };

        auto caption = captionFor (largeValueFont);
        // The value drops to 9 px only when neither caption fits beside it at the larger size.
        const auto& valueFont = caption.isNotEmpty() ? largeValueFont : smallValueFont;

        if (caption.isEmpty())
            caption = captionFor (smallValueFont);

        if (caption.isEmpty())
            continue;

        text (g, caption, captionFont, t.textSecondary, top, juce::Justification::left);
        text (g, texts[i], valueFont, t.textPrimary, top, juce::Justification::right);

        if (! stacked)
            continue;

        // The bar is a strip 4 px high, centred in what remains of the row. For example, a 38 px
        // row leaves 17.1 px below its caption line, and 6.55 px comes off each side.
        const auto bar = row.reduced (0.0f, std::max (0.0f, (row.getHeight() - 4.0f) * 0.5f));

        if (bar.getHeight() <= 0.0f)
            continue;

        g.setColour (juce::Colours::white.withAlpha (0.08f));
        g.fillRect (bar);

        if (i == 0 || i == 2)
        {
            // A louder left (positive balance) leans the bar to the left.
            const float value = i == 0 ? getShownCorrelation() : -juce::jlimit (-18.0f, 18.0f, engine.balanceDb) / 18.0f;
            // Correlation turns red below zero, and balance always uses the amber tone.
            const auto colour = i == 0 ? (value < 0.0f ? soft (0xFFCA6C6C) : t.accent) : soft (0xFFF3C66A);
            const float cx = bar.getCentreX();
            // These bars grow from the centre. A value of ±1 reaches an end, so a 0.5 correlation
            // fills half the right side.
            const float x2 = cx + value * bar.getWidth() * 0.5f;
            g.setColour (colour);
            g.fillRect (juce::Rectangle<float> (std::min (cx, x2), bar.getY(), std::abs (x2 - cx), bar.getHeight()));
        }
        else
        {
            // Width is scaled against 200 % and side share against 100 %. Mono delta runs from -12
            // dB (empty) to 0 dB (full), so -3 dB fills 75 %.
            const float norm = i == 1 ? engine.smoothedWidth / 200.0f : (i == 3 ? engine.sideShare / 100.0f
                                                                                  : juce::jlimit (0.0f, 1.0f, (engine.monoDeltaDb + 12.0f) / 12.0f));
            const auto colour = i == 1 ? t.accent : (i == 3 ? soft (0xFF93D48A) : soft (0xFF73B5FF));
            g.setColour (colour);
            g.fillRect (bar.withWidth (bar.getWidth() * juce::jlimit (0.0f, 1.0f, norm)));
        }
    }
}

//==============================================================================
juce::PopupMenu StereoGoniometerComponent::buildOptionsMenu()
{
    juce::PopupMenu mode, smoothing, autoGainMenu, menu;
    // Menu ids are grouped by hundreds: 1xx mode, 3xx smoothing, 4xx auto gain and 501 reset.
    // handleMenuResult decodes them the same way.
    mode.addItem (101, "Vectorscope", true, displayMode == DisplayMode::Vectorscope);
    mode.addItem (102, "Field", true, displayMode == DisplayMode::Field);
    mode.addItem (103, "M/S", true, displayMode == DisplayMode::MidSide);
    smoothing.addItem (301, "Fast", true, engine.smoothingMode == StereoAnalysisEngine::SmoothingMode::Fast);
    smoothing.addItem (302, "Med", true, engine.smoothingMode == StereoAnalysisEngine::SmoothingMode::Med);
    smoothing.addItem (303, "Slow", true, engine.smoothingMode == StereoAnalysisEngine::SmoothingMode::Slow);
    autoGainMenu.addItem (401, "On", true, autoGain);
    autoGainMenu.addItem (402, "Off", true, ! autoGain);
    menu.addSubMenu ("Mode", mode);
    menu.addSubMenu ("Smoothing", smoothing);
    menu.addSubMenu ("Auto Gain", autoGainMenu);
    menu.addSeparator();
    menu.addItem (501, "Reset Peaks");
    return menu;
}

void StereoGoniometerComponent::handleMenuResult (int id)
{
    switch (id)
    {
        case 101: case 102: case 103: setDisplayModeFromId (id - 100, true); break;
        case 301: engine.setSmoothingMode (StereoAnalysisEngine::SmoothingMode::Fast); break;
        case 302: engine.setSmoothingMode (StereoAnalysisEngine::SmoothingMode::Med); break;
        case 303: engine.setSmoothingMode (StereoAnalysisEngine::SmoothingMode::Slow); break;
        case 401: setAutoGainEnabled (true); break;
        case 402: setAutoGainEnabled (false); break;
        case 501: resetPeakHolds(); break;
        // Any other id, such as the 0 a dismissed menu returns, changes nothing and skips the
        // repaint.
        default: return;
    }

    repaint();
}

void StereoGoniometerComponent::mouseUp (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        return;

    // The menu's callback runs after it closes. The SafePointer makes it skip the call if the
    // component has been deleted by then.
    juce::Component::SafePointer<StereoGoniometerComponent> weak (this);
    buildOptionsMenu().showMenuAsync (MenuPlacement::atPointer (*this, e), [weak] (int id)
    {
        if (auto* self = weak.getComponent())
            self->handleMenuResult (id);
    });
}

} // namespace orvale
