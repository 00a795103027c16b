/*
 * Draws a scrolling spectrogram into a ring image. Each tick, renderColumnsToImage pops up to a
 * capped number of columns from the column buffer. It maps the buffer's entries onto image rows
 * through rowMap, smooths falling levels, dithers, and writes one pixel column at writeColumn,
 * which then advances and wraps. Beside the pixels, levelPlane keeps each pixel's 0–255 level
 * index, so the hover readout reports a level rather than a colour. paint splits the ring at
 * writeColumn, putting the oldest column at the plot's left edge, and adds the axis, legend and
 * time labels when the scales show. The tables are rebuilt when scheme, theme or gamma change; the
 * image and its planes are resampled when the plot size or desktop scale changes.
 */
#include "modules/ScrollingTestSpectrogramComponent.h"

#include "ui/FrequencyText.h"
#include "ui/ThemeManager.h"
#include "ui/UIThemeTokens.h"
#include "ui/VantorTypography.h"
#include "ui/DrawnText.h"

#include <cmath>

namespace
{
// The base-10 logarithm of 20, the bottom of the frequency axis in log units, matching the 20 Hz
// clamp in paint.
constexpr float log20 = 1.30103f;
// Ordered-dither thresholds, read in drawColumn by row and column, each modulo 4.
constexpr int bayer[16] = { 0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5 };

} // namespace

using orvale::tokens;

// A 1×1 image and a one-entry level plane keep the two sizes matched until the first layout.
ScrollingTestSpectrogramComponent::ScrollingTestSpectrogramComponent() : orvale::ModuleView (60, true)
{
    image = juce::Image (juce::Image::RGB, 1, 1, true);
    levelPlane.assign (1, 0);
    // The margins and the ring image cover every pixel.
    setOpaque (true);
    // Clicks reach this component but not its children.
    setInterceptsMouseClicks (true, false);
    theme = tokens().theme;
    buildColourTable();
    buildGammaTable();
}

ScrollingTestSpectrogramComponent::~ScrollingTestSpectrogramComponent()
{
    stopTimer();
}

//==============================================================================
void ScrollingTestSpectrogramComponent::setEngine (orvale::SpectrogramEngine* e)
{
    // The current range is pushed at once, so a new engine starts with this view's floor and
    // ceiling; a null engine is accepted.
    engine = e;
    passRangeToEngine();
}

void ScrollingTestSpectrogramComponent::passRangeToEngine()
{
    if (engine != nullptr)
        engine->setDbRange (floorDb, ceilingDb);
}

void ScrollingTestSpectrogramComponent::setColourScheme (Scheme s)
{
    if (s == scheme)
        return;

    scheme = s;
    buildColourTable();
    repaint();
}

void ScrollingTestSpectrogramComponent::setUiUpdateRateHz (int hz)
{
    // The poll rate accepts 15–120 Hz, but repaints are capped at 60: at 120 the view polls 120
    // times a second and repaints at most 60.
    hz = juce::jlimit (15, 120, hz);

    if (hz == uiRateHz)
        return;

    uiRateHz = hz;
    repaintRateHz = juce::jlimit (15, 60, hz);
    setPollRateHz (uiRateHz);
}

void ScrollingTestSpectrogramComponent::setTimeZoom (float zoom)
{
    // Input that is not finite is ignored; finite values are clamped to 0.5–8.
    if (std::isfinite (zoom))
        timeZoom = juce::jlimit (0.5f, 8.0f, zoom);
}

void ScrollingTestSpectrogramComponent::setSpeedMul (float speed)
{
    if (std::isfinite (speed))
        speedMul = juce::jlimit (0.25f, 4.0f, speed);
}

void ScrollingTestSpectrogramComponent::setGamma (float g)
{
    if (! std::isfinite (g))
        return;

    g = juce::jlimit (0.35f, 3.0f, g);

    if (g == gamma)
        return;

    gamma = g;
    buildGammaTable();
    repaint();
}

