/*
 * Tests the stored preferences against the real properties file in the user application data
 * folder. The fixture deletes the vendor folder before and after each test, and storeOnly writes a
 * file through JUCE's own PropertiesFile. The tests cover first-run defaults, clamping on load and
 * in setters, the setter flush protocol, and the lasting distinct id. They also cover unreadable
 * files kept aside and reported once through takeNotice, FIFOs, read-only files, links, unwritable
 * folders, and two instances writing in turn, plus parsing of renderer and theme ids.
 */
#include "services/Preferences.h"
#include "services/PreferencesCodec.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using orvale::Preferences;
using orvale::render::RendererPreference;

namespace
{
juce::File prefsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Corvana Labs").getChildFile ("Vantor");
}

juce::File prefsFile()
{
    return prefsFolder().getChildFile ("preferences.properties");
}

/** Each test starts from a first run: no folder, no file. */
class PreferencesTest : public ::testing::Test
{
protected:
    // Deletes the parent of the prefs folder, so a test starts with neither folder nor file.
    void SetUp() override { prefsFolder().getParentDirectory().deleteRecursively(); }
    void TearDown() override { prefsFolder().getParentDirectory().deleteRecursively(); }

    /** Writes a file holding one key, as another version or instance might have. */
    static void storeOnly (const juce::String& key, const juce::String& value)
    {
        prefsFolder().createDirectory();
        // Default options, so the file is in PropertiesFile's default format, which Preferences
        // must read.
        juce::PropertiesFile::Options o;
        juce::PropertiesFile f (prefsFile(), o);
        f.setValue (key, value);
        f.saveIfNeeded();
    }
};
} // namespace

TEST_F (PreferencesTest, FirstRunCreatesTheFolderAndHasDefaults)
{
    Preferences p;
    EXPECT_TRUE (prefsFolder().isDirectory());
    const auto s = p.getState();
    const orvale::PreferencesState defaults;
    EXPECT_EQ (s.telemetryEnabled, false); // usage data is opt-in
    EXPECT_EQ (s.crashAutoSend, false);
    EXPECT_EQ (s.lastLaunchTimeMs, 0);
    EXPECT_TRUE (s.distinctId.isEmpty());
    EXPECT_EQ (s.spectrogramColourScheme, orvale::SpectrogramColourMap::Scheme::IceFire);
    EXPECT_EQ (s.moduleMask, 127);
    EXPECT_EQ (s.metersPanelWidthPx, 170);
    EXPECT_EQ (s.spectrogramPanelWidthPx, 360);
    EXPECT_EQ (s.lastUserWidth, 700);
    EXPECT_EQ (s.lastUserHeight, 450);
    EXPECT_EQ (s.uiTheme, orvale::Theme::ProDark);
    EXPECT_EQ (s.uiScalePercent, 100);
    EXPECT_EQ (s.rendererPreference, RendererPreference::Off);
    EXPECT_EQ (s.autoFitOnOpen, true);
    EXPECT_FALSE (prefsFile().exists()); // nothing written until something changes
}

TEST_F (PreferencesTest, LoadClampsEveryIntegerKey)
{
    // Each row stores one raw string and checks one field through a member pointer.
    struct Case { const char* key; const char* stored; int expected; int orvale::PreferencesState::*field; };

    using S = orvale::PreferencesState;
    // Out-of-range values clamp to the key's bounds, 40 to 520 for the meters width. An empty
    // value keeps the default 170, but "abc" reads as 0 and clamps up to 40.
    for (auto c : { Case { "meters.panel.widthPx", "10", 40, &S::metersPanelWidthPx },
                    Case { "meters.panel.widthPx", "9999", 520, &S::metersPanelWidthPx },
                    Case { "meters.panel.widthPx", "", 170, &S::metersPanelWidthPx },
                    Case { "meters.panel.widthPx", "abc", 40, &S::metersPanelWidthPx },
                    Case { "meters.panel.widthPreset", "5", 2, &S::metersPanelWidthPreset },
                    Case { "meters.panel.mode", "7", 1, &S::metersPanelMode },
                    Case { "meters.panel.mode", "-2", 0, &S::metersPanelMode },
                    Case { "spectrogram.panel.widthPx", "100", 320, &S::spectrogramPanelWidthPx },
                    Case { "window.lastUserWidth", "99999", 4096, &S::lastUserWidth },
                    Case { "window.lastUserHeight", "1", 240, &S::lastUserHeight },
                    Case { "window.lastPresetSelection", "-1", 0, &S::lastPresetSelection },
                    Case { "ui.scalePercent", "300", 200, &S::uiScalePercent },
                    Case { "ui.scalePercent", "4294967396", 100, &S::uiScalePercent } }) // truncated to 32 bits: 100
    {
        storeOnly (c.key, c.stored);
        Preferences p;
        EXPECT_EQ (p.getState().*c.field, c.expected) << c.key << " = \"" << c.stored << "\"";
        // Removes the file, so the next row stores only its own key.
        prefsFolder().deleteRecursively();
    }
}

