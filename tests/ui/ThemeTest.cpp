/*
 * Tests the theming layer: per-theme colour tokens, the process-wide ThemeManager that switches
 * the current theme and notifies listeners, the look-and-feel that maps tokens onto JUCE colour
 * ids, typography, icon geometry and renders of the whole editor. Because the manager is shared by
 * every test, each test that changes the theme holds a ThemeScope that restores Pro Dark on exit.
 * Notifications travel through the message loop, so tests dispatch pending messages after setTheme
 * before checking listeners or colours. Several tests also save screenshots of what they render.
 */
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "support/Screenshots.h"
#include "support/TestHost.h"
#include "ui/IconButton.h"
#include "ui/OrvaleLookAndFeel.h"
#include "ui/ThemeManager.h"
#include "ui/VantorTypography.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace orvale;

namespace
{
// Counts notifications, so a test can tell a delivered change from a suppressed or duplicated one.
struct CountingListener : ThemeManager::Listener
{
    void themeManagerChanged() override { ++calls; }
    int calls = 0;
};

/** Restores Pro Dark after each test, since the manager is process-wide. */
struct ThemeScope
{
    ~ThemeScope()
    {
        // Restored without a notification; the dispatch then drains anything the test left queued,
        // so it cannot reach a later test.
        ThemeManager::instance().setTheme (Theme::ProDark, false);
        vantor::test::dispatchPendingMessages();
    }
};
} // namespace

TEST (ThemeTokens, OverridesAndSharedValues)
{
    // Pro Dark is the base set: the other themes override some tokens and take the rest from
    // kProDark.
    EXPECT_EQ (getThemeTokens (Theme::ProDark).background, juce::Colour (0xff0f1318));
    EXPECT_EQ (getThemeTokens (Theme::LiquidGlass).surface, juce::Colour (0xc8223650));
    EXPECT_EQ (getThemeTokens (Theme::LiquidGlass).textPrimary, kProDark.textPrimary); // not overridden
    EXPECT_EQ (getThemeTokens (Theme::Cinematic).negative, juce::Colour (0xffe8716a));
    EXPECT_EQ (getThemeTokens (Theme::Cinematic).cornerRadius, kProDark.cornerRadius);
    // An out-of-range theme value yields the kProDark object itself, the same address.
    EXPECT_EQ (&getThemeTokens (static_cast<Theme> (9)), &kProDark);

    for (auto t : { Theme::ProDark, Theme::LiquidGlass, Theme::Cinematic })
    {
        EXPECT_EQ (getThemeTokens (t).theme, t);
        EXPECT_EQ (getThemeTokens (t).cornerRadius, 6.0f);
    }
}

TEST (ThemeManager, NotifiesAsynchronouslyAndOnlyOnChange)
{
    const ThemeScope scope;
    auto& m = ThemeManager::instance();
    CountingListener l;
    m.addListener (&l);
    // A duplicate registration leaves one, and a null listener is ignored.
    m.addListener (&l); // twice: still called once
    m.addListener (nullptr);

    // The theme and its tokens change at once; only the notification waits for the message loop.
    m.setTheme (Theme::Cinematic, true);
    EXPECT_EQ (m.getTheme(), Theme::Cinematic);
    EXPECT_EQ (&m.getTokens(), &kCinematic);
    EXPECT_EQ (l.calls, 0); // not before the message loop runs
    vantor::test::dispatchPendingMessages();
    EXPECT_EQ (l.calls, 1);

    m.setTheme (Theme::Cinematic, true); // unchanged: no notification
    vantor::test::dispatchPendingMessages();
    EXPECT_EQ (l.calls, 1);

    m.setTheme (Theme::LiquidGlass, false); // changed, not notified
    vantor::test::dispatchPendingMessages();
    EXPECT_EQ (l.calls, 1);

    // Once removed, the listener hears nothing even of a change that is notified.
    m.removeListener (&l);
    m.setTheme (Theme::ProDark, true);
    vantor::test::dispatchPendingMessages();
    EXPECT_EQ (l.calls, 1);
}

TEST (OrvaleLookAndFeel, AppliesThemeColours)
{
    const ThemeScope scope;
    OrvaleLookAndFeel lnf;
    // Token colours are already on the standard JUCE ids at construction; the slider track is a
    // fixed 18% white rather than a token.
    EXPECT_EQ (lnf.findColour (juce::ResizableWindow::backgroundColourId), kProDark.background);
    EXPECT_EQ (lnf.findColour (juce::Slider::thumbColourId), kProDark.accent);
    EXPECT_EQ (lnf.findColour (juce::Slider::trackColourId), juce::Colours::white.withAlpha (0.18f));
    EXPECT_EQ (lnf.findColour (juce::ComboBox::backgroundColourId), kProDark.surface);
    EXPECT_EQ (lnf.findColour (juce::Label::textColourId), kProDark.textPrimary);

    // After a notified change and a dispatch, the same look-and-feel object reports Cinematic
    // colours.
    ThemeManager::instance().setTheme (Theme::Cinematic, true);
    vantor::test::dispatchPendingMessages();
    EXPECT_EQ (lnf.findColour (juce::ResizableWindow::backgroundColourId), kCinematic.background);
    EXPECT_EQ (lnf.findColour (juce::TextButton::textColourOnId), kCinematic.textPrimary);
}