void ScrollingTestSpectrogramComponent::setFloorDb (float db)
{
    if (! std::isfinite (db))
        return;

    db = juce::jlimit (-120.0f, -20.0f, db);

    if (db == floorDb)
        return;

    floorDb = db;
    // Keeps the ceiling at least 6 dB above the floor: floor -30 with ceiling -28 raises the
    // ceiling to -24.
    ceilingDb = std::max (ceilingDb, floorDb + 6.0f);
    passRangeToEngine();
    repaint();
}

void ScrollingTestSpectrogramComponent::setCeilingDb (float db)
{
    if (! std::isfinite (db))
        return;

    // Clamped between the floor plus 6 dB and 0 dB; with the floor at -120, the lowest ceiling is
    // -114.
    ceilingDb = juce::jlimit (floorDb + 6.0f, 0.0f, db);
    passRangeToEngine();
    repaint();
}

void ScrollingTestSpectrogramComponent::setSampleRate (double rate)
{
    // Rates of 1000 Hz or less are ignored, which keeps the axis top above 500 Hz.
    if (std::isfinite (rate) && rate > 1000.0)
        sampleRate = rate;
}

void ScrollingTestSpectrogramComponent::resetView()
{
    // Clears the ring position, buffered columns, pixels, levels, silence count and smoothing
    // history together, so none of them describes an earlier picture.
    writeColumn = 0;

    if (columnBuffer != nullptr)
        columnBuffer->reset();

    image.clear (image.getBounds(), juce::Colours::black);
    blankColumns = 0;
    paintedBlank = false;
    std::fill (levelPlane.begin(), levelPlane.end(), (std::uint8_t) 0);
    std::fill (previous.begin(), previous.end(), 0.0f);
    repaint();
}

//==============================================================================
void ScrollingTestSpectrogramComponent::buildGammaTable()
{
    // The exponent is 1/gamma. Example: gamma 2 maps index 64 to about 255 × sqrt(64/255) ≈ 128,
    // brightening low levels.
    const float p = juce::jlimit (0.35f, 3.0f, gamma);
    const float exponent = 1.0f / std::max (p, 0.001f);

    for (int i = 0; i < 256; ++i)
        gammaTable[(std::size_t) i] = (std::uint8_t) juce::jlimit (0, 255, juce::roundToInt (255.0f * std::pow ((float) i / 255.0f, exponent)));

    // Stored so renderColumnsToImage can tell when the table no longer matches gamma.
    gammaBuiltFor = gamma;
}

void ScrollingTestSpectrogramComponent::buildColourTable()
{
    orvale::SpectrogramColourMap::Table table;
    orvale::SpectrogramColourMap::buildLUT (scheme, table);
    const auto& t = tokens();
    // Both theme fields are set, so paint's theme check stops rebuilding until the theme changes
    // again.
    theme = tableTheme = t.theme;

    for (int i = 0; i < 256; ++i)
    {
        const float pos = (float) i / 255.0f;
        auto c = orvale::VantorTheme::reduceSaturation (table[(std::size_t) i], 0.74f);

        switch (t.theme)
        {
            case orvale::Theme::Cinematic:
                c = c.withMultipliedBrightness (0.78f + 0.34f * pos).withMultipliedSaturation (1.06f);

                // Cinematic: above 72 % of the scale, colours lean toward the highlight, by up to
                // about 9.5 % at the top.
                if (pos > 0.72f)
                    c = c.interpolatedWith (t.highlight, (pos - 0.72f) * 0.34f);
                break;
            case orvale::Theme::LiquidGlass:
                c = c.withMultipliedSaturation (0.85f).interpolatedWith (juce::Colour (0xFFBFDFFF), 0.07f).withMultipliedBrightness (1.05f);
                break;
            case orvale::Theme::ProDark:
            default:
                c = c.withMultipliedBrightness (0.96f);
                break;
        }

        // Stored opaque, because the image is RGB.
        colourTable[(std::size_t) i] = c.withAlpha (1.0f).getPixelARGB();
    }
}

