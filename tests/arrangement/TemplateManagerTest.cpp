/*
 * Tests TemplateManager's static validator against a table of JSON documents, then its folder
 * loader against a mix of good, bad, oversized and special files, a stop callback and the shipped
 * templates. The document helper starts from a valid template and edits keys, so each case differs
 * from a passing document in a few places. Validation is expected to return every error as a field
 * and message pair, in order, with ok true exactly when that list is empty. Loading a folder
 * replaces the previous set, and lookups by id answer only for loaded templates.
 */
#include "arrangement/TemplateManager.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <unistd.h>

using orvale::templatev::TemplateManager;
using orvale::templatev::ValidationError;

namespace
{
/** A document built from a valid one with some keys replaced (a null value
    removes the key). */
std::string document (std::initializer_list<std::pair<const char*, const char*>> changes = {})
{
    // The base bars of 16 equal the two sections' 8 + 8, which is why cases that change bars also
    // drop or replace sections.
    std::vector<std::pair<std::string, std::string>> keys { { "template_id", "\"house-basic\"" }, { "name", "\"House\"" }, { "version", "\"1.0.0\"" },
                                                            { "bpm_ref", "124" }, { "bars", "16" },
                                                            { "sections", "[{\"label\":\"A\",\"bars\":8},{\"label\":\"B\",\"bars\":8}]" } };

    for (const auto& [key, value] : changes)
    {
        auto it = std::find_if (keys.begin(), keys.end(), [&] (const auto& k) { return k.first == key; });

        // A null value deletes the key if present; a non-null value overwrites the key in place or
        // is appended at the end, so key order stays stable.
        if (value == nullptr)
        {
            if (it != keys.end())
                keys.erase (it);
        }
        else if (it != keys.end())
            it->second = value;
        else
            keys.emplace_back (key, value);
    }

    std::string text = "{";

    for (size_t i = 0; i < keys.size(); ++i)
        text += (i > 0 ? "," : "") + ("\"" + keys[i].first + "\":" + keys[i].second);

    return text + "}";
}

juce::File scratch (const char* name)
{
    // Fixed names under the temp folder; any leftover from an earlier run is removed first, so the
    // folder starts empty.
    auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
    f.deleteRecursively();
    f.createDirectory();
    return f;
}
} // namespace

