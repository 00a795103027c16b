/*
 * Exercises ProjectState and ArrPersistence through their public calls: defaults, the JSON import
 * that clamps, truncates and fills in what a document leaves out, marker identity, and the file
 * round trip with its failure messages. Each test builds its own ProjectState. File tests work in
 * a fresh temporary folder and delete it at the end. applyJson is expected to do one of two
 * things: refuse a non-object and leave the state untouched, or replace every field, giving absent
 * keys their defaults.
 */
#include "arrangement/ArrPersistence.h"
#include "arrangement/ProjectState.h"

#include <gtest/gtest.h>

using orvale::ArrPersistence;
using orvale::ProjectState;

namespace
{
// Parses literal JSON text, so the cases below read as documents rather than hand-built
// DynamicObjects.
juce::var json (const char* text)
{
    return juce::JSON::parse (juce::String (text));
}

juce::File tempFolder()
{
    // getNonexistentChildFile gives a path that does not exist yet, and it is not created here;
    // the save test relies on that to show saveToFile makes the folder and its nested child
    // itself.
    auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("arr", {});
    return dir;
}
} // namespace

TEST (ProjectState, Defaults)
{
    ProjectState p;
    EXPECT_EQ (p.getBpm(), 120.0);
    EXPECT_TRUE (p.getTemplateId().isEmpty());
    EXPECT_EQ (p.getMarkersNode().getNumChildren(), 0);
    EXPECT_EQ (p.getState().getType().toString(), "orvaleProject");
}

TEST (ProjectState, ApplyJsonClampsAndFailsClearly)
{
    ProjectState p;
    p.setBpm (99.0);

    // A top-level array is refused with a message and the bpm of 99 set above survives, so a
    // failed apply changes nothing.
    auto r = p.applyJson (json ("[1, 2]"));
    EXPECT_EQ (r.getErrorMessage(), "Project JSON must be an object");
    EXPECT_EQ (p.getBpm(), 99.0);

    r = p.applyJson (juce::var (42));
    EXPECT_EQ (r.getErrorMessage(), "Project JSON must be an object");

    // 300 is above the range and reads back as 240, and 5 below it reads back as 40. The same
    // apply also empties template_id and markers, because the document names neither.
    ASSERT_TRUE (p.applyJson (json ("{\"bpm\": 300}")).wasOk());
    EXPECT_EQ (p.getBpm(), 240.0);
    EXPECT_TRUE (p.getTemplateId().isEmpty());
    EXPECT_EQ (p.getMarkersNode().getNumChildren(), 0);

    ASSERT_TRUE (p.applyJson (json ("{\"bpm\": 5, \"template_id\": \"pop\"}")).wasOk());
    EXPECT_EQ (p.getBpm(), 40.0);
    EXPECT_EQ (p.getTemplateId(), "pop");

    // An empty object is still accepted: every absent key takes its default, so bpm returns to
    // 120.
    ASSERT_TRUE (p.applyJson (json ("{}")).wasOk());
    EXPECT_EQ (p.getBpm(), 120.0);

    ASSERT_TRUE (p.applyJson (json ("{\"bpm\": \"128abc\"}")).wasOk()); // lenient conversion
    EXPECT_EQ (p.getBpm(), 128.0);
}

