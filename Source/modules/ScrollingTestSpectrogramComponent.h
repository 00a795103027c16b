#pragma once

#include "core/VisualBackend.h"
#include "spectral/SpectrogramColourMap.h"
#include "spectral/SpectrogramColumnBuffer.h"
#include "spectral/SpectrogramEngine.h"
#include "modules/ModuleView.h"
#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

/** The spectrogram module's view: a scrolling time x frequency image, newest
    column at the right, log frequency from 20 Hz (bottom) to Nyquist (top).
    On its timer it pops the engine's normalised columns, resamples them to
    the image's rows, smooths their release, dithers them and writes colour
    table pixels straight into a ring image; beside each pixel it keeps the
    level index that produced it, which the hover reads back. Message thread
    only. */
class ScrollingTestSpectrogramComponent : public orvale::ModuleView
{
public:
    using Scheme = orvale::SpectrogramColourMap::Scheme;

    using HoverInfo = orvale::HoverReadout::Info;

    static constexpr int maxColumnsPerTick = 12;

    ScrollingTestSpectrogramComponent();
    ~ScrollingTestSpectrogramComponent() override;

    /** The engine's column buffer and the engine (either may be null). */
    void setColumnBuffer (orvale::SpectrogramColumnBuffer* buffer) noexcept { columnBuffer = buffer; }
    void setEngine (orvale::SpectrogramEngine* e);

    void setColourScheme (Scheme scheme);
    Scheme getColourScheme() const noexcept { return scheme; }
    void setUiUpdateRateHz (int hz);
    int getUiUpdateRateHz() const noexcept { return uiRateHz; }
    int getRepaintRateHz() const noexcept { return repaintRateHz; }
    void setTimeZoom (float zoom);
    void setSpeedMul (float speed);
    float getTimeZoom() const noexcept { return timeZoom; }
    float getSpeedMul() const noexcept { return speedMul; }
    void setGamma (float gamma);
    float getGamma() const noexcept { return gamma; }
    void setFloorDb (float db);
    void setCeilingDb (float db);
    float getFloorDb() const noexcept { return floorDb; }
    float getCeilingDb() const noexcept { return ceilingDb; }
    void setSampleRate (double rate);
    double getSampleRate() const noexcept { return sampleRate; }
    void resetView();
    void setVisualBackend (orvale::VisualBackend) noexcept {}
    orvale::VisualBackend getVisualBackend() const noexcept { return orvale::VisualBackend::Software; }

    /** One timer tick: draws what the buffer holds (at most the cap, then the
        newest); the number of columns drawn. */
    int renderColumnsToImage();

    /** Columns per tick the speed and zoom ask for (1 ... 12). */
    int getColumnCap() const noexcept;
    /** How fast the picture scrolls, in columns a second: the engine's column
        rate, or the most the timer can draw when that is lower. */
    double getColumnsPerSecond() const noexcept;
    /** The time the image spans, in seconds (0 without an image). */
    double getTimeWindowSeconds() const noexcept;

    void updateHover (juce::Point<float> position);
    void clearHover();
    bool isHoverActive() const noexcept { return hover.isActive(); }
    const juce::String& getHoverText() const noexcept { return hover.getText(); }

    juce::Rectangle<float> getPlotArea() const noexcept { return plotArea; }
    /** Frequency and time axes, the colour legend and the hover readout. */
    bool scalesShown() const noexcept;
    static float applyInternalScaleCap (float scale, float width, float height) noexcept;
    static bool shouldUseHighQualityResampling (int sourceWidth, int sourceHeight, int destWidth, int destHeight) noexcept;

    const juce::Image& getImage() const noexcept { return image; }
    int getWriteColumn() const noexcept { return writeColumn; }
    /** The level index (0 ... 255) behind an image pixel. */
    int getLevelIndexAt (int x, int y) const noexcept;
    const std::array<std::uint8_t, 256>& getGammaTable() const noexcept { return gammaTable; }
    juce::PixelARGB getColourTableEntry (int i) const noexcept { return colourTable[(std::size_t) juce::jlimit (0, 255, i)]; }
    /** The release-smoothed intensity of an image row. */
    float getRowIntensity (int row) const noexcept;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override { updateHover (e.position); }
    void mouseExit (const juce::MouseEvent&) override { clearHover(); }

private:
    struct RowSource
    {
        int lower = 0, upper = 0;
        float fraction = 0.0f;
    };

    void timerCallback() override { renderColumnsToImage(); }
    void buildColourTable();
    void buildGammaTable();
    void rebuildRowMap (int entries);
    void layoutImage (bool force);
    void drawColumn (const float* column);
    void passRangeToEngine();
    void rebuildRowShade();
    float speedFactor() const noexcept;
    double timerRateHz() const noexcept;

    orvale::SpectrogramColumnBuffer* columnBuffer = nullptr;
    orvale::SpectrogramEngine* engine = nullptr;

    float floorDb = -90.0f, ceilingDb = -14.0f, gamma = 1.0f, timeZoom = 1.0f, speedMul = 1.0f;
    Scheme scheme = Scheme::IceFire;
    int uiRateHz = 60, repaintRateHz = 60;
    double sampleRate = 48000.0;
    orvale::Theme theme = orvale::Theme::ProDark, tableTheme = orvale::Theme::ProDark;

    juce::Image image;
    std::vector<std::uint8_t> levelPlane;
    int writeColumn = 0;
    float imageDesktopScale = 1.0f, internalScale = 1.0f;
    juce::Rectangle<float> plotArea;
    juce::Rectangle<int> lastPlot;

    std::array<juce::PixelARGB, 256> colourTable {};
    std::array<std::uint8_t, 256> gammaTable {};
    float gammaBuiltFor = -1.0f;

    std::vector<float> columnScratch, previous, rowShade;
    std::vector<juce::PixelARGB> columnColours;
    std::vector<RowSource> rowMap;
    int rowMapEntries = 0;

    float hoverFrequency = 0.0f;

    double lastRepaintMs = -1.0;
    // Silent columns drawn in a row, and whether the all-silent picture was painted.
    int blankColumns = 0;
    bool paintedBlank = false;
};