void ScrollingTestSpectrogramComponent::rebuildRowMap (int entries)
{
    const int h = image.getHeight();
    // Each row, with the top row as the highest entry, gets two neighbouring entries and a blend
    // fraction. Example: h 101 and 513 entries give entry 512 for row 0, 256 for row 50 and 0 for
    // row 100.
    rowMap.assign ((std::size_t) h, {});
    rowMapEntries = entries;

    for (int r = 0; r < h; ++r)
    {
        // One row has no span to divide: it shows the middle of the column.
        const float s = h > 1 ? (float) (h - 1 - r) * (float) (entries - 1) / (float) (h - 1) : 0.5f * (float) (entries - 1);
        auto& m = rowMap[(std::size_t) r];
        m.lower = juce::jlimit (0, entries - 1, (int) std::floor (s));
        m.upper = std::min (m.lower + 1, entries - 1);
        m.fraction = juce::jlimit (0.0f, 1.0f, s - (float) m.lower);
    }
}

float ScrollingTestSpectrogramComponent::applyInternalScaleCap (float scale, float width, float height) noexcept
{
    // Limits the image's longest side to 2560 pixels but never scales below 0.5. Example: a 1200
    // px plot at scale 3 gives 3600, so the scale becomes 2560 / 3600 × 3 ≈ 2.13.
    const float longest = std::max (width, height) * scale;

    if (longest > 2560.0f)
        scale = std::max (2560.0f / longest * scale, 0.5f);

    return scale;
}

bool ScrollingTestSpectrogramComponent::shouldUseHighQualityResampling (int sw, int sh, int dw, int dh) noexcept
{
    // High quality is chosen only when every size is positive and the sizes differ; a same-size
    // copy uses low quality.
    return sw > 0 && sh > 0 && dw > 0 && dh > 0 && (sw != dw || sh != dh);
}

bool ScrollingTestSpectrogramComponent::scalesShown() const noexcept
{
    // The dock shows the axes and the legend too, wherever they leave the
    // picture most of the view.
    return isExpanded() || (getWidth() >= 110 && getHeight() >= 160);
}

void ScrollingTestSpectrogramComponent::resized()
{
    const auto b = getLocalBounds().toFloat();
    // With scales, the plot leaves 28 px on the left for frequency labels, 24 px on the right for
    // the legend, 10 px at the top and 19 px at the bottom for time labels. Otherwise it uses a 5
    // px inset.
    plotArea = scalesShown() ? juce::Rectangle<float> (b.getX() + 28.0f, b.getY() + 10.0f, b.getWidth() - 52.0f, b.getHeight() - 29.0f)
                        : b.reduced (5.0f);
    // A small component would give negative sizes; they are clamped to zero.
    plotArea = plotArea.withWidth (std::max (0.0f, plotArea.getWidth())).withHeight (std::max (0.0f, plotArea.getHeight()));
    layoutImage (false);
}