TEST (ProjectState, MarkerIdsKeptOrGenerated)
{
    ProjectState p;
    // Four entries: one with its own id, one without a bar, a bare number and one with only a
    // fractional bar; the number is dropped, leaving three markers.
    ASSERT_TRUE (p.applyJson (json (R"({"markers": [
        {"id": "keep-me", "bar": 9, "label": "Chorus", "note": "big"},
        {"label": "No bar"},
        7,
        {"bar": 3.5}
    ]})")).wasOk());

    const auto markers = p.getMarkersNode();
    ASSERT_EQ (markers.getNumChildren(), 3);
    EXPECT_EQ (markers.getChild (0).getProperty ("id").toString(), "keep-me");

    // An entry with no id gets a generated one of 32 lowercase hex characters, and two generated
    // ids differ.
    const auto generated = markers.getChild (1).getProperty ("id").toString();
    EXPECT_EQ (generated.length(), 32);
    EXPECT_TRUE (generated.containsOnly ("0123456789abcdef"));
    EXPECT_NE (generated, markers.getChild (2).getProperty ("id").toString());

    const auto back = p.toJson();
    const auto* list = back["markers"].getArray();
    ASSERT_NE (list, nullptr);
    ASSERT_EQ (list->size(), 3);
    EXPECT_EQ ((*list)[0]["label"].toString(), "Chorus");
    EXPECT_EQ ((double) (*list)[0]["bar"], 9.0);
    // A marker with no bar reads back as bar 0, and 3.5 is kept rather than rounded.
    EXPECT_EQ ((double) (*list)[1]["bar"], 0.0);
    EXPECT_EQ ((double) (*list)[2]["bar"], 3.5);
    // If template_id were absent, the left side would be -1 and the right 0, so this passes only
    // when the key is written, here with an empty value, and its first appearance is the quoted
    // key.
    EXPECT_EQ (juce::JSON::toString (back, true).indexOf ("template_id"), juce::JSON::toString (back, true).indexOf ("\"template_id\"") + 1);
}

TEST (ProjectState, RemoveMarkerOnlyRemovesItsOwn)
{
    ProjectState a, b;
    const auto mine = a.addMarker (1.0, "A", "");
    const auto foreign = b.addMarker (2.0, "B", "");

    // Removal only works on a marker in a's own markers node: b's marker or an invalid tree
    // returns false and leaves b untouched.
    EXPECT_FALSE (a.removeMarker (foreign));
    EXPECT_FALSE (a.removeMarker (juce::ValueTree()));
    EXPECT_EQ (b.getMarkersNode().getNumChildren(), 1);
    EXPECT_TRUE (a.removeMarker (mine));
    EXPECT_EQ (a.getMarkersNode().getNumChildren(), 0);
}

TEST (ProjectState, HostileSizesAreBounded)
{
    // A million markers with multi-megabyte labels must neither hang nor be kept whole.
    juce::Array<juce::var> many;
    // Each element is a separate empty object, so every marker after the first is bare; only the
    // first gets the oversized label.
    many.ensureStorageAllocated (1000000);
    for (int i = 0; i < 1000000; ++i)
        many.add (juce::var (new juce::DynamicObject()));

    auto* first = many.getReference (0).getDynamicObject();
    first->setProperty ("label", juce::String::repeatedString ("x", 3 * 1024 * 1024));

    auto* root = new juce::DynamicObject();
    root->setProperty ("markers", many);
    root->setProperty ("template_id", juce::String::repeatedString ("t", 100000));
    // NaN is not clamped to either bound but falls back to the default 120, as asserted below.
    root->setProperty ("bpm", std::numeric_limits<double>::quiet_NaN());

    ProjectState p;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (p.applyJson (juce::var (root)).wasOk());
    // Twenty seconds catches a hang, not ordinary slowness.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 20000.0);

    // The marker count stops at maxMarkers, and both long strings are cut to exactly maxTextLength
    // characters.
    EXPECT_EQ (p.getMarkersNode().getNumChildren(), ProjectState::maxMarkers);
    EXPECT_EQ (p.getMarkersNode().getChild (0).getProperty ("label").toString().length(), ProjectState::maxTextLength);
    EXPECT_EQ (p.getTemplateId().length(), ProjectState::maxTextLength);
    EXPECT_EQ (p.getBpm(), 120.0);
}

