#include "ui/LineRaster.h"
#include "ui/TraceDensity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using orvale::LineRaster;
using orvale::TraceDensity;

namespace
{
const TraceDensity::Pen halo { juce::Colour (0xFF4A9EFF).withAlpha (0.22f), 3.6f };
const TraceDensity::Pen core { juce::Colours::white, 2.0f };

/** A self-crossing figure like a stereo trace: a Lissajous curve. */
std::vector<juce::Point<float>> lissajous (int n, float w, float h)
{
    std::vector<juce::Point<float>> points;

    for (int i = 0; i < n; ++i)
    {
        const float t = (float) i * 0.031f;
        points.push_back ({ 0.5f * w + 0.42f * w * std::sin (3.0f * t), 0.5f * h + 0.42f * h * std::sin (4.0f * t + 0.5f) });
    }

    return points;
}

/** The largest difference of a premultiplied channel between two ARGB
    images of one size (unpremultiplied, a faint pixel's colour is noise). */
int largestChannelDifference (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);
    int worst = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto* p = reinterpret_cast<const juce::PixelARGB*> (pa.getPixelPointer (x, y));
            const auto* q = reinterpret_cast<const juce::PixelARGB*> (pb.getPixelPointer (x, y));
            worst = std::max ({ worst, std::abs (p->getAlpha() - q->getAlpha()), std::abs (p->getRed() - q->getRed()),
                                std::abs (p->getGreen() - q->getGreen()), std::abs (p->getBlue() - q->getBlue()) });
        }

    return worst;
}
} // namespace

TEST (TraceDensity, LooksLikeEveryHaloBlendedBeforeEveryCore)
{
    // A figure crossing itself many times: the order-free sum must give what
    // blending the segments one by one gives.
    const int w = 160, h = 120;
    const auto points = lissajous (200, (float) w, (float) h);

    juce::Image blended (juce::Image::ARGB, w, h, true);
    {
        LineRaster raster (blended);
        raster.drawPolyline (points.data(), points.size(), halo.colour, halo.thickness);
        raster.drawPolyline (points.data(), points.size(), core.colour, core.thickness);
    }

    TraceDensity density;
    density.prepare (w, h, halo, core);
    density.addPolyline (points.data(), points.size());
    juce::Image composed (juce::Image::ARGB, w, h, true);
    density.compose (composed, density.getTouchedArea());

    // The blends round to eight bits at each of a pixel's several blends (a
    // level or so each); the sum rounds once.
    EXPECT_LE (largestChannelDifference (blended, composed), 6);
    EXPECT_GT (composed.getPixelAt (w / 2 + (int) (0.42f * w * std::sin (0.0f)), (int) (0.5f * h + 0.42f * h * std::sin (0.5f))).getAlpha(), 200);
}

TEST (TraceDensity, WritesOnlyTheAreaAndClearsForTheNextFigure)
{
    const int w = 60, h = 40;
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), juce::Colours::red);

    TraceDensity density;
    density.prepare (w, h, halo, core);
    const juce::Point<float> line[] = { { 10.0f, 20.5f }, { 30.0f, 20.5f } };
    const juce::Point<float> diagonal[] = { { 10.0f, 5.0f }, { 30.0f, 25.0f } };
    density.addPolyline (line, 2);
    density.addPolyline (diagonal, 2);
    const auto touched = density.getTouchedArea();
    EXPECT_TRUE (touched.contains (juce::Rectangle<int> (10, 5, 20, 20)));
    EXPECT_TRUE (juce::Rectangle<int> (7, 2, 26, 26).contains (touched)) << touched.toString();

    density.compose (image, touched);
    EXPECT_EQ (image.getPixelAt (20, 20).getARGB(), 0xFFFFFFFFu);
    // Inside the area but off both lines: written as nothing.
    EXPECT_EQ (image.getPixelAt (touched.getRight() - 1, touched.getY()).getAlpha(), 0);
    // Outside it: left alone.
    EXPECT_EQ (image.getPixelAt (50, 5).getARGB(), juce::Colours::red.getARGB());

    density.clear();
    EXPECT_TRUE (density.getTouchedArea().isEmpty());
    density.compose (image, touched);
    EXPECT_EQ (image.getPixelAt (20, 20).getAlpha(), 0);
}

TEST (TraceDensity, OverlapsAddUpAsRepeatedBlendsDo)
{
    // The fringe two pixels off the line's centre is covered by the halo
    // alone: n passes leave it 1 - (1 - a)^n opaque, in the halo's colour.
    for (int passes : { 1, 2, 3, 8 })
    {
        TraceDensity density;
        density.prepare (40, 20, { juce::Colour (0xFF4A9EFF).withAlpha (0.22f), 5.0f }, core);
        const juce::Point<float> line[] = { { 5.0f, 10.5f }, { 35.0f, 10.5f } };

        for (int i = 0; i < passes; ++i)
            density.addPolyline (line, 2);

        juce::Image image (juce::Image::ARGB, 40, 20, true);
        density.compose (image, density.getTouchedArea());
        const auto fringe = image.getPixelAt (20, 8);
        EXPECT_NEAR (fringe.getAlpha(), 255.0 * (1.0 - std::pow (0.78, passes)), 1.0) << passes;
        EXPECT_NEAR (fringe.getBlue(), 0xFF, 2) << passes;
        EXPECT_NEAR (fringe.getRed(), 0x4A, 4) << passes;
        // The core's own pixels are white and opaque however often drawn.
        EXPECT_EQ (image.getPixelAt (20, 10).getARGB(), 0xFFFFFFFFu) << passes;
    }
}

TEST (TraceDensity, ThousandsOfPassesSaturateInsteadOfWrapping)
{
    const int w = 40, h = 20;
    TraceDensity density;
    density.prepare (w, h, halo, core);
    const juce::Point<float> line[] = { { 5.0f, 10.5f }, { 35.0f, 10.5f } };

    for (int i = 0; i < 5000; ++i)
        density.addPolyline (line, 2);

    juce::Image image (juce::Image::ARGB, w, h, true);
    density.compose (image, density.getTouchedArea());
    EXPECT_EQ (image.getPixelAt (20, 10).getARGB(), 0xFFFFFFFFu);
    // The halo's fringe alone: opaque in the halo's colour.
    const auto fringe = image.getPixelAt (20, 8);
    EXPECT_EQ (fringe.getAlpha(), 255);
    EXPECT_EQ (fringe.getBlue(), 0xFF);
    EXPECT_NEAR (fringe.getRed(), 0x4A, 2);
}

TEST (TraceDensity, NonFiniteAndOutsidePointsDrawNothing)
{
    TraceDensity density;
    density.prepare (30, 30, halo, core);
    const juce::Point<float> bad[] = { { std::nanf (""), 4.0f }, { 10.0f, 10.0f }, { 400.0f, -300.0f }, { 500.0f, -300.0f } };
    density.addPolyline (bad, 4);
    // Only the one finite segment entering the figure is drawn, clipped.
    EXPECT_TRUE (juce::Rectangle<int> (0, 0, 30, 30).contains (density.getTouchedArea()));

    TraceDensity empty;
    empty.prepare (30, 30, halo, core);
    const juce::Point<float> away[] = { { 100.0f, 100.0f }, { 200.0f, 150.0f } };
    empty.addPolyline (away, 2);
    EXPECT_TRUE (empty.getTouchedArea().isEmpty());
}