void ScrollingTestSpectrogramComponent::layoutImage (bool force)
{
    const float desktopScale = (float) juce::Component::getApproximateScaleFactorForComponent (this);
    const auto plot = plotArea.toNearestInt();

    // Size changes of one pixel or less and scale changes under 0.01 keep the image, unless forced
    // or still the 1×1 placeholder.
    if (! force && std::abs (plot.getWidth() - lastPlot.getWidth()) <= 1 && std::abs (plot.getHeight() - lastPlot.getHeight()) <= 1
        && std::abs (desktopScale - imageDesktopScale) <= 0.01f && image.getWidth() > 1)
        return;

    lastPlot = plot;
    imageDesktopScale = desktopScale;
    // One image pixel per physical pixel: a supersampled image (1.25 or 1.5
    // times) has to be scaled down on every paint, which costs the software
    // renderer a fifth of a frame at the default size and most of one
    // expanded; at the plot's own resolution each paint is a copy.
    const float renderScale = applyInternalScaleCap (desktopScale, plotArea.getWidth(), plotArea.getHeight());
    // The render scale relative to the desktop scale: 1 when uncapped, lower when the 2560 cap
    // applies, never under 0.5.
    internalScale = std::max (renderScale / std::max (desktopScale, 0.25f), 0.5f);
    const int w = std::max (1, juce::roundToInt (plotArea.getWidth() * renderScale));
    const int h = std::max (1, juce::roundToInt (plotArea.getHeight() * renderScale));

    if (w == image.getWidth() && h == image.getHeight())
        return;

    // The old picture is stretched into the new size, so the history survives a resize.
    juce::Image next (juce::Image::RGB, w, h, false);
    next.clear (next.getBounds(), juce::Colours::black);
    {
        juce::Graphics g (next);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (image, 0, 0, w, h, 0, 0, image.getWidth(), image.getHeight());
    }

    // The level plane follows the picture, nearest pixel.
    std::vector<std::uint8_t> plane ((std::size_t) (w * h), 0);
    const int ow = image.getWidth(), oh = image.getHeight();

    // Nearest pixel: new pixel (x, y) reads old pixel (x·ow/w, y·oh/h). Example: doubling the
    // width makes new columns 6 and 7 both read old column 3.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            plane[(std::size_t) (y * w + x)] = levelPlane[(std::size_t) (std::min (oh - 1, y * oh / h) * ow + std::min (ow - 1, x * ow / w))];

    std::vector<float> rows ((std::size_t) h, 0.0f);

    // The smoothing history is resampled the same way, so decay continues across the resize.
    if (! previous.empty())
        for (int y = 0; y < h; ++y)
            rows[(std::size_t) y] = previous[(std::size_t) std::min ((int) previous.size() - 1, y * (int) previous.size() / h)];

    // The write position keeps its relative place: column 50 of 200 becomes 100 of 400. The
    // product is taken in 64 bits.
    writeColumn = juce::jlimit (0, w - 1, (int) ((std::int64_t) writeColumn * w / std::max (1, ow)));
    image = next;
    // Blank counting starts over, since the stretched picture may hold content.
    blankColumns = 0;
    paintedBlank = false;
    // rebuildRowShade reads the image height, so it runs after the new image is in place.
    rebuildRowShade();
    levelPlane.swap (plane);
    previous.swap (rows);

    // The row map is rebuilt only once the buffer's entry count is known, that is, when there is
    // more than one entry.
    if (rowMapEntries > 1)
        rebuildRowMap (rowMapEntries);

    passRangeToEngine();
}

//==============================================================================
float ScrollingTestSpectrogramComponent::speedFactor() const noexcept
{
    // Values are clamped here again. A speed below 0.25 becomes 0.45, which is 0.25 × 1.8.
    const float zoom = timeZoom < 0.5f ? 0.5f : std::min (timeZoom, 8.0f);
    const float speed = speedMul < 0.25f ? 0.45f : std::min (speedMul, 4.0f) * 1.8f;
    // Example: speed 1, zoom 1 and internalScale 1 give 1.8 columns per tick; an internalScale
    // under 1 counts as 1.
    return speed / zoom * std::max (internalScale, 1.0f);
}

int ScrollingTestSpectrogramComponent::getColumnCap() const noexcept
{
    // Rounded and clamped, so 1.8 gives 2 columns per tick; the result stays between 1 and
    // maxColumnsPerTick.
    return juce::jlimit (1, maxColumnsPerTick, juce::roundToInt (speedFactor()));
}

double ScrollingTestSpectrogramComponent::timerRateHz() const noexcept
{
    // The timer's real interval is whole milliseconds (60 Hz ticks every 16 ms).
    const int interval = isTimerRunning() ? getTimerInterval() : std::max (1, 1000 / std::max (1, uiRateHz));
    // Example: 60 Hz gives a 16 ms interval, so the rate is 62.5 Hz.
    return 1000.0 / std::max (1, interval);
}

double ScrollingTestSpectrogramComponent::getColumnsPerSecond() const noexcept
{
    // The cap plus one counts the extra popLatest column: 62.5 Hz with a cap of 2 gives 187.5
    // columns per second.
    const double drawable = timerRateHz() * (getColumnCap() + 1);

    if (engine == nullptr || engine->getHop() <= 0)
        return drawable;

    // Columns produced per second are the sample rate over hop times decimation, e.g. 48000 / (512
    // × 2) ≈ 46.9; the slower of the two rates sets the time axis.
    const double produced = sampleRate / ((double) engine->getHop() * std::max (1, engine->getColumnDecimation()));
    return std::min (produced, drawable);
}

double ScrollingTestSpectrogramComponent::getTimeWindowSeconds() const noexcept
{
    const double cps = getColumnsPerSecond();
    // The seconds spanned by the image width: 600 columns at 46.9 per second is about 12.8 s.
    return image.isValid() && cps > 0.0 ? (double) image.getWidth() / cps : 0.0;
}