TEST (TemplateManager, ValidationTable)
{
    using E = std::vector<ValidationError>;
    const std::string longId (100000, 'a');

    struct Case
    {
        std::string text;
        E expected;
    };

    // When a required key is missing, only the missing keys are reported, so the numeric
    // template_id in that case adds no type error. A section list with a non-object item yields
    // that single error, with no checks on the other items or on the bar sum. The energy_profile
    // length error is listed before the value error. In the last case 2 × 2147483647 + 18 =
    // 4294967312, which is 2^32 + 16, the same value used in the out-of-range bars case.
    const Case cases[] {
        { document(), {} },
        { "[1,2]", { { "json", "parse error or not object" } } },
        { "{not json", { { "json", "parse error or not object" } } },
        { std::string (100000, '['), { { "json", "parse error or not object" } } },
        { document ({ { "name", nullptr }, { "bars", nullptr }, { "template_id", "5" } }), { { "name", "missing" }, { "bars", "missing" } } },
        { document ({ { "template_id", "5" } }), { { "template_id", "must be string" } } },
        { document ({ { "template_id", "\"house2\"" } }), {} },
        { document ({ { "template_id", "\"House\"" } }), { { "template_id", "must be kebab-case" } } },
        { document ({ { "template_id", "\"house_basic\"" } }), { { "template_id", "must be kebab-case" } } },
        { document ({ { "template_id", "\"house-\"" } }), { { "template_id", "must be kebab-case" } } },
        { document ({ { "template_id", "\"-house\"" } }), { { "template_id", "must be kebab-case" } } },
        { document ({ { "template_id", "\"a--b\"" } }), { { "template_id", "must be kebab-case" } } },
        // A 100 kB identifier: matched without recursion.
        { document ({ { "template_id", ("\"" + longId + "\"").c_str() } }), {} },
        { document ({ { "template_id", ("\"" + longId + "_\"").c_str() } }), { { "template_id", "must be kebab-case" } } },
        { document ({ { "name", "7" } }), { { "name", "must be string" } } },
        { document ({ { "version", "\"1.0\"" } }), { { "version", "must be semver X.Y.Z" } } },
        { document ({ { "version", "\"v1.0.0\"" } }), { { "version", "must be semver X.Y.Z" } } },
        { document ({ { "version", "\"1.10.0\"" } }), {} },
        { document ({ { "version", "\"1..0\"" } }), { { "version", "must be semver X.Y.Z" } } },
        { document ({ { "bpm_ref", "124.5" } }), {} },
        { document ({ { "bpm_ref", "\"124\"" } }), { { "bpm_ref", "must be number" } } },
        { document ({ { "bars", "16.5" }, { "sections", nullptr } }), { { "bars", "must be integer" } } },
        { document ({ { "bars", "0" }, { "sections", nullptr } }), { { "bars", "must be >= 1" } } },
        // Integers beyond the int range are not integers here, and do not
        // wrap round to pass "at least 1".
        { document ({ { "bars", "4294967312" }, { "sections", nullptr } }), { { "bars", "must be integer" } } },
        { document ({ { "bars", "16" }, { "sections", "[{\"label\":\"A\",\"bars\":8},{\"label\":\"B\",\"bars\":4}]" } }),
          { { "bars", "total bars must equal sum of section bars" } } },
        { document ({ { "bars", "3" }, { "sections", nullptr }, { "energy_profile", "[0,0.5,1.2]" } }), { { "energy_profile", "values must be in [0,1]" } } },
        { document ({ { "bars", "4" }, { "sections", nullptr }, { "energy_profile", "[0,0.5,1.2]" } }),
          { { "energy_profile", "length must equal bars" }, { "energy_profile", "values must be in [0,1]" } } },
        { document ({ { "bars", "2" }, { "sections", nullptr }, { "energy_profile", "[\"x\",2]" } }), { { "energy_profile", "values must be numeric" } } },
        { document ({ { "energy_profile", "{}" } }), { { "energy_profile", "must be array" } } },
        { document ({ { "visual", "{\"color\":\"#1B6CFF\"}" } }), {} },
        { document ({ { "visual", "{\"color\":\"#1b6cf\"}" } }), { { "visual.color", "must be hex #RRGGBB" } } },
        { document ({ { "visual", "{\"color\":\"1B6CFF\"}" } }), { { "visual.color", "must be hex #RRGGBB" } } },
        { document ({ { "sections", "{}" } }), { { "sections", "must be array" } } },
        { document ({ { "bars", "8" }, { "sections", "[{\"label\":\"A\",\"bars\":8},3,{\"bars\":\"x\"}]" } }), { { "sections", "items must be object" } } },
        { document ({ { "bars", "8" }, { "sections", "[{\"bars\":8},{\"label\":\"B\"}]" } }),
          { { "sections.label", "missing or not string" }, { "sections.bars", "missing or not integer" } } },
        // A section of no bars would scale to a reversed sample range.
        { document ({ { "bars", "8" }, { "sections", "[{\"label\":\"A\",\"bars\":8},{\"label\":\"B\",\"bars\":0}]" } }),
          { { "sections.bars", "must be >= 1" } } },
        // The sum is taken in 64 bits: sections that would wrap round to 16
        // in 32 do not add up.
        { document ({ { "sections", "[{\"label\":\"A\",\"bars\":2147483647},{\"label\":\"B\",\"bars\":2147483647},{\"label\":\"C\",\"bars\":18}]" } }),
          { { "bars", "total bars must equal sum of section bars" } } },
    };

    for (const auto& c : cases)
    {
        // Each case is checked against its full error list, and only the first 200 characters of
        // the document are printed on failure, so the 100 kB cases stay readable.
        const auto result = TemplateManager::validateTemplateDocument (c.text);
        EXPECT_EQ (result.errors, c.expected) << c.text.substr (0, 200);
        EXPECT_EQ (result.ok, c.expected.empty()) << c.text.substr (0, 200);
    }
}

