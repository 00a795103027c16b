/*
 * Tests the bar maths of Grid and the grid cache of TemplateManager. A Grid turns tempo, beats per
 * bar, sample rate, material length and offset into bar lengths, a table of per-bar sample ranges,
 * and template sections laid onto the material. TemplateManager keeps one cache entry per distinct
 * valid parameter set, and invalid sets must give empty results without adding one.
 */
#include "arrangement/Grid.h"
#include "arrangement/TemplateManager.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>

using orvale::grid::Grid;
using orvale::grid::GridParams;

namespace
{
using Table = std::vector<std::pair<long long, long long>>;

// Loads one 8-bar template, with sections of 2, 2 and 4 bars, from a scratch folder that is
// deleted before returning, so later lookups rely on what the manager kept in memory.
orvale::templatev::TemplateManager managerWithOneTemplate()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("grid-templates");
    folder.deleteRecursively();
    folder.createDirectory();
    folder.getChildFile ("t.json").replaceWithText (
        "{\"template_id\":\"abc\",\"name\":\"ABC\",\"version\":\"1.0.0\",\"bpm_ref\":120,\"bars\":8,\"visual\":{\"color\":\"#112233\"},"
        "\"sections\":[{\"label\":\"A\",\"bars\":2},{\"label\":\"B\",\"bars\":2},{\"label\":\"C\",\"bars\":4}]}");
    orvale::templatev::TemplateManager m;
    m.loadFromFolder (folder.getFullPathName().toStdString());
    folder.deleteRecursively();
    return m;
}
} // namespace

TEST (Grid, NumbersAt120BpmInFourFour)
{
    // At 120 bpm a 4-beat bar lasts 4 × 60 / 120 = 2 s, which is 96000 samples at 48 kHz; bars are
    // numbered from 1, so sample 96000 is bar 2.0.
    const Grid g ({ 120.0, 4, 48000.0, 250000, 0.0 });
    EXPECT_DOUBLE_EQ (g.getSecondsPerBar(), 2.0);
    EXPECT_DOUBLE_EQ (g.getSamplesPerBar(), 96000.0);
    EXPECT_EQ (g.getSamplesPerBarRounded(), 96000);
    EXPECT_EQ (g.barsToSamples (1.5), 144000);
    EXPECT_DOUBLE_EQ (g.barsToSeconds (3.0), 6.0);
    EXPECT_DOUBLE_EQ (g.barAtSample (96000), 2.0);
    // 250000 samples give two full bars and a third bar cut off at the material's end.
    EXPECT_EQ (g.getBarTable(), (Table { { 0, 96000 }, { 96000, 192000 }, { 192000, 250000 } }));

    // An offset of 0.5 puts the first bar line at sample 48000, so the table opens with a partial
    // bar before the full 96000-sample bars.
    const Grid offset ({ 120.0, 4, 48000.0, 250000, 0.5 });
    ASSERT_GE (offset.getBarTable().size(), 2u);
    EXPECT_EQ (offset.getBarTable()[0], std::make_pair (0LL, 48000LL));
    EXPECT_EQ (offset.getBarTable()[1], std::make_pair (48000LL, 144000LL));

    const Grid empty ({ 120.0, 4, 48000.0, 0, 0.0 });
    EXPECT_TRUE (empty.getBarTable().empty());
    EXPECT_DOUBLE_EQ (empty.barAtSample (96000), 1.0);
}