TEST_F (PreferencesTest, UsageDataIsSentOnlyOnTheUsersOwnChoiceWhichIsKept)
{
    // A file that says "telemetry.enabled" (an old default, a deployed file)
    // is not the user's choice.
    storeOnly ("telemetry.enabled", "1");
    {
        Preferences p;
        EXPECT_FALSE (p.isTelemetryEnabled());
        // Setting with flush records the user's own choice, which later instances keep, on and off
        // alike.
        p.setTelemetryEnabled (true, true);
    }
    {
        Preferences p;
        EXPECT_TRUE (p.isTelemetryEnabled());
        p.setTelemetryEnabled (false, true);
    }
    Preferences p;
    EXPECT_FALSE (p.isTelemetryEnabled());
}

TEST_F (PreferencesTest, SettersClampAsTheKeyTableSays)
{
    // Setters take a value and a flush flag; false keeps the change in memory only.
    struct Case { const char* name; void (Preferences::*setter) (int, bool); int (Preferences::*getter)() const; int in, out; };

    for (auto c : { Case { "widthPreset", &Preferences::setMetersPanelWidthPreset, &Preferences::getMetersPanelWidthPreset, 9, 2 },
                    Case { "widthPx low", &Preferences::setMetersPanelWidthPx, &Preferences::getMetersPanelWidthPx, 3, 40 },
                    Case { "widthPx high", &Preferences::setMetersPanelWidthPx, &Preferences::getMetersPanelWidthPx, 600, 520 },
                    Case { "mode", &Preferences::setMetersPanelMode, &Preferences::getMetersPanelMode, 5, 1 },
                    Case { "spectrogram width", &Preferences::setSpectrogramPanelWidthPx, &Preferences::getSpectrogramPanelWidthPx, 9000, 2400 },
                    Case { "preset", &Preferences::setLastPresetSelection, &Preferences::getLastPresetSelection, -4, 0 },
                    Case { "scale", &Preferences::setUiScalePercent, &Preferences::getUiScalePercent, 10, 50 } })
    {
        Preferences p;
        (p.*c.setter) (c.in, false);
        EXPECT_EQ ((p.*c.getter)(), c.out) << c.name;
    }
}

TEST_F (PreferencesTest, EnumKeysAndMaskLoadRules)
{
    struct Case { const char* key; const char* stored; };

    // The mask loads clamped to 0..127: 300 becomes 127 and -5 becomes 0.
    storeOnly ("modules.enabledMask", "300");
    EXPECT_EQ (Preferences().getModuleMask(), 127);
    storeOnly ("modules.enabledMask", "-5");
    EXPECT_EQ (Preferences().getModuleMask(), 0);

    // The renderer mode ignores case but is not trimmed, so " gpu" and unknown names fall back to
    // Off.
    storeOnly ("ui.renderer.mode", "GPU");
    EXPECT_EQ (Preferences().getRendererPreference(), RendererPreference::Gpu);
    storeOnly ("ui.renderer.mode", " gpu");
    EXPECT_EQ (Preferences().getRendererPreference(), RendererPreference::Off);
    storeOnly ("ui.renderer.mode", "metal");
    EXPECT_EQ (Preferences().getRendererPreference(), RendererPreference::Off);

    // Theme and colour scheme ids do accept other case and surrounding spaces.
    storeOnly ("ui.theme", " liquid_glass ");
    EXPECT_EQ (Preferences().getUiTheme(), orvale::Theme::LiquidGlass);
    storeOnly ("spectrogram.colourScheme", "Magma_Glow");
    EXPECT_EQ (Preferences().getSpectrogramColourScheme(), orvale::SpectrogramColourMap::Scheme::MagmaGlow);

    storeOnly ("lastLaunchTimeMs", "1765584000123");
    EXPECT_EQ (Preferences().getLastLaunchTimeMs(), 1765584000123LL);
}

