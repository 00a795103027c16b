#include "ui/DrawnText.h"

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "rack/MetersSidePanel.h"
#include "ui/ThemeManager.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** An editor on a prepared processor that has measured a few seconds of a
    loud, uneven programme, every module shown. */
struct Measured
{
    OrvaleAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::AudioBuffer<float> block { 2, 512 };
    juce::MidiBuffer midi;
    std::int64_t frame = 0;

    Measured()
    {
        processor.prepareToPlay (48000.0, 512);
        editor.reset (processor.createEditorIfNeeded());
        // Whatever an earlier test left in the preferences: every module,
        // and the meters panel open on its dashboard.
        auto& panel = ours().getRack().getSidePanel();
        panel.setOpen (true);
        panel.setCollapsed (false);
        panel.setViewMode (orvale::MetersSidePanel::SidePanelMetersView::Dashboard);
        ours().getRack().setEnabledMask (0x7F, false);
        play (400);

        for (int i = 0; i < 40; ++i)
        {
            juce::Thread::sleep (20);
            play (2);
            ours().timerCallback();
        }
    }

    ~Measured()
    {
        processor.editorBeingDeleted (editor.get());
        editor.reset();
        processor.releaseResources();
        orvale::ThemeManager::instance().setTheme (orvale::Theme::ProDark, false);
    }

    OrvaleAudioProcessorEditor& ours() { return *dynamic_cast<OrvaleAudioProcessorEditor*> (editor.get()); }

    void play (int blocks)
    {
        // Bass and a brighter partial, the right channel quieter: numbers
        // with signs, decimals and two digits everywhere.
        for (int b = 0; b < blocks; ++b, frame += 512)
        {
            for (int i = 0; i < 512; ++i)
            {
                const double t = (double) (frame + i) / 48000.0;
                const float swell = 0.6f + 0.4f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 0.7 * t);
                const float v = swell * (0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * t)
                                         + 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1870.0 * t));
                block.setSample (0, i, v);
                block.setSample (1, i, 0.7f * v);
            }

            processor.processBlock (block, midi);
        }
    }

    std::vector<orvale::DrawnText::Drawn> paintAt (int width, int height, orvale::Theme theme)
    {
        orvale::ThemeManager::instance().setTheme (theme, true);
        editor->setSize (width, height);
        ours().timerCallback();

        std::vector<orvale::DrawnText::Drawn> drawn;
        orvale::DrawnText::Watcher watcher ([&] (const orvale::DrawnText::Drawn& d) { drawn.push_back (d); });
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        editor->paintEntireComponent (g, false);
        return drawn;
    }
};

const char* nameOf (orvale::Theme theme)
{
    return theme == orvale::Theme::ProDark ? "Pro Dark" : (theme == orvale::Theme::LiquidGlass ? "Liquid Glass" : "Cinematic");
}
} // namespace

TEST (DrawnText, NoViewDrawsTextWiderThanItsBoxAtAnySizeOrTheme)
{
    Measured m;
    juce::StringArray tooWide;
    int seen = 0;

    for (const auto size : { juce::Point<int> (420, 270), juce::Point<int> (700, 450), juce::Point<int> (840, 540),
                             juce::Point<int> (1250, 760), juce::Point<int> (1680, 1080) })
    {
        for (const auto theme : { orvale::Theme::ProDark, orvale::Theme::LiquidGlass, orvale::Theme::Cinematic })
        {
            const auto drawn = m.paintAt (size.x, size.y, theme);
            seen += (int) drawn.size();

            const auto where = juce::String (size.x) + "x" + juce::String (size.y) + " " + nameOf (theme) + ": ";

            for (size_t i = 0; i < drawn.size(); ++i)
            {
                const auto& d = drawn[i];

                if (d.width > d.box.getWidth() + 0.5f)
                    tooWide.add (where + "\"" + d.text + "\" needs " + juce::String (d.width, 1) + " px at "
                                 + juce::String (d.font.getHeight(), 1) + " px, box " + juce::String (d.box.getWidth(), 1));

                // Its letters (ascent and descent, not the line's leading)
                // inside the box's height too, or it runs into the next row.
                if (d.font.getAscent() + d.font.getDescent() * 0.5f > d.box.getHeight() + 1.0f)
                    tooWide.add (where + "\"" + d.text + "\" at " + juce::String (d.font.getHeight(), 1) + " px in a box "
                                 + juce::String (d.box.getHeight(), 1) + " px high");

                // A caption at the left of a row and its value at the right of
                // the same row must not run into each other.
                if (i + 1 < drawn.size())
                {
                    const auto& e = drawn[i + 1];
                    const bool pair = e.box == d.box && d.justification.testFlags (juce::Justification::left)
                                      && e.justification.testFlags (juce::Justification::right);

                    if (pair && d.width + e.width + 4.0f > d.box.getWidth())
                        tooWide.add (where + "\"" + d.text + "\" and \"" + e.text + "\" overlap in a row of "
                                     + juce::String (d.box.getWidth(), 1) + " px");
                }
            }
        }
    }

    // The views really drew through the watcher: a rack of seven modules
    // labels hundreds of things over fifteen pictures.
    EXPECT_GT (seen, 15 * 40);
    EXPECT_TRUE (tooWide.isEmpty()) << tooWide.size() << " strings:\n" << tooWide.joinIntoString ("\n");
}

TEST (DrawnText, TheLoudnessNumbersGrowWithTheWindowAndNoCaptionIsTiny)
{
    Measured m;

    struct Case { int width, height; float integratedAtLeast, smallestCaptionAtLeast; };

    for (const auto c : { Case { 700, 450, 28.0f, 9.0f }, Case { 1250, 760, 36.0f, 10.0f }, Case { 1680, 1080, 48.0f, 11.0f } })
    {
        const auto drawn = m.paintAt (c.width, c.height, orvale::Theme::ProDark);
        const auto& dashboard = m.ours().getRack().getSidePanel().getDashboard();
        const auto integrated = dashboard.getShownText (1);
        // The loudness card's captions, as only it writes them.
        const juce::StringArray captions { "Loudness", "Integrated LUFS", "Short-term", "Momentary", "Max S", "Max M", "PLR", "PSR",
                                           "LRA (LU)", "True Peak" };

        float integratedHeight = 0.0f, smallest = 1000.0f;
        int inCard = 0;

        for (const auto& d : drawn)
        {
            if (d.text == integrated)
                integratedHeight = std::max (integratedHeight, d.font.getHeight());

            if (captions.contains (d.text))
            {
                ++inCard;
                smallest = std::min (smallest, d.font.getHeight());
            }
        }

        ASSERT_GT (inCard, 8) << c.width;
        EXPECT_GE (integratedHeight, c.integratedAtLeast) << c.width << " integrated " << integrated;
        EXPECT_GE (smallest, c.smallestCaptionAtLeast) << c.width;
    }
}