TEST (TemplateManager, AFolderOfAnythingLoadsOnlyTheValidOnes)
{
    const auto folder = scratch ("templates-mixed");
    // Writes raw bytes, so the binary and bracket files reach the loader exactly as given.
    const auto write = [&] (const char* name, const std::string& text) { folder.getChildFile (name).replaceWithData (text.data(), text.size()); };

    write ("deep.json", document ({ { "template_id", "\"deep\"" }, { "name", "\"Deep\"" } }));
    write ("chill-2.json", document ({ { "template_id", "\"chill-two\"" }, { "name", "\"Chill\"" }, { "version", "\"2.0.0\"" } }));
    write ("chill-1.json", document ({ { "template_id", "\"chill-one\"" }, { "name", "\"Chill\"" }, { "version", "\"1.0.0\"" }, { "time_sig", "\"x/4\"" } }));
    // It has the same template_id as deep.json, and the expected list holds one Deep, so only one
    // of the two is kept.
    write ("duplicate.json", document ({ { "template_id", "\"deep\"" }, { "name", "\"Deep\"" } }));
    // bars of 17 against sections summing to 16 fails validation, so this file is not loaded.
    write ("invalid.json", document ({ { "bars", "17" } }));
    // Neither the .txt file nor the upper-case .JSON below is loaded: neither appears in the list,
    // and upper-case is later looked up and found absent.
    write ("not-json.txt", document ({ { "template_id", "\"text-file\"" } }));
    write ("upper.JSON", document ({ { "template_id", "\"upper-case\"" } }));
    // 200000 open brackets must be rejected like any other unparsable file.
    write ("nested.json", std::string (200000, '['));
    // A valid template with a 100000-character id still loads; it is the Zed entry expected below.
    write ("huge-id.json", document ({ { "template_id", ("\"" + std::string (100000, 'z') + "\"").c_str() }, { "name", "\"Zed\"" } }));
    // Over 1100000 characters in all; it is not loaded, so getTotalBars for its id returns 0.
    write ("oversized.json", document ({ { "template_id", "\"too-big\"" }, { "notes", ("\"" + std::string (1100000, 'n') + "\"").c_str() } }));
    write ("binary.json", std::string ("\xff\xfe\x00\x01", 4));
    // A directory with a .json name must be skipped, not read.
    folder.getChildFile ("folder.json").createDirectory();
    // A FIFO: opened for reading it would wait for a writer, and the editor's
    // close waits for the loader.
    ASSERT_EQ (::mkfifo (folder.getChildFile ("fifo.json").getFullPathName().toRawUTF8(), 0644), 0);

    TemplateManager manager;
    manager.loadFromFolder (folder.getFullPathName().toStdString());
    const auto list = manager.listTemplates();

    std::vector<std::string> listed;

    for (const auto& e : list)
        listed.push_back (e.name + " " + e.version);

    // The exact order is asserted; the two Chill entries share a name and differ only by version,
    // 1.0.0 first.
    EXPECT_EQ (listed, (std::vector<std::string> { "Chill 1.0.0", "Chill 2.0.0", "Deep 1.0.0", "Zed 1.0.0" }));
    EXPECT_EQ (manager.getTotalBars ("deep"), 16);
    EXPECT_EQ (manager.getSections ("deep").size(), 2u);
    // deep has no energy_profile key, so hasEnergyProfile is false.
    EXPECT_FALSE (manager.hasEnergyProfile ("deep"));
    EXPECT_EQ (manager.getTotalBars ("too-big"), 0);
    EXPECT_FALSE (manager.getTemplateById ("upper-case").has_value());

    // A time signature that is not N/D keeps 4/4.
    const auto chill = manager.getTemplateById ("chill-one");
    ASSERT_TRUE (chill.has_value());
    EXPECT_EQ (chill->timeSigNumerator, 4);
    EXPECT_EQ (chill->timeSigDenominator, 4);

    // A second load replaces everything.
    manager.loadFromFolder (scratch ("templates-empty").getFullPathName().toStdString());
    EXPECT_TRUE (manager.listTemplates().empty());
    // A folder that does not exist also empties the list instead of keeping the old set.
    manager.loadFromFolder ("/no/such/folder");
    EXPECT_TRUE (manager.listTemplates().empty());
    folder.deleteRecursively();
}