TEST_F (PreferencesTest, SetterProtocol)
{
    {
        Preferences p;
        p.setUiScalePercent (300, true);
        EXPECT_EQ (p.getUiScalePercent(), 200);
        ASSERT_TRUE (prefsFile().existsAsFile());
        const auto written = prefsFile().getLastModificationTime();
        const auto text = prefsFile().loadFileAsString();

        // Clamps to the stored value: nothing marked, nothing written.
        juce::Thread::sleep (1100);
        p.setUiScalePercent (250, true);
        EXPECT_EQ (prefsFile().getLastModificationTime(), written);

        // A change without flush stays pending, and an unchanged value with
        // flush does not write it.
        p.setCrashAutoSend (true, false);
        p.setCrashAutoSend (true, true);
        EXPECT_EQ (prefsFile().loadFileAsString(), text);

        p.flush();
        EXPECT_NE (prefsFile().loadFileAsString(), text);

        // The setter keeps 200 in memory although loading clamps it to 127. Mode -3 clamps at once
        // to 0, and the size clamps to 320 by 2160.
        p.setModuleMask (200, false);
        p.setMetersPanelMode (-3, false);
        EXPECT_EQ (p.getModuleMask(), 200);
        EXPECT_EQ (p.getMetersPanelMode(), 0);
        p.setLastUserSize (100, 5000, false);
        EXPECT_EQ (p.getLastUserWidth(), 320);
        EXPECT_EQ (p.getLastUserHeight(), 2160);
    } // destruction writes what is pending

    Preferences again;
    EXPECT_TRUE (again.isCrashAutoSendEnabled());
    EXPECT_EQ (again.getModuleMask(), 127); // 200 was written, and loads clamped
    EXPECT_EQ (again.getLastUserWidth(), 320);
    EXPECT_EQ (again.getUiScalePercent(), 200);
}

TEST_F (PreferencesTest, DistinctIdIsADashedUuidThatPersists)
{
    juce::String id;
    {
        Preferences p;
        p.ensureDistinctId (true);
        id = p.getDistinctId();
        // 36 characters: 32 lowercase hex digits with dashes at 8, 13, 18 and 23.
        ASSERT_EQ (id.length(), 36);

        for (int i : { 8, 13, 18, 23 })
            EXPECT_EQ (id[i], '-') << i;

        EXPECT_TRUE (id.removeCharacters ("-").containsOnly ("0123456789abcdef"));
        // A second call keeps the existing id.
        p.ensureDistinctId (true);
        EXPECT_EQ (p.getDistinctId(), id);
    }

    EXPECT_EQ (Preferences().getDistinctId(), id);
}