int ScrollingTestSpectrogramComponent::getLevelIndexAt (int x, int y) const noexcept
{
    const int w = image.getWidth(), h = image.getHeight();

    // Positions outside the image, or a plane that does not match it, read as level 0.
    if (x < 0 || y < 0 || x >= w || y >= h || levelPlane.size() != (std::size_t) (w * h))
        return 0;

    return levelPlane[(std::size_t) (y * w + x)];
}

float ScrollingTestSpectrogramComponent::getRowIntensity (int row) const noexcept
{
    return row >= 0 && row < (int) previous.size() ? previous[(std::size_t) row] : 0.0f;
}

void ScrollingTestSpectrogramComponent::drawColumn (const float* column)
{
    // Expects rowMap and previous to be sized for the image height and column to hold
    // rowMapEntries values; renderColumnsToImage checks both before calling.
    const int w = image.getWidth(), h = image.getHeight();
    const int x = writeColumn;

    if ((int) columnColours.size() != h)
        columnColours.resize ((std::size_t) h);

    if ((int) rowShade.size() != h)
        rebuildRowShade();

    bool columnHasContent = false;

    for (int r = 0; r < h; ++r)
    {
        const auto& m = rowMap[(std::size_t) r];
        // Linear interpolation between the two mapped entries, clamped to 0–1.
        float v = juce::jlimit (0.0f, 1.0f, column[m.lower] + (column[m.upper] - column[m.lower]) * m.fraction);
        float& prev = previous[(std::size_t) r];

        // Falling levels decay at 84 % new and 16 % previous, so 0.2 after 1.0 shows 0.328; rising
        // levels show at once.
        if (v < prev)
            v = 0.84f * v + 0.16f * prev;

        prev = v;
        // The dither offset stays within ±0.00125. It is added after the smoothing state is
        // stored, so it never builds up.
        v += ((float) bayer[(r % 4) * 4 + (x % 4)] / 15.0f - 0.5f) * 0.0025f;
        int index = juce::roundToInt (juce::jlimit (0.0f, 1.0f, v) * 255.0f);

        if (index > 254)
            index = 255;

        levelPlane[(std::size_t) (r * w + x)] = (std::uint8_t) index;
        columnHasContent = columnHasContent || index > 0;
        // The level index goes through the gamma table, then the colour table.
        columnColours[(std::size_t) r] = colourTable[std::min<std::size_t> (gammaTable[(std::size_t) index], 255)];
    }

    if (columnHasContent)
    {
        blankColumns = 0;
        paintedBlank = false;
    }
    else
    {
        // Counts silent columns in a row; any column with content resets the count.
        ++blankColumns;
    }

    // The soft bloom (the picture again at a tenth, one pixel higher) and the
    // shade over the top of the plot are part of every frame: they are laid
    // into the pixels once, here, so a paint is a plain copy.
    juce::Image::BitmapData pixels (image, x, 0, 1, h, juce::Image::BitmapData::writeOnly);

    for (int r = 0; r < h; ++r)
    {
        const auto& c = columnColours[(std::size_t) r];
        const auto& below = columnColours[(std::size_t) std::min (r + 1, h - 1)];
        const float shade = rowShade[(std::size_t) r];
        // Each channel is 90 % its own row and 10 % the row below, then darkened by the row's
        // shade; the bottom row blends with itself.
        auto mix = [shade] (int a, int b) { return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt ((0.9f * (float) a + 0.1f * (float) b) * shade)); };
        // The bitmap data covers only this column, so each line pointer is this column's pixel in
        // row r.
        auto* p = reinterpret_cast<juce::PixelRGB*> (pixels.getLinePointer (r));
        p->setARGB (255, mix (c.getRed(), below.getRed()), mix (c.getGreen(), below.getGreen()), mix (c.getBlue(), below.getBlue()));
    }

    // Wraps to 0 after the last column, which makes the image a ring.
    writeColumn = (x + 1) % w;
}