TEST (TemplateManager, ALoadStopsWhenAsked)
{
    // Closing the editor asks the loader to stop: it does at its next file,
    // and within a large read.
    const auto folder = scratch ("templates-stop");

    for (int i = 0; i < 20; ++i)
    {
        const auto text = document ({ { "template_id", ("\"t" + std::to_string (i) + "\"").c_str() }, { "name", "\"T\"" } });
        folder.getChildFile ("t" + juce::String (i) + ".json").replaceWithData (text.data(), text.size());
    }

    int asked = 0;
    TemplateManager manager;
    // The callback answers true on calls 1 to 3 and false from call 4; the load must end with at
    // most two templates and at most six calls.
    manager.loadFromFolder (folder.getFullPathName().toStdString(), [&] { return ++asked <= 3; });
    EXPECT_LE (manager.listTemplates().size(), 2u);
    EXPECT_LE (asked, 6); // a few looks per file, then it stops

    // With a callback that never says stop, all 20 load and replace the partial set.
    manager.loadFromFolder (folder.getFullPathName().toStdString(), [] { return true; });
    EXPECT_EQ (manager.listTemplates().size(), 20u);
    folder.deleteRecursively();
}

TEST (TemplateManager, TheShippedTemplatesAreValid)
{
    const juce::File folder (VANTOR_TEMPLATES_DIR);
    const auto files = folder.findChildFiles (juce::File::findFiles, false, "*.json");
    // At least three shipped files are required, so an empty or wrong folder cannot pass
    // vacuously.
    ASSERT_GE (files.size(), 3);

    for (const auto& f : files)
    {
        const auto result = TemplateManager::validateTemplateDocument (f.loadFileAsString().toStdString());
        // On failure the file name is printed with the first error's field and message.
        EXPECT_TRUE (result.ok) << f.getFileName() << ": " << (result.errors.empty() ? "" : result.errors[0].field + " " + result.errors[0].message);
    }

    TemplateManager manager;
    manager.loadFromFolder (folder.getFullPathName().toStdString());
    // Every shipped file must load, not only validate: the counts must match.
    EXPECT_EQ ((int) manager.listTemplates().size(), files.size());

    const auto pop = manager.getTemplateById ("pop-song");
    ASSERT_TRUE (pop.has_value());
    EXPECT_EQ (pop->timeSigNumerator, 4);
    EXPECT_TRUE (manager.hasEnergyProfile ("pop-song"));
    ASSERT_TRUE (pop->visual && pop->visual->color);

    // Laid onto three minutes at its own tempo, with its colour.
    const auto sections = manager.getScaledSections ("pop-song", { pop->bpmRef, 4, 48000.0, 48000LL * 180, 0.0 });
    ASSERT_FALSE (sections.empty());
    EXPECT_EQ (sections.front().label, "Intro");
    // Scaled sections carry the template's visual colour.
    EXPECT_EQ (sections.front().color, pop->visual->color);
}

TEST (TemplateManager, PatternsAndTimeSignatures)
{
    int n = 4, d = 4;
    EXPECT_TRUE (TemplateManager::parseTimeSignature ("7/8", n, d));
    EXPECT_EQ (n, 7);
    EXPECT_EQ (d, 8);

    // Each input is malformed in a different way: a non-digit, a missing part, a number beyond
    // int, an extra part and a sign.
    for (const char* bad : { "x/4", "4/", "/4", "99999999999/4", "4/4/4", "-3/4" })
    {
        n = d = 4;
        EXPECT_FALSE (TemplateManager::parseTimeSignature (bad, n, d)) << bad;
        // A rejected string must leave n at its old value, reset to 4 before each try.
        EXPECT_EQ (n, 4) << bad;
    }

    EXPECT_TRUE (TemplateManager::isHexColour ("#1B6CFF"));
    EXPECT_FALSE (TemplateManager::isHexColour ("#1B6CFG"));
    // A fourth part and a trailing space are both rejected, so the whole string must match the
    // pattern.
    EXPECT_FALSE (TemplateManager::isSemver ("1.2.3.4"));
    EXPECT_FALSE (TemplateManager::isSemver ("1.2.3 "));
    // The empty string is not a kebab-case id.
    EXPECT_FALSE (TemplateManager::isKebabCaseId (""));
}