TEST_F (PreferencesTest, AFileThatCannotBeReadIsKeptAsideNeverLost)
{
    // Hand-edited, damaged or hostile: loaded as defaults with consent off,
    // the original kept beside it under a timestamped name, the user told
    // once. 50,000 nested elements used to overflow the parser's stack at
    // plug-in scan, and a document type naming /dev/zero read without end.
    juce::String nested;

    for (int i = 0; i < 50000; ++i)
        nested << "<a>";

    struct Case { const char* what; juce::String text; };

    for (const auto& c : { Case { "garbage", "\x01\x02 not xml at all" },
                           Case { "cut short", "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"ui.scal" },
                           Case { "an unescaped ampersand", "<PROPERTIES><VALUE name=\"telemetry.enabled\" val=\"1\"/><VALUE name=\"a\" val=\"R&B\"/></PROPERTIES>" },
                           Case { "nested 50,000 deep", "<PROPERTIES>" + nested },
                           Case { "a document type", "<?xml version=\"1.0\"?><!DOCTYPE PROPERTIES SYSTEM \"/dev/zero\"><PROPERTIES/>" },
                           Case { "an external entity", "<!DOCTYPE p [<!ENTITY e SYSTEM \"/dev/zero\">]><PROPERTIES><VALUE name=\"x\" val=\"&e;\"/></PROPERTIES>" },
                           // Found by the fuzzer: JUCE's parser loops for good on this.
                           Case { "a processing instruction before text", "<PROPERTIES><VALUE name=\"a\"><?x?>text</VALUE></PROPERTIES>" },
                           // Also the fuzzer's: JUCE reads past the end of its text on this.
                           Case { "a character reference cut off at the end", "<PROPERTIES><VALUE name=\"a\">x&#xc" } })
    {
        // The folder is emptied and the file rewritten each round, so exactly one kept-aside copy
        // exists per case.
        SCOPED_TRACE (c.what);
        prefsFolder().deleteRecursively();
        prefsFolder().createDirectory();
        prefsFile().replaceWithText (c.text);

        {
            Preferences p;
            EXPECT_EQ (p.getUiScalePercent(), 100);
            EXPECT_FALSE (p.isTelemetryEnabled());
            EXPECT_TRUE (p.isWritable());
            // Writing after a failed load replaces the file with valid content, which reads back
            // as 150 below.
            p.setUiScalePercent (150, true);
        }

        EXPECT_EQ (Preferences().getUiScalePercent(), 150);

        // The unreadable file is kept, byte for byte, under preferences.properties.damaged- plus a
        // suffix.
        const auto aside = prefsFolder().findChildFiles (juce::File::findFiles, false, "preferences.properties.damaged-*");
        ASSERT_EQ (aside.size(), 1);
        EXPECT_EQ (aside[0].loadFileAsString(), c.text);
    }

    // Told once: the first caller gets it.
    EXPECT_TRUE (Preferences::takeNotice().contains ("kept as preferences.properties.damaged-"));
    // takeNotice clears the notice, so a second call returns empty.
    EXPECT_TRUE (Preferences::takeNotice().isEmpty());

    // An empty file has nothing to keep.
    prefsFolder().deleteRecursively();
    prefsFolder().createDirectory();
    // An empty file loads as defaults and is not kept aside.
    prefsFile().replaceWithText ("");
    Preferences().setUiScalePercent (120, true);
    EXPECT_EQ (Preferences().getUiScalePercent(), 120);
    EXPECT_TRUE (prefsFolder().findChildFiles (juce::File::findFiles, false, "*.damaged-*").isEmpty());
}

TEST (PreferencesCodec, AnXmlValueWithTextBeforeANestedElementLoads)
{
    // JUCE stores a value that is XML as the element's child. Written back
    // on a single line, text before a nested element made JUCE write a null
    // newline and crash (found by the fuzzer).
    const std::string text = "<PROPERTIES><VALUE name=\"a\"><x>t<y><z/></y></x></VALUE><VALUE name=\"b\" val=\"2\"/></PROPERTIES>";
    juce::StringPairArray values (false);
    // decode fills the pairs and returns true. The XML child of "a" is kept as text that contains
    // <z/>.
    ASSERT_TRUE (orvale::PreferencesCodec::decode (text.data(), text.size(), values));
    EXPECT_EQ (values["b"], "2");
    EXPECT_TRUE (values["a"].contains ("<z/>")) << values["a"];

    // And what the codec writes, it reads back.
    const auto written = orvale::PreferencesCodec::encode (values);
    juce::StringPairArray again (false);
    ASSERT_TRUE (orvale::PreferencesCodec::decode (written.toRawUTF8(), written.getNumBytesAsUTF8(), again));
    EXPECT_EQ (again, values);
}

TEST_F (PreferencesTest, AFifoInItsPlaceIsLeftAloneWithoutWaiting)
{
    prefsFolder().createDirectory();
    ASSERT_EQ (::mkfifo (prefsFile().getFullPathName().toRawUTF8(), 0644), 0);

    Preferences p; // opening it for reading used to wait for a writer for good
    // Not writable and telemetry off; changes live only in memory.
    EXPECT_FALSE (p.isWritable());
    EXPECT_FALSE (p.isTelemetryEnabled());
    p.setUiScalePercent (150, true);
    EXPECT_EQ (p.getUiScalePercent(), 150); // this session keeps it in memory

    struct stat info {};
    // lstat checks the name itself, so it shows the FIFO was not replaced by a regular file.
    ASSERT_EQ (::lstat (prefsFile().getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));
}

TEST_F (PreferencesTest, AReadOnlyFileIsLeftAsTheUserMadeIt)
{
    prefsFolder().createDirectory();
    storeOnly ("ui.scalePercent", "120");
    const auto before = prefsFile().loadFileAsString();
    ASSERT_EQ (::chmod (prefsFile().getFullPathName().toRawUTF8(), 0444), 0);

    if (::access (prefsFile().getFullPathName().toRawUTF8(), W_OK) == 0)
        GTEST_SKIP() << "running as a user who may write any file (root)";

    {
        Preferences p;
        EXPECT_FALSE (p.isWritable());
        // Set with flush, yet the file's text and mode stay as they were.
        p.setUiScalePercent (150, true);
        EXPECT_EQ (p.getUiScalePercent(), 150);
    }

    EXPECT_EQ (prefsFile().loadFileAsString(), before);
    struct stat info {};
    ASSERT_EQ (::stat (prefsFile().getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0444u);
}

TEST_F (PreferencesTest, WritesGoThroughALinkAndKeepPermissionsAndDeploymentKeys)
{
    // A dotfile manager's link stays a link; the file it points at is
    // replaced whole, keeps its mode, and keeps the keys only a deployment
    // writes (the analytics key).
    const auto dotfiles = prefsFolder().getParentDirectory().getChildFile ("dotfiles");
    dotfiles.createDirectory();
    const auto real = dotfiles.getChildFile ("vantor.properties");
    prefsFolder().createDirectory();
    {
        juce::PropertiesFile::Options o;
        juce::PropertiesFile f (real, o);
        f.setValue ("analytics.apiKey", "phc_test");
        f.setValue ("ui.scalePercent", "120");
        f.saveIfNeeded();
    }
    ASSERT_EQ (::chmod (real.getFullPathName().toRawUTF8(), 0600), 0);
    // Makes prefsFile a link pointing at real, replacing anything already at that name.
    ASSERT_TRUE (real.createSymbolicLink (prefsFile(), true));

    {
        Preferences p;
        EXPECT_EQ (p.getUiScalePercent(), 120);
        // getDeploymentSetting reads keys the setters do not manage, here analytics.apiKey.
        EXPECT_EQ (p.getDeploymentSetting ("analytics.apiKey"), "phc_test");
        p.setUiScalePercent (150, true);
    }

    EXPECT_TRUE (prefsFile().isSymbolicLink());
    EXPECT_EQ (prefsFile().getLinkedTarget(), real);
    struct stat info {};
    ASSERT_EQ (::stat (real.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);

    // JUCE's own reader still reads what we wrote.
    juce::PropertiesFile::Options o;
    juce::PropertiesFile check (real, o);
    EXPECT_EQ (check.getIntValue ("ui.scalePercent"), 150);
    EXPECT_EQ (check.getValue ("analytics.apiKey"), "phc_test");
    EXPECT_EQ (Preferences().getUiScalePercent(), 150);
}

TEST_F (PreferencesTest, UnwritableFolderKeepsValuesInMemory)
{
    // A file where the "Vantor" folder should be.
    prefsFolder().getParentDirectory().createDirectory();
    // The folder's path is a regular file, so the folder cannot be made and flush cannot write.
    prefsFolder().replaceWithText ("in the way");

    Preferences p;
    p.setMetersPanelWidthPx (300, true);
    p.flush();
    EXPECT_EQ (p.getMetersPanelWidthPx(), 300);
    // The file in the way is left as it is.
    EXPECT_TRUE (prefsFolder().existsAsFile());
}

TEST_F (PreferencesTest, TwoInstancesLastWriterWins)
{
    Preferences a, b;
    a.setUiScalePercent (120, true);
    a.setMetersPanelWidthPx (200, true);
    b.setUiScalePercent (180, true); // b writes all of its values, width 170 included

    const Preferences reader;
    EXPECT_EQ (reader.getUiScalePercent(), 180);
    // b never loaded a's width of 200, so its write of 170 wins.
    EXPECT_EQ (reader.getMetersPanelWidthPx(), 170);
}

TEST (RendererPreference, ParseAndText)
{
    using orvale::render::rendererPreferenceFromString;
    EXPECT_EQ (rendererPreferenceFromString ("CPU"), RendererPreference::Cpu);
    EXPECT_EQ (rendererPreferenceFromString ("gpu"), RendererPreference::Gpu);
    EXPECT_EQ (rendererPreferenceFromString ("Auto"), RendererPreference::Auto);
    EXPECT_EQ (rendererPreferenceFromString ("off"), RendererPreference::Off);
    // No trimming: "auto " is not Auto and falls back to Off.
    EXPECT_EQ (rendererPreferenceFromString ("auto "), RendererPreference::Off);
    // A value outside the enum prints as off.
    EXPECT_STREQ (orvale::render::rendererPreferenceToString (static_cast<RendererPreference> (9)), "off");
}

TEST (Theme, IdsRoundTrip)
{
    for (auto t : { orvale::Theme::ProDark, orvale::Theme::LiquidGlass, orvale::Theme::Cinematic })
        EXPECT_EQ (orvale::themeFromId (orvale::toThemeId (t)), t);

    // Empty and unknown ids give ProDark, and an out-of-range theme prints as PRO_DARK.
    EXPECT_EQ (orvale::themeFromId (""), orvale::Theme::ProDark);
    EXPECT_EQ (orvale::themeFromId ("neon"), orvale::Theme::ProDark);
    EXPECT_STREQ (orvale::toThemeId (static_cast<orvale::Theme> (7)), "PRO_DARK");
}