void ScrollingTestSpectrogramComponent::rebuildRowShade()
{
    // Black from 35 % at the top to nothing at 38 % of the height.
    const int h = image.getHeight();
    rowShade.resize ((std::size_t) h);

    // Example: row 0 of h 100 gives 1 - 0.35 × (1 - 0.5/38) ≈ 0.655; from row 38 down, the factor
    // is 1.
    for (int r = 0; r < h; ++r)
        rowShade[(std::size_t) r] = 1.0f - 0.35f * std::max (0.0f, 1.0f - ((float) r + 0.5f) / (0.38f * (float) h));
}

int ScrollingTestSpectrogramComponent::renderColumnsToImage()
{
    if (! image.isValid() || ! isActive())
        return 0;

    // A changed desktop scale rebuilds the image and skips this tick.
    if (std::abs ((float) juce::Component::getApproximateScaleFactorForComponent (this) - imageDesktopScale) > 0.01f)
    {
        layoutImage (true);
        return 0;
    }

    if (columnBuffer == nullptr)
        return 0;

    const int entries = std::max (1, columnBuffer->getRows());

    // A change in the number of entries or in the image height rebuilds the scratch column and the
    // row map before any column is drawn.
    if ((int) columnScratch.size() != entries || rowMapEntries != entries || (int) rowMap.size() != image.getHeight())
    {
        columnScratch.assign ((std::size_t) entries, 0.0f);
        rebuildRowMap (entries);
    }

    // A single entry cannot be spread over rows, so nothing is drawn.
    if (entries <= 1)
        return 0;

    // Sizes the smoothing history to the image height before drawColumn indexes it by row.
    if ((int) previous.size() != image.getHeight())
        previous.assign ((std::size_t) image.getHeight(), 0.0f);

    if (gammaBuiltFor != gamma)
        buildGammaTable();

    const int cap = getColumnCap();
    int drawn = 0;
    // Columns that piled up mean the engine thought nobody was looking and
    // sleeps long; told now, the next ones follow within a tick.
    const bool piledUp = columnBuffer->getNumWaiting() >= columnBuffer->getCapacity() / 2;

    // Draws up to cap columns in buffer order.
    while (drawn < cap && columnBuffer->popColumn (columnScratch.data(), entries))
    {
        drawColumn (columnScratch.data());
        ++drawn;
    }

    // A backlog never delays the picture by more than a tick.
    if (drawn == cap && columnBuffer->popLatest (columnScratch.data(), entries))
    {
        // When the cap is reached, one more column is taken through popLatest, so a tick draws at
        // most cap + 1 columns.
        drawColumn (columnScratch.data());
        ++drawn;
    }

    if (piledUp && engine != nullptr)
        engine->wake();

    // Once every column of the picture is silence and that was painted, the
    // scroll moves silence over silence: nothing to paint.
    const bool allBlank = image.isValid() && blankColumns > image.getWidth();
    // Reports no change when nothing was drawn, or when an all-silent picture has already been
    // painted.
    noteContentChanged (drawn > 0 && ! (allBlank && paintedBlank));

    if (drawn > 0 && getWidth() > 0 && getHeight() > 0 && isShowing() && ! (allBlank && paintedBlank))
    {
        const double now = juce::Time::getMillisecondCounterHiRes();

        // Repaints are at least 90 % of the repaint period apart (15 ms at 60 Hz), so a tick that
        // arrives slightly early still repaints.
        if (lastRepaintMs < 0.0 || now - lastRepaintMs >= 0.9 * 1000.0 / repaintRateHz)
        {
            lastRepaintMs = now;
            // Recording whether this repaint showed an all-blank picture lets later ticks skip
            // repainting it.
            paintedBlank = allBlank;
            repaint();
        }
    }

    return drawn;
}