TEST (VantorTypography, InterFacesAndFallback)
{
    // ASSERT rather than EXPECT, because the name check below dereferences the pointer.
    ASSERT_NE (VantorTypography::getInterTypeface(), nullptr);
    ASSERT_NE (VantorTypography::getInterBoldTypeface(), nullptr);
    EXPECT_EQ (VantorTypography::getInterTypeface()->getName(), "Inter");

    const auto label = VantorTypography::uiLabel (12.0f);
    EXPECT_EQ (label.getHeight(), 12.0f);
    EXPECT_EQ (label.getTypefacePtr(), VantorTypography::getInterTypeface());

    const auto title = VantorTypography::uiTitle (14.0f);
    EXPECT_EQ (title.getHeight(), 14.0f);
    EXPECT_EQ (title.getTypefacePtr(), VantorTypography::getInterBoldTypeface());

    // Bold glyphs are wider than regular ones.
    EXPECT_GT (title.getStringWidthFloat ("Integrated"), VantorTypography::makeFont (14.0f, juce::Font::plain).getStringWidthFloat ("Integrated"));

    // With both typeface arguments empty, the font falls back to the default sans-serif face but
    // keeps the size and bold style.
    const auto fallback = VantorTypography::makeFontFrom ({}, {}, 14.0f, juce::Font::bold);
    EXPECT_EQ (fallback.getHeight(), 14.0f);
    EXPECT_TRUE (fallback.isBold());
    EXPECT_EQ (fallback.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
}

TEST (VantorTheme, ReduceSaturationSoftensOnlyCoolHues)
{
    struct Case { juce::Colour colour; bool changes; };

    for (auto c : { Case { juce::Colour (0xffd97368), false },  // red
                    Case { juce::Colour (0xffd8a86a), false },  // orange
                    Case { juce::Colour (0xff808080), false },  // grey
                    Case { juce::Colour (0xff6ecfe7), true },   // cyan
                    Case { juce::Colour (0xff71c995), true } }) // green
    {
        // Colours it does not soften must come back exactly unchanged; softened ones must have
        // their saturation scaled by the factor, 0.74 here, within 0.01.
        const auto out = VantorTheme::reduceSaturation (c.colour, 0.74f);

        if (c.changes)
            EXPECT_NEAR (out.getSaturation(), c.colour.getSaturation() * 0.74f, 0.01f) << c.colour.toDisplayString (true);
        else
            EXPECT_EQ (out, c.colour) << c.colour.toDisplayString (true);
    }
}

TEST (IconButton, Geometry)
{
    // 8 px tall: the dots keep their 1.0 minimum radius instead of 0.88.
    const auto dots = IconButton::createIconPath (IconButton::IconType::Options, { 0.0f, 0.0f, 24.0f, 8.0f });
    const auto dotBounds = dots.getBounds();
    // Two dots of radius 1.0 give a height of 2; outer edges at 5 and 19 put the end dot centres
    // at x 6 and 18 in the 24 px wide box.
    EXPECT_NEAR (dotBounds.getHeight(), 2.0f, 1e-3f);
    EXPECT_NEAR (dotBounds.getX(), 6.0f - 1.0f, 1e-3f);
    EXPECT_NEAR (dotBounds.getRight(), 18.0f + 1.0f, 1e-3f);

    const auto big = IconButton::createIconPath (IconButton::IconType::Options, { 0.0f, 0.0f, 40.0f, 40.0f });
    // In a 40 px box the dot radius grows to 4.4, so the row is 8.8 tall.
    EXPECT_NEAR (big.getBounds().getHeight(), 2.0f * 4.4f, 1e-3f);

    const auto back = IconButton::createIconPath (IconButton::IconType::Back, { 0.0f, 0.0f, 100.0f, 100.0f });
    EXPECT_NEAR (back.getBounds().getX(), 34.0f, 1e-3f);
    EXPECT_NEAR (back.getBounds().getY(), 18.0f, 1e-3f);
    EXPECT_NEAR (back.getBounds().getBottom(), 82.0f, 1e-3f);

    const auto expand = IconButton::createIconPath (IconButton::IconType::Expand, { 0.0f, 0.0f, 100.0f, 100.0f });
    // The Expand icon keeps a 20% inset on every side of its box.
    EXPECT_EQ (expand.getBounds(), juce::Rectangle<float> (20.0f, 20.0f, 60.0f, 60.0f));
}

TEST (IconButton, PaintsInEveryTheme)
{
    const ThemeScope scope;

    for (auto theme : { Theme::ProDark, Theme::LiquidGlass, Theme::Cinematic })
    {
        ThemeManager::instance().setTheme (theme, false);
        const auto& t = getThemeTokens (theme);

        for (auto type : { IconButton::IconType::Options, IconButton::IconType::Expand, IconButton::IconType::Back })
        {
            IconButton b (type, "Options");
            b.setSize (24, 24);
            const auto image = b.createComponentSnapshot (b.getLocalBounds());

            // The icon is drawn in the text colour somewhere near the centre,
            // and nothing at all outside the rounded body's corners.
            bool iconSeen = false;
            // Searches the central 12 x 12 pixels for anything at least 0.4 brighter than the
            // surface token.
            for (int y = 6; y < 18 && ! iconSeen; ++y)
                for (int x = 6; x < 18 && ! iconSeen; ++x)
                    iconSeen = image.getPixelAt (x, y).getBrightness() > t.surface.getBrightness() + 0.4f;

            EXPECT_TRUE (iconSeen) << toThemeId (theme) << " " << (int) type;
            // Pixel (0, 0) lies outside the rounded body's corner, so it must stay fully
            // transparent.
            EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << toThemeId (theme);
            vantor::test::saveScreenshot (image, juce::String ("icon-button-") + toThemeId (theme) + "-" + juce::String ((int) type));
        }

        juce::TextButton text ("Reset Peaks");
        // With true the button toggles when clicked; its on colour is the accent at 18% and its
        // off text the primary text colour at 78%.
        AppButtonStyle::apply (text, true);
        EXPECT_TRUE (text.getClickingTogglesState());
        EXPECT_EQ (text.findColour (juce::TextButton::buttonOnColourId), t.accent.withAlpha (0.18f));
        EXPECT_EQ (text.findColour (juce::TextButton::textColourOffId), t.textPrimary.withAlpha (0.78f));
        text.setSize (110, 28);
        vantor::test::saveScreenshot (text.createComponentSnapshot (text.getLocalBounds()), juce::String ("app-button-") + toThemeId (theme));
    }
}

TEST (ThemeTokens, ThreeThemesAUserCanTellApartAtAGlance)
{
    ThemeScope scope;
    OrvaleAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    // One editor rendered at a fixed 1250 x 760 for all three themes, so the snapshots compare
    // pixel for pixel.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    editor->setSize (1250, 760);

    std::vector<juce::Image> shots;

    for (auto theme : { Theme::ProDark, Theme::LiquidGlass, Theme::Cinematic })
    {
        // Notified and dispatched so every listening component picks up the theme before the
        // snapshot.
        ThemeManager::instance().setTheme (theme, true);
        vantor::test::dispatchPendingMessages();
        shots.push_back (editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f));
        vantor::test::saveScreenshot (shots.back(), "test-editor-theme-" + juce::String ((int) theme));
    }

    // The processor is told before the editor is destroyed, so it no longer holds the editor as
    // its active one.
    processor.editorBeingDeleted (editor.get());
    editor.reset();
    processor.releaseResources();

    // The mean difference of the whole window, pixel by pixel, in 0...255
    // per channel: what the eye takes in at once (backdrop, cards, headers).
    auto meanDifference = [] (const juce::Image& a, const juce::Image& b)
    {
        double sum = 0.0;

        // Every second pixel in each direction: for 1250 x 760 that is 625 * 380 = 237,500
        // samples, the count divided by below.
        for (int y = 0; y < a.getHeight(); y += 2)
            for (int x = 0; x < a.getWidth(); x += 2)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                sum += (std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue())) / 3.0;
            }

        return sum / ((a.getWidth() / 2) * (a.getHeight() / 2));
    };

    const char* names[] { "Pro Dark", "Liquid Glass", "Cinematic" };

    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j)
        {
            const double d = meanDifference (shots[(size_t) i], shots[(size_t) j]);
            std::cout << names[i] << " / " << names[j] << ": mean colour difference " << d << std::endl;
            // Each pair must differ on average by more than 6 of 255 per channel.
            EXPECT_GT (d, 6.0) << names[i] << " / " << names[j];
        }

    // The accents differ in hue, not just in brightness.
    for (auto [a, b] : { std::pair { Theme::ProDark, Theme::LiquidGlass }, std::pair { Theme::ProDark, Theme::Cinematic },
                         std::pair { Theme::LiquidGlass, Theme::Cinematic } })
    {
        const float hueA = getThemeTokens (a).accent.getHue(), hueB = getThemeTokens (b).accent.getHue();
        // Hue wraps round in 0...1, so the shorter way is taken: hues 0.95 and 0.02 are 0.07
        // apart, not 0.93.
        const float apart = std::min (std::abs (hueA - hueB), 1.0f - std::abs (hueA - hueB));
        // 0.06 of the hue circle is about 22 degrees.
        EXPECT_GT (apart, 0.06f) << (int) a << " / " << (int) b;
    }
}
