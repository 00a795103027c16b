/*
 * Tests an antialiased line rasteriser that draws into a juce::Image and tracks the rectangle it
 * has touched. Each test builds a LineRaster over an image, draws lines or polylines with a colour
 * and thickness, then reads pixels and the touched area. The checks cover exact row coverage,
 * translucent pens, blending over opaque backgrounds, total ink equal to length times thickness at
 * any angle, even polyline joints, and clipping of off-image and non-finite points.
 */
#include "ui/LineRaster.h"

#include <gtest/gtest.h>

#include <vector>

#include <cmath>

using orvale::LineRaster;

namespace
{
/** Sum of alpha over the image, in whole pixels. */
double inkOf (const juce::Image& image)
{
    double sum = 0.0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            sum += image.getPixelAt (x, y).getAlpha() / 255.0;

    return sum;
}
} // namespace

TEST (LineRaster, HorizontalLineFillsItsRow)
{
    juce::Image image (juce::Image::ARGB, 40, 20, true);
    {
        LineRaster raster (image);
        // y 10.5 is the centre of row 10, so a 1 px line covers that row wholly and rows 9 and 11
        // not at all.
        raster.drawLine ({ 5.0f, 10.5f }, { 15.0f, 10.5f }, juce::Colours::white, 1.0f);
        EXPECT_TRUE (raster.getTouchedArea().contains (juce::Rectangle<int> (5, 10, 10, 1)));
        // The touched area may exceed the drawn span by at most one pixel on each side.
        EXPECT_TRUE (juce::Rectangle<int> (4, 9, 12, 3).contains (raster.getTouchedArea()));
    }

    for (int x = 5; x < 15; ++x)
        EXPECT_GE (image.getPixelAt (x, 10).getAlpha(), 250) << x;

    EXPECT_EQ (image.getPixelAt (10, 9).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (10, 11).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (20, 10).getAlpha(), 0);
}

TEST (LineRaster, KeepsTheColourOfATranslucentPen)
{
    juce::Image image (juce::Image::ARGB, 40, 20, true);
    {
        LineRaster raster (image);
        // Read back unpremultiplied, alpha 0.5 must give about 128 while the red, green and blue
        // stay the pen's rather than darkening.
        raster.drawLine ({ 5.0f, 10.5f }, { 15.0f, 10.5f }, juce::Colour (0xFF4A9EFF).withAlpha (0.5f), 1.0f);
    }

    const auto pixel = image.getPixelAt (10, 10);
    EXPECT_NEAR (pixel.getAlpha(), 128, 2);
    EXPECT_NEAR (pixel.getRed(), 0x4A, 3);
    EXPECT_NEAR (pixel.getGreen(), 0x9E, 3);
    EXPECT_NEAR (pixel.getBlue(), 0xFF, 3);
}

TEST (LineRaster, BlendsIntoAnOpaqueImage)
{
    // An RGB image has no alpha channel, so coverage must show as a blend with the background
    // already there.
    juce::Image image (juce::Image::RGB, 40, 20, true);
    image.clear (image.getBounds(), juce::Colour (0xFF102030));
    {
        LineRaster raster (image);
        raster.drawLine ({ 5.0f, 10.5f }, { 15.0f, 10.5f }, juce::Colour (0xFF4A9EFF), 1.0f);
        // Thickness 0.5 centred on row 5 covers half of that row.
        raster.drawLine ({ 5.0f, 5.5f }, { 15.0f, 5.5f }, juce::Colour (0xFF4A9EFF), 0.5f);
    }

    EXPECT_EQ (image.getPixelAt (10, 10).getARGB(), 0xFF4A9EFFu);
    // Half covered: half way between the pen and the background.
    const auto half = image.getPixelAt (10, 5);
    EXPECT_NEAR (half.getRed(), (0x4A + 0x10) / 2, 3);
    EXPECT_NEAR (half.getBlue(), (0xFF + 0x30) / 2, 3);
    // Row 15 is never drawn on and keeps the background exactly.
    EXPECT_EQ (image.getPixelAt (10, 15).getARGB(), 0xFF102030u);
}