//==============================================================================
void ScrollingTestSpectrogramComponent::updateHover (juce::Point<float> position)
{
    if (! scalesShown() || ! plotArea.contains (position) || ! image.isValid() || plotArea.isEmpty())
    {
        clearHover();
        return;
    }

    const float t = juce::jlimit (0.0f, 1.0f, (plotArea.getBottom() - position.y) / plotArea.getHeight());
    const float top = std::log10 ((float) sampleRate / 2.0f);
    // Height maps log-linearly from 20 Hz at the bottom to half the sample rate at the top; at 48
    // kHz the middle of the plot reads about 693 Hz.
    hoverFrequency = std::pow (10.0f, log20 + t * (top - log20));

    // Undo the ring split: the plot's left edge shows the write column.
    const int w = image.getWidth(), h = image.getHeight();
    const float xNorm = (position.x - plotArea.getX()) / plotArea.getWidth();
    // Example: w 400 and writeColumn 150 make the middle of the plot column (150 + 200) % 400 =
    // 350.
    const int column = (writeColumn + juce::jlimit (0, w - 1, (int) (juce::jlimit (0.0f, 1.0f, xNorm) * (float) w))) % w;
    const int row = juce::jlimit (0, h - 1, (int) ((position.y - plotArea.getY()) / plotArea.getHeight() * (float) h));

    // The level that produced the pixel, not its brightness: the colour
    // maps are not monotonic in brightness.
    const float level = floorDb + (float) getLevelIndexAt (column, row) / 255.0f * (ceilingDb - floorDb);
    // Seconds before now: the full window at the left edge, zero at the right edge.
    const double seconds = xNorm < 0.0f ? -getTimeWindowSeconds() : -(1.0 - juce::jlimit (0.0, 1.0, (double) xNorm)) * getTimeWindowSeconds();

    hover.show (*this, position, orvale::FrequencyText::readout (hoverFrequency) + "  " + juce::String (level, 1) + " dB  " + juce::String (seconds, 2) + " s");
}

void ScrollingTestSpectrogramComponent::clearHover()
{
    hover.clear (*this);
}