TEST (ArrPersistence, SaveCreatesTheFolderAndLoadRoundTrips)
{
    const auto folder = tempFolder();
    const auto file = folder.getChildFile ("nested").getChildFile ("song.arr.json");
    ASSERT_FALSE (folder.exists());

    ProjectState a;
    a.setBpm (96.5);
    a.setTemplateId ("verse-chorus");
    a.addMarker (17.0, "Bridge", "quiet");

    ArrPersistence io;
    // Neither the folder nor its nested child exists yet, so saveToFile must create both.
    ASSERT_TRUE (io.saveToFile (a, file).wasOk());
    const auto text = file.loadFileAsString();
    // The saved text is a single line that starts with bpm and then template_id, so both the
    // formatting and the key order are fixed.
    EXPECT_FALSE (text.containsChar ('\n'));
    EXPECT_TRUE (text.startsWith ("{\"bpm\": 96.5, \"template_id\": \"verse-chorus\""));

    ProjectState b;
    ASSERT_TRUE (io.loadFromFile (b, file).wasOk());
    EXPECT_EQ (b.getBpm(), 96.5);
    EXPECT_EQ (b.getTemplateId(), "verse-chorus");
    // Comparing the serialised toJson output checks the markers as well, not only the two scalar
    // fields.
    EXPECT_EQ (juce::JSON::toString (b.toJson()), juce::JSON::toString (a.toJson()));
    folder.deleteRecursively();
}

TEST (ArrPersistence, LoadFailures)
{
    const auto folder = tempFolder();
    folder.createDirectory();
    ArrPersistence io;
    ProjectState p;
    p.setBpm (77.0);

    // Every failure case below must leave p's bpm of 77 in place, which is checked at the end.
    EXPECT_EQ (io.loadFromFile (p, folder.getChildFile ("missing.json")).getErrorMessage(), "Project file not found");
    // The folder itself is passed as the file: it exists, but it is a directory.
    EXPECT_EQ (io.loadFromFile (p, folder).getErrorMessage(), "Project file: not a regular file");

    const auto hello = folder.getChildFile ("hello.json");
    hello.replaceWithText ("hello");
    EXPECT_EQ (io.loadFromFile (p, hello).getErrorMessage(), "Failed to parse project JSON");

    const auto deep = folder.getChildFile ("deep.json");
    // 400000 open brackets must be reported with the same parse-failure message as plain garbage,
    // not crash the load.
    deep.replaceWithText (juce::String::repeatedString ("[", 400000));
    EXPECT_EQ (io.loadFromFile (p, deep).getErrorMessage(), "Failed to parse project JSON");

    const auto array = folder.getChildFile ("array.json");
    array.replaceWithText ("[1]");
    EXPECT_EQ (io.loadFromFile (p, array).getErrorMessage(), "Project JSON must be an object");

    const auto huge = folder.getChildFile ("huge.json");
    {
        juce::FileOutputStream out (huge);
        // This is one byte over maxFileBytes and all spaces. It must be rejected by size before
        // parsing, since whitespace alone would otherwise give the parse-error message.
        out.writeRepeatedByte (' ', (size_t) ArrPersistence::maxFileBytes + 1);
    }
    EXPECT_EQ (io.loadFromFile (p, huge).getErrorMessage(), "Project file too large");

    EXPECT_EQ (p.getBpm(), 77.0);
    folder.deleteRecursively();
}

TEST (ArrPersistence, UnwritableDestinationsFailWithMessages)
{
    const auto folder = tempFolder();
    folder.createDirectory();
    const auto blocker = folder.getChildFile ("a-file");
    // A regular file stands where a folder is needed, so creating the parent of song.json must
    // fail with the prefixed message; the full message is printed if the check fails.
    blocker.replaceWithText ("not a folder");

    ArrPersistence io;
    ProjectState p;
    const auto r = io.saveToFile (p, blocker.getChildFile ("song.json"));
    EXPECT_TRUE (r.getErrorMessage().startsWith ("Unable to create destination folder: ")) << r.getErrorMessage();

    folder.deleteRecursively();
}