TEST (LineRaster, InkMatchesLengthTimesThicknessAtEveryAngle)
{
    for (float thickness : { 1.0f, 1.3f, 3.0f })
        for (float degrees : { 0.0f, 10.0f, 30.0f, 45.0f, 60.0f, 80.0f, 90.0f, 135.0f, 200.0f })
        {
            juce::Image image (juce::Image::ARGB, 200, 200, true);
            // 200 and 135 degrees point toward negative x, so lines drawn in either direction are
            // checked; at thickness 1.3 the expected ink is 80 * 1.3 = 104, allowed ±5.2.
            const float length = 80.0f, angle = juce::degreesToRadians (degrees);
            const juce::Point<float> a (100.0f, 100.0f);
            const juce::Point<float> b (a.x + length * std::cos (angle), a.y + length * std::sin (angle));
            {
                LineRaster raster (image);
                raster.drawLine (a, b, juce::Colours::white, thickness);
            }

            SCOPED_TRACE (juce::String (degrees) + " degrees, thickness " + juce::String (thickness));
            const double expected = length * thickness;
            EXPECT_NEAR (inkOf (image), expected, 0.05 * expected);
        }
}

TEST (LineRaster, PolylineKeepsItsJointsEven)
{
    juce::Image image (juce::Image::ARGB, 100, 60, true);
    // Three 20 px segments along row 30; points 30 and 50 are the shared joints.
    const juce::Point<float> points[] = { { 10.0f, 30.5f }, { 30.0f, 30.5f }, { 50.0f, 30.5f }, { 70.0f, 30.5f } };
    {
        LineRaster raster (image);
        raster.drawPolyline (points, 4, juce::Colours::white, 1.0f);
    }

    // Joints are drawn by both segments, half each.
    for (int x : { 29, 30, 49, 50 })
        EXPECT_GE (image.getPixelAt (x, 30).getAlpha(), 250) << x;

    // 3 segments * 20 px * thickness 1 = 60 pixels of ink.
    EXPECT_NEAR (inkOf (image), 60.0, 1.5);
}

TEST (LineRaster, ClipsToTheImageAndIgnoresNonFinitePoints)
{
    juce::Image image (juce::Image::ARGB, 50, 50, true);
    LineRaster raster (image);
    // This line crosses the whole image from far outside; the other three are wholly off-image or
    // have a non-finite point, and together they must leave the touched area inside the image.
    raster.drawLine ({ -1000.0f, -400.0f }, { 2000.0f, 900.0f }, juce::Colours::white, 2.5f);
    raster.drawLine ({ -10.0f, -10.0f }, { -5.0f, -20.0f }, juce::Colours::white, 1.0f);
    raster.drawLine ({ std::nanf (""), 3.0f }, { 10.0f, 10.0f }, juce::Colours::white, 1.0f);
    raster.drawLine ({ 1.0f, 3.0f }, { INFINITY, 10.0f }, juce::Colours::white, 1.0f);
    const auto touched = raster.getTouchedArea();
    EXPECT_FALSE (touched.isEmpty());
    EXPECT_TRUE (image.getBounds().contains (touched));

    juce::Image other (juce::Image::ARGB, 50, 50, true);
    LineRaster outside (other);
    outside.drawLine ({ -10.0f, -10.0f }, { -5.0f, -20.0f }, juce::Colours::white, 1.0f);
    // Even with half of the thickness 3, this line starts at x 58.5, beyond the 50 px width.
    outside.drawLine ({ 60.0f, 10.0f }, { 90.0f, 40.0f }, juce::Colours::white, 3.0f);
    EXPECT_TRUE (outside.getTouchedArea().isEmpty());
}

TEST (LineRaster, APolylineThroughColumnEdgesCoversEachColumnOnceAndFully)
{
    // A graph's trace: a point on every column's left edge, at a row's centre.
    juce::Image image (juce::Image::RGB, 100, 40, true);
    image.clear (image.getBounds(), juce::Colour (0xFF212932));
    std::vector<juce::Point<float>> points;

    // One point on each column's left edge, so each segment spans exactly one column.
    for (int x = 0; x < 100; ++x)
        points.push_back ({ (float) x, 20.5f });

    {
        LineRaster raster (image);
        // Thickness 1.6 about 20.5 covers 19.7...21.3, containing all of row 20, so a column drawn
        // twice or only partly would not read back as exactly the pen colour.
        raster.drawPolyline (points.data(), points.size(), juce::Colour (0xFF89C2FF), 1.6f);
    }

    for (int x : { 1, 50, 98 })
        EXPECT_EQ (image.getPixelAt (x, 20).getARGB(), 0xFF89C2FFu) << x;
}