TEST (Grid, SectionsAreLaidOntoTheMaterial)
{
    // 300000 samples are 3.125 bars: A fits, B starts at 192000 and is clipped to 300000, and C,
    // which would start at 384000, is dropped. Colours are matched to sections by position.
    const GridParams p { 120.0, 4, 48000.0, 300000, 0.0 };
    const Grid g (p);
    const auto s = g.scaleTemplateSections ({ { "A", 2 }, { "B", 2 }, { "C", 4 } }, p, { std::string ("#fff") });
    ASSERT_EQ (s.size(), 2u);
    EXPECT_EQ (s[0].startBar, 1);
    EXPECT_EQ (s[0].endBar, 2);
    EXPECT_EQ (s[0].startSample, 0);
    EXPECT_EQ (s[0].endSample, 192000);
    EXPECT_FALSE (s[0].truncated);
    EXPECT_EQ (s[0].color, std::optional<std::string> ("#fff"));
    EXPECT_EQ (s[1].startSample, 192000);
    EXPECT_EQ (s[1].endSample, 300000);
    EXPECT_TRUE (s[1].truncated);
    EXPECT_FALSE (s[1].color.has_value());

    const GridParams none { 120.0, 4, 48000.0, 0, 0.0 };
    // On empty material the first section survives, zero samples long and marked truncated, while
    // the second is dropped.
    const auto cut = Grid (none).scaleTemplateSections ({ { "A", 2 }, { "B", 2 } }, none, {});
    ASSERT_EQ (cut.size(), 1u);
    EXPECT_EQ (cut[0].endSample, 0);
    EXPECT_TRUE (cut[0].truncated);
}

TEST (Grid, ParametersThatDescribeNoGridReturnAtOnceAndAreNotCached)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // These are zero, negative and non-finite values, a negative length, and a tempo so high that
    // a bar is 4 × 60 / 1e12 × 48000 ≈ 1.2e-5 samples long.
    const GridParams bad[] { { 0.0, 4, 48000.0, 96000, 0.0 },   { -120.0, 4, 48000.0, 96000, 0.0 }, { nan, 4, 48000.0, 96000, 0.0 },
                             { 120.0, 0, 48000.0, 96000, 0.0 }, { 120.0, -4, 48000.0, 96000, 0.0 }, { 120.0, 4, 0.0, 96000, 0.0 },
                             { 120.0, 4, nan, 96000, 0.0 },     { 120.0, 4, 48000.0, -1, 0.0 },     { 120.0, 4, 48000.0, 96000, nan },
                             { inf, 4, 48000.0, 96000, 0.0 },   { 120.0, 4, 48000.0, 96000, inf },
                             // A bar shorter than one sample: a table of one entry per sample.
                             { 1.0e12, 4, 48000.0, 1000000000, 0.0 } };

    auto manager = managerWithOneTemplate();
    ASSERT_EQ (manager.getTotalBars ("abc"), 8);

    for (const auto& p : bad)
    {
        EXPECT_TRUE (Grid (p).getBarTable().empty());
        EXPECT_TRUE (manager.getBarSampleLUT (p).empty());
        EXPECT_TRUE (manager.getScaledSections ("abc", p).empty());
        EXPECT_TRUE (manager.getScaledSections ("abc", p).empty());
    }

    EXPECT_EQ (manager.getGridCacheSize(), 0u);
}

TEST (Grid, EqualParametersShareOneCacheEntry)
{
    auto manager = managerWithOneTemplate();
    const GridParams p { 120.0, 4, 48000.0, 48000LL * 60, 0.0 };
    // 60 s at 120 bpm is 30 bars, room for all 8 template bars. That gives three sections and a
    // 30-row LUT, all served from one cache entry.
    const auto first = manager.getScaledSections ("abc", p);
    const auto second = manager.getScaledSections ("abc", p);
    ASSERT_EQ (first.size(), 3u);
    EXPECT_EQ (first.size(), second.size());
    EXPECT_EQ (first[2].endSample, second[2].endSample);
    EXPECT_EQ (first[0].color, std::optional<std::string> ("#112233"));
    EXPECT_EQ (manager.getBarSampleLUT (p).size(), 30u);
    EXPECT_EQ (manager.getGridCacheSize(), 1u);

    EXPECT_TRUE (manager.getScaledSections ("unknown", p).empty());
    manager.getBarSampleLUT ({ 121.0, 4, 48000.0, 48000LL * 60, 0.0 });
    EXPECT_EQ (manager.getGridCacheSize(), 2u);
}