//==============================================================================
void ScrollingTestSpectrogramComponent::paint (juce::Graphics& g)
{
    const auto& t = tokens();

    // A theme change rebuilds the colour table here; the pixels already drawn keep their old
    // colours.
    if (t.theme != tableTheme)
        buildColourTable();

    if (! image.isValid())
    {
        g.fillAll (t.surfaceRaised.brighter (0.05f));
        g.fillAll (juce::Colours::magenta.withAlpha (0.6f));
        return;
    }

    {
        // The image covers the plot: only the margins need the background.
        juce::Graphics::ScopedSaveState save (g);
        // The plot's rectangle is excluded, so the background fill covers only the margins.
        g.excludeClipRegion (plotArea.toNearestInt());
        g.fillAll (t.surfaceRaised.brighter (0.05f));
    }

    if (plotArea.isEmpty())
        return;

    const int w = image.getWidth(), h = image.getHeight();
    // The left part shows the oldest columns, from writeColumn to the end, with a proportional
    // share of the width: w 400, writeColumn 100 and a 500 px plot give 375 px.
    const int leftShare = juce::roundToInt (plotArea.getWidth() * (float) (w - writeColumn) / (float) w);
    const auto plot = plotArea.toNearestInt();
    const auto leftDest = plot.withWidth (leftShare);
    const auto rightDest = plot.withTrimmedLeft (leftShare);

    auto drawParts = [&] (juce::Rectangle<int> left, juce::Rectangle<int> right)
    {
        if (w - writeColumn > 0 && ! left.isEmpty())
        {
            // Each part picks its own resampling quality, since the two source widths differ.
            g.setImageResamplingQuality (shouldUseHighQualityResampling (w - writeColumn, h, left.getWidth(), left.getHeight())
                                             ? juce::Graphics::highResamplingQuality : juce::Graphics::lowResamplingQuality);
            g.drawImage (image, left.getX(), left.getY(), left.getWidth(), left.getHeight(), writeColumn, 0, w - writeColumn, h);
        }

        if (writeColumn > 0 && ! right.isEmpty())
        {
            g.setImageResamplingQuality (shouldUseHighQualityResampling (writeColumn, h, right.getWidth(), right.getHeight())
                                             ? juce::Graphics::highResamplingQuality : juce::Graphics::lowResamplingQuality);
            g.drawImage (image, right.getX(), right.getY(), right.getWidth(), right.getHeight(), 0, 0, writeColumn, h);
        }
    };

    {
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (plot);
        g.setOpacity (1.0f);
        drawParts (leftDest, rightDest);
    }

    if (! scalesShown())
        return;

    const auto font = orvale::VantorTypography::uiLabel (10.0f);
    g.setFont (font);
    const float top = std::log10 ((float) sampleRate / 2.0f);

    for (float hz : { 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f })
    {
        // Grid lines above half the sample rate are clamped there, so they land on the top edge.
        const float f = std::min (hz, (float) sampleRate / 2.0f);
        const float y = plotArea.getBottom() - (std::log10 (std::max (f, 20.0f)) - log20) / (top - log20) * plotArea.getHeight();
        g.setColour (juce::Colours::white.withAlpha (0.07f));
        g.fillRect (plotArea.getX(), std::round (y), plotArea.getWidth(), 1.0f);
        const auto label = orvale::FrequencyText::axis (hz);
        g.setColour (juce::Colours::white.withAlpha (0.6f));
        orvale::DrawnText::draw (g, label, juce::Rectangle<float> (0.0f, y - 6.0f, plotArea.getX() - 3.0f, 12.0f), juce::Justification::centredRight, false);
    }

    const float legendRoom = (float) getWidth() - plotArea.getRight();

    // The legend bar is drawn only when at least 20 px lie right of the plot, and it is at most 14
    // px wide.
    if (legendRoom >= 20.0f)
    {
        const auto bar = juce::Rectangle<float> (plotArea.getRight() + 3.0f, plotArea.getY() + 10.0f, std::min (14.0f, legendRoom - 6.0f),
                                                 std::max (0.0f, plotArea.getHeight() - 20.0f));
        // The gradient runs from the table's top colour at the bar's top to its bottom colour at
        // the bar's bottom; gamma is not applied.
        g.setGradientFill (juce::ColourGradient (juce::Colour (colourTable[255].getNativeARGB()), 0.0f, bar.getY(),
                                                 juce::Colour (colourTable[0].getNativeARGB()), 0.0f, bar.getBottom(), false));
        g.fillRect (bar);
        g.setColour (juce::Colours::white.withAlpha (0.25f));
        g.drawRect (bar, 1.0f);
        g.setColour (juce::Colours::white.withAlpha (0.7f));
        orvale::DrawnText::draw (g, juce::String (juce::roundToInt (ceilingDb)) + " dB", juce::Rectangle<float> (bar.getX() - 30.0f, plotArea.getY() - 9.0f, 44.0f, 10.0f),
                    juce::Justification::centredRight, false);
        orvale::DrawnText::draw (g, juce::String (juce::roundToInt (floorDb)) + " dB", juce::Rectangle<float> (bar.getX() - 30.0f, bar.getBottom() + 1.0f, 44.0f, 10.0f),
                    juce::Justification::centredRight, false);
    }

    const double window = getTimeWindowSeconds();
    g.setColour (juce::Colours::white.withAlpha (0.6f));
    // The left label shows the window as negative seconds, or -1 while no window is known.
    orvale::DrawnText::draw (g, juce::String (window > 0.0 ? -window : -1.0, 1) + "s", juce::Rectangle<float> (plotArea.getX(), plotArea.getBottom() + 3.0f, 80.0f, 12.0f),
                juce::Justification::centredLeft, false);
    orvale::DrawnText::draw (g, "Now", juce::Rectangle<float> (plotArea.getRight() - 80.0f, plotArea.getBottom() + 3.0f, 80.0f, 12.0f), juce::Justification::centredRight, false);

    // The crosshair follows the hover position across the whole plot, with the frequency readout
    // at the right edge.
    if (hover.isActive())
    {
        const auto p = hover.getPosition();
        g.setColour (juce::Colours::white.withAlpha (0.25f));
        g.fillRect (std::round (p.x), plotArea.getY(), 1.0f, plotArea.getHeight());
        g.fillRect (plotArea.getX(), std::round (p.y), plotArea.getWidth(), 1.0f);
        g.setColour (juce::Colours::white.withAlpha (0.55f));
        orvale::DrawnText::draw (g, orvale::FrequencyText::readout (hoverFrequency), juce::Rectangle<float> (plotArea.getRight() - 90.0f, p.y - 13.0f, 86.0f, 12.0f),
                    juce::Justification::centredRight, false);
    }
}
