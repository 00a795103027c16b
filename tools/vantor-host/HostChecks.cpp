/*
 * Checks the built VST3 the way a host sees it. runHostChecks goes step by step through identity,
 * bus layouts, bit-exact pass-through, state round trips, repeated editors and a reload; each step
 * fails by throwing CheckFailed through require, so the first failure ends the run and becomes the
 * result's reason. countAudioThreadAllocations counts heap allocations inside processBlock on a
 * thread of its own. captureEditorScreenshot and runUiCheck drive the real editor in an X window
 * with xdotool and read the outcome back from screen captures, the saved plug-in state, the
 * private preferences file and the plug-in's debug log.
 */
#include "HostChecks.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include "AudioThreadAllocations.h"
#include "EditorRig.h"
#include "ScreenCapture.h"
#include "XdndDrop.h"

#include <cmath>
#include <thread>

namespace vantor::host
{

namespace
{
// Thrown only by require and caught only in runHostChecks, which copies the reason into
// CheckResult.failure.
struct CheckFailed
{
    juce::String reason;
};

void require (bool condition, const juce::String& reason)
{
    if (! condition)
        throw CheckFailed { reason };
}

// Exactly one type is accepted; the description is copied out because types owns its entries and
// is destroyed at return.
std::unique_ptr<juce::PluginDescription> findSingleType (juce::VST3PluginFormat& format, const juce::File& bundle)
{
    require (bundle.exists(), "bundle not found: " + bundle.getFullPathName());

    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());
    require (types.size() == 1, "expected exactly one plug-in type in the bundle, found " + juce::String (types.size()));
    return std::make_unique<juce::PluginDescription> (*types[0]);
}

std::unique_ptr<juce::AudioPluginInstance> instantiate (juce::VST3PluginFormat& format,
                                                        const juce::PluginDescription& desc,
                                                        double rate, int block)
{
    juce::String error;
    auto instance = format.createInstanceFromDescription (desc, rate, block, error);
    require (instance != nullptr, "could not instantiate the plug-in: " + error);
    return instance;
}

// One input bus and one output bus, the only shape these checks ask about.
juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}

// Categories are compared as a set: each expected one must appear among the pipe-separated tokens
// of the plug-in's category string, in any order, and others may be present too.
void checkIdentity (const juce::PluginDescription& d, const Expectations& e)
{
    require (d.name == e.name, "name is \"" + d.name + "\", expected \"" + e.name + "\"");
    require (d.manufacturerName == e.vendor, "vendor is \"" + d.manufacturerName + "\", expected \"" + e.vendor + "\"");
    require (d.version == e.version, "version is \"" + d.version + "\", expected \"" + e.version + "\"");

    const auto categories = juce::StringArray::fromTokens (d.category, "|", {});

    for (const auto& c : e.categories)
        require (categories.contains (c), "category \"" + d.category + "\" lacks " + c);

    require (! d.isInstrument, "the plug-in declares itself an instrument");
    require (d.numInputChannels == 2 && d.numOutputChannels == 2,
             "expected 2 in / 2 out, got " + juce::String (d.numInputChannels) + " / " + juce::String (d.numOutputChannels));
}

// Refusing mono/mono and stereo/mono is required as firmly as accepting stereo; the last step
// applies stereo, so every check after this one runs on that layout.
void checkLayouts (juce::AudioPluginInstance& p)
{
    using Set = juce::AudioChannelSet;
    require (p.checkBusesLayoutSupported (layoutOf (Set::stereo(), Set::stereo())), "stereo in / stereo out refused");
    require (! p.checkBusesLayoutSupported (layoutOf (Set::mono(), Set::mono())), "mono in / mono out accepted");
    require (! p.checkBusesLayoutSupported (layoutOf (Set::stereo(), Set::mono())), "stereo in / mono out accepted");
    require (p.setBusesLayout (layoutOf (Set::stereo(), Set::stereo())), "could not apply stereo in / stereo out");
}

// Compared by bit pattern, so 0.0 and -0.0 differ where == would call them equal; a NaN output has
// already failed the isfinite test before this is reached.
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

// Prepared once at the largest size and then fed every size up to it, as a host may do; blockSizes
// must not be empty, since its largest element is dereferenced unchecked. The seed mixes rate and
// size, so each rate gets its own noise and every run repeats exactly.
void checkPassThrough (juce::AudioPluginInstance& p, double rate, const std::vector<int>& blockSizes)
{
    const int maxBlock = *std::max_element (blockSizes.begin(), blockSizes.end());
    p.setRateAndBufferSizeDetails (rate, maxBlock);
    p.prepareToPlay (rate, maxBlock);

    juce::Random rng (juce::int64 (rate) * 7919 + maxBlock);
    juce::MidiBuffer midi;
    const auto where = juce::String (rate, 0) + " Hz";

    // Two passes over the sizes so that every size also follows a different one.
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int n : blockSizes)
        {
            // Fresh buffers for each block; original stays untouched so each output sample can be
            // compared with the sample that went in.
            juce::AudioBuffer<float> buffer (2, n), original (2, n);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    original.setSample (c, i, rng.nextFloat() * 2.0f - 1.0f);

            buffer.makeCopyOf (original);
            p.processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
            {
                for (int i = 0; i < n; ++i)
                {
                    const auto out = buffer.getSample (c, i);
                    require (std::isfinite (out), "non-finite output at " + where + ", block " + juce::String (n));
                    require (sameBits (out, original.getSample (c, i)),
                             "output differs from input at " + where + ", block " + juce::String (n)
                                 + ", channel " + juce::String (c) + ", sample " + juce::String (i));
                }
            }
        }
    }

    // Released after each rate, so the next call prepares the same instance afresh at its own
    // rate.
    p.releaseResources();
}

// Saving, restoring and saving again must give the very same bytes, so anything the plug-in
// rewrites on load fails here. The damaged chunk is passed without its terminating zero, and only
// two things are checked after it: that the call returns and that a later save is not empty.
void checkStateRoundTrip (juce::AudioPluginInstance& p)
{
    juce::MemoryBlock first, second;
    p.getStateInformation (first);
    require (first.getSize() > 0, "the plug-in saved an empty state");

    p.setStateInformation (first.getData(), (int) first.getSize());
    p.getStateInformation (second);
    require (first == second, "state changed after a save/restore round trip");

    // Garbage from a damaged project must be survived, and must not break the next save.
    const char garbage[] = "{\"apvts\": \"<PARAMETERS\", ";
    p.setStateInformation (garbage, (int) sizeof (garbage) - 1);
    juce::MemoryBlock third;
    p.getStateInformation (third);
    require (third.getSize() > 0, "no state saved after restoring a damaged chunk");
}

/** The plug-in's own chunk inside JUCE's VST3 host state (the IComponent
    stream), without the wrapper's private data that may follow it. */
juce::String componentChunkOf (const juce::MemoryBlock& hostState)
{
    // A state that is not JUCE's binary XML, or lacks the IComponent element, fails the check
    // instead of yielding an empty chunk.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    require (xml != nullptr, "the host state is not JUCE's VST3 state");

    juce::MemoryBlock component;
    const auto* element = xml->getChildByName ("IComponent");
    require (element != nullptr && component.fromBase64Encoding (element->getAllSubText()), "the host state has no component state");

    const auto text = component.toString();
    // Everything from the first JUCEPrivateData on is dropped; without it the whole decoded text
    // is the plug-in's chunk.
    const auto privateData = text.indexOf ("JUCEPrivateData");
    return privateData >= 0 ? text.substring (0, privateData) : text;
}

void checkStateChunkThroughVst3 (juce::AudioPluginInstance& p)
{
    // A project saved elsewhere: a changed tempo, a marker and a session.
    const juce::String chunk (R"({"orvale_state": {"bpm": 98.5, "template_id": "verse-chorus",
        "markers": [{"id": "0123456789abcdef0123456789abcdef", "bar": 17, "label": "Bridge", "note": "quiet"}]},
        "apvts": "", "ui_session_v1": "{\"layout\": \"vantor-host\"}"})");

    // Handed over the way JUCE's VST3 host stores a project: the plug-in's
    // chunk as the component state.
    juce::XmlElement state ("VST3PluginState");
    // Builds by hand the wrapper componentChunkOf takes apart: the JSON as UTF-8 bytes, base64
    // inside an IComponent element, the XML stored in JUCE's binary form.
    state.createNewChildElement ("IComponent")->addTextElement (juce::MemoryBlock (chunk.toRawUTF8(), chunk.getNumBytesAsUTF8()).toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (state, hostState);
    p.setStateInformation (hostState.getData(), (int) hostState.getSize());

    juce::MemoryBlock readBack;
    p.getStateInformation (readBack);
    const auto parsed = juce::JSON::parse (componentChunkOf (readBack));
    require (parsed.isObject(), "the plug-in's saved state is not a JSON object");

    const auto project = parsed["orvale_state"];
    // Compared exactly as doubles, which works because 98.5 and 17 are exactly representable.
    require ((double) project["bpm"] == 98.5, "the tempo did not survive the VST3 state calls");
    require (project["template_id"].toString() == "verse-chorus", "the template did not survive the VST3 state calls");

    const auto* markers = project["markers"].getArray();
    require (markers != nullptr && markers->size() == 1, "the marker did not survive the VST3 state calls");
    require ((*markers)[0]["id"].toString() == "0123456789abcdef0123456789abcdef" && (*markers)[0]["label"].toString() == "Bridge"
                 && (double) (*markers)[0]["bar"] == 17.0,
             "the marker came back changed");
    require (parsed["ui_session_v1"].toString() == "{\"layout\": \"vantor-host\"}", "the session string did not survive the VST3 state calls");
}

// Each editor is deleted at the end of its pass, after 20 ms of dispatched events so its timers
// and async calls can run before the next one is made; a zero width or height on any pass fails.
void checkEditors (juce::AudioPluginInstance& p, int times)
{
    require (p.hasEditor(), "the plug-in reports no editor");

    for (int i = 0; i < times; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
        require (editor != nullptr, "editor " + juce::String (i + 1) + " could not be created");
        require (editor->getWidth() > 0 && editor->getHeight() > 0, "editor has no size");
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
}
} // namespace

CheckResult runHostChecks (const juce::File& bundle, const Expectations& expected,
                           const std::function<void (const juce::String&)>& log)
{
    CheckResult result;
    // Records a line only once the step before it has returned, so passed lists exactly the steps
    // that got through before the first failure; log may be empty and is then skipped.
    auto pass = [&] (const juce::String& line)
    {
        result.passed.add (line);

        if (log)
            log (line);
    };

    try
    {
        juce::VST3PluginFormat format;
        const auto desc = findSingleType (format, bundle);
        result.loadedDescription = desc->name + " " + desc->version + " by " + desc->manufacturerName
                                   + " (" + desc->pluginFormatName + ", " + desc->category + ")";
        pass ("one plug-in type: " + result.loadedDescription);

        checkIdentity (*desc, expected);
        pass ("name, vendor, version and categories as expected");

        {
            // The first instance lives only in this block, so it is destroyed before the reload
            // below.
            auto instance = instantiate (format, *desc, 48000.0, 512);
            checkLayouts (*instance);
            pass ("stereo in/out accepted; mono/mono and stereo/mono refused");

            const std::vector<int> sizes { 1, 17, 64, 512, 4096 };

            // All four rates re-prepare the same instance, so a change of rate on one instance is
            // checked too.
            for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
                checkPassThrough (*instance, rate, sizes);

            pass ("bit-exact pass-through at 44.1, 48, 96, 192 kHz, blocks 1/17/64/512/4096 and changing sizes");

            checkStateRoundTrip (*instance);
            pass ("state save/restore round trip");

            checkStateChunkThroughVst3 (*instance);
            pass ("tempo, marker and session string set and read back through the VST3 state calls");

            checkEditors (*instance, 10);
            pass ("editor created and destroyed 10 times");
        }

        // A second load after the first instance is gone shows the unload left
        // nothing behind that breaks the next instance.
        {
            // A different rate and block size from the first load, checked for pass-through at its
            // own 256.
            auto again = instantiate (format, *desc, 44100.0, 256);
            checkPassThrough (*again, 44100.0, { 256 });
        }

        pass ("clean unload and reload");
    }
    catch (const CheckFailed& f)
    {
        result.ok = false;
        result.failure = f.reason;
    }

    return result;
}

AllocationReport countAudioThreadAllocations (juce::AudioPluginFormat& format, const juce::String& fileOrIdentifier)
{
    AllocationReport report;

    // Without the counter in use the report fails at once, rather than reporting zero allocations.
    if (! AudioThreadAllocations::isCounting())
        return { false, "the allocation counter is not in use", {} };

    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, fileOrIdentifier);

    if (types.size() != 1)
        return { false, format.getName() + ": expected one plug-in in " + fileOrIdentifier + ", found " + juce::String (types.size()), {} };

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);

    if (instance == nullptr)
        return { false, format.getName() + ": could not instantiate: " + error, {} };

    // Applied without checking the result; runHostChecks is where layout refusal is tested.
    instance->setBusesLayout (layoutOf (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
    std::size_t total = 0, calls = 0;

    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (int block : { 1, 17, 64, 256, 512, 4096 })
        {
            instance->setRateAndBufferSizeDetails (rate, block);
            instance->prepareToPlay (rate, block);
            std::size_t counted = 0;
            // A quarter second of audio in blocks, clamped to 16..400 by integer division: 48 kHz
            // at 512 gives 12000 / 512 = 23 blocks; 44.1 kHz at block 1 gives 400; 192 kHz at 4096
            // gives 11, raised to 16.
            const int blocks = juce::jlimit (16, 400, (int) (rate * 0.25) / block);

            // A thread of its own, as a host's audio thread: what the plug-in
            // set up on the message thread is not counted, what it does per
            // block is.
            std::thread audio ([&]
            {
                juce::AudioBuffer<float> buffer (2, block);
                juce::MidiBuffer midi;
                juce::Random rng (block);

                // Eight warm-up blocks run before counting begins; they are not in blocks, so
                // calls reports counted calls only.
                for (int i = 0; i < blocks + 8; ++i)
                {
                    for (int c = 0; c < 2; ++c)
                        for (int k = 0; k < block; ++k)
                            buffer.setSample (c, k, rng.nextFloat() - 0.5f);

                    // The first blocks may set up what the thread needs once.
                    if (i < 8)
                    {
                        instance->processBlock (buffer, midi);
                        continue;
                    }

                    // Only what scope counts during this processBlock is added; the buffer refill
                    // above lies outside it.
                    const AudioThreadAllocations scope;
                    instance->processBlock (buffer, midi);
                    counted += scope.getCount();
                }
            });

            // counted is written only by the audio thread and read only after join, so a plain
            // variable suffices.
            audio.join();
            instance->releaseResources();
            total += counted;
            calls += (std::size_t) blocks;

            // Only sizes with allocations get a line of their own; the summary line below is
            // always added, and a failure joins every line.
            if (counted > 0)
                report.lines.add (format.getName() + " " + juce::String (rate, 0) + " Hz, block " + juce::String (block) + ": "
                                  + juce::String ((int) counted) + " allocations in " + juce::String (blocks) + " calls");
        }
    }

    report.lines.add (format.getName() + ": " + juce::String ((int) total) + " allocations on the audio thread in "
                      + juce::String ((int) calls) + " calls (44.1-192 kHz, blocks 1-4096)");

    if (total > 0)
    {
        report.ok = false;
        report.failure = report.lines.joinIntoString ("; ");
    }

    return report;
}


juce::Result captureEditorScreenshot (const juce::File& bundle, const juce::File& png, const ScreenshotOptions& options)
{
    // A delivery standard takes precedence: its session opens the reference view with that
    // standard, and "none" stores an empty one. Otherwise private preferences are written only
    // when a theme, size or every-module look was asked for, and a plain screenshot uses whatever
    // HOME already points at.
    if (options.targetsStandard.isNotEmpty())
        usePrivatePreferences (options, "{\"version\": 4, \"enabledMask\": 95, \"activeView\": \"reference\", \"deliveryStandard\": \""
                                            + (options.targetsStandard == "none" ? juce::String() : options.targetsStandard) + "\"}");
    else if (options.theme.isNotEmpty() || options.size.x > 0 || options.everyModule)
        usePrivatePreferences (options);

    PlayingTransport transport;
    juce::String error;
    std::unique_ptr<juce::AudioFormatReader> programme;

    if (options.programme != juce::File() && (programme = openProgramme (options.programme, error)) == nullptr)
        return juce::Result::fail (error);

    auto instance = loadPrepared (bundle, transport, error);

    if (instance == nullptr)
        return juce::Result::fail (error);

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());

    if (editor == nullptr)
        return juce::Result::fail ("no editor");

    EditorWindow window (*editor);

    // A preset size opens at the stored scale; the run asked for this one.
    if (options.size.x > 0 && options.size.y > 0)
        editor->setSize (options.size.x, options.size.y);

    // Started after the window is shown, and run for options.seconds of dispatched events before
    // the capture, so the picture is of the editor with audio playing.
    ProgrammeThread audio (*instance, transport, programme.get());
    audio.startThread (juce::Thread::Priority::high);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (juce::roundToInt (options.seconds * 1000.0));
    auto result = captureWindowToPng (window, png);
    // The audio thread stops before the editor and the instance go; the content is cleared before
    // the editor is deleted, because the window only holds it.
    audio.stopThread (2000);

    window.clearContentComponent();
    editor.reset();
    instance->releaseResources();
    instance->setPlayHead (nullptr);
    return result;
}

namespace
{
void xdotool (const juce::String& args)
{
    // Numbers this program computes, nothing from outside.
    std::system (("xdotool " + args + " >/dev/null 2>&1").toRawUTF8());
}

void pump (int ms)
{
    // Runs the message loop for ms milliseconds, so the editor handles the input xdotool sent and
    // repaints.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** Pumps until the condition holds or five seconds pass: a busy machine
    may take longer than usual to deliver a click and write the session. */
bool pumpUntil (const std::function<bool()>& condition)
{
    // Fifty rounds of 100 ms; the condition is tested after each round, never before the first, so
    // at least 100 ms always pass.
    for (int i = 0; i < 50; ++i)
    {
        pump (100);

        if (condition())
            return true;
    }

    return false;
}

/** The rack's session document inside the state the host would save. */
juce::var savedSession (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    // Goes through getStateInformation, as a host's save would, so it reads what the plug-in holds
    // in its state rather than what the editor shows; a missing session key parses to a void var,
    // on which getProperty falls back to its default.
    instance.getStateInformation (state);
    const auto outer = juce::JSON::parse (componentChunkOf (state));
    return juce::JSON::parse (outer.getProperty ("ui_session_v1", {}).toString());
}

juce::Image captureWindow (juce::Component& window)
{
    const auto png = juce::File::createTempFile (".png");
    const auto captured = captureWindowToPng (window, png);
    // A failed capture gives an invalid image, which the callers below turn into -1; the temporary
    // PNG is deleted either way.
    const auto image = captured.wasOk() ? juce::ImageFileFormat::loadFrom (png) : juce::Image();
    png.deleteFile();
    return image;
}

/** Where the tile whose header holds (probe, y) begins: walking left from the
    probe while the header's colour goes on. -1 without a picture. */
int tileLeftEdge (juce::Component& window, int y, int probe)
{
    const auto image = captureWindow (window);

    if (! image.isValid() || ! image.getBounds().contains (probe, y))
        return -1;

    const auto header = image.getPixelAt (probe, y);
    auto near = [&] (juce::Colour c)
    {
        // The summed absolute RGB difference from the probe pixel must stay under 12, so slight
        // shading within the header still counts as header; a header running to the image's left
        // edge returns 0.
        return std::abs (c.getRed() - header.getRed()) + std::abs (c.getGreen() - header.getGreen()) + std::abs (c.getBlue() - header.getBlue()) < 12;
    };

    int x = probe;

    while (x > 0 && near (image.getPixelAt (x - 1, y)))
        --x;

    return x;
}

/** The window's mean brightness (R + G + B) over an area of the editor. */
float brightnessOf (juce::Component& window, juce::Rectangle<int> area)
{
    const auto image = captureWindow (window);

    if (! image.isValid())
        return -1.0f;

    // Clipped to the picture; a sum over R, G and B ranges 0..765 per pixel, and -1 means no
    // picture or an area wholly outside it.
    area = area.getIntersection (image.getBounds());
    double sum = 0.0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            sum += c.getRed() + c.getGreen() + c.getBlue();
        }

    return area.isEmpty() ? -1.0f : (float) (sum / area.getWidth() / area.getHeight());
}

juce::String storedPreference (const juce::String& key)
{
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                          .getChildFile (".config/Corvana Labs/Vantor/preferences.properties");
    // Re-read from disk on every call, so a value the editor has just saved is seen; the path is
    // the one usePrivatePreferences wrote under the temporary HOME.
    juce::PropertiesFile properties (file, {});
    return properties.getValue (key);
}

/** The layout dialog in the real window: the top bar's Layout button opens
    it over a scrim, its theme box restyles the editor and stores the theme,
    its UI scale box resizes the window, a click on the scrim closes it. */
juce::Result checkLayoutDialog (juce::AudioProcessorEditor& editor, juce::Component& window, const std::function<void (const juce::String&)>& log)
{
    // Positions are editor-relative and turned into screen coordinates by at, from where the
    // editor sits when the check begins, before the scale step below moves anything.
    const auto origin = editor.getScreenPosition();
    auto at = [&] (int x, int y) { return juce::String (origin.x + x) + " " + juce::String (origin.y + y); };
    const int W = editor.getWidth(), H = editor.getHeight();
    // The dialog is taken as 348 px high and centred; its theme box lies 80 px and its UI scale
    // box 136 px below dialogTop.
    const int dialogTop = H / 2 - 348 / 2;
    // A plain stretch of the top bar, left of the title.
    const juce::Rectangle<int> plain (200, 4, 260, 24);

    const float closed = brightnessOf (window, plain);
    xdotool ("mousemove " + at (W - 65, 19) + " click 1");
    float open = 0.0f;
    // Open means the scrim has dimmed the plain strip to under three quarters of its closed
    // brightness; -1 from a failed capture never counts as open.
    pumpUntil ([&] { open = brightnessOf (window, plain); return open >= 0.0f && open < 0.75f * closed; });

    if (! (open >= 0.0f && open < 0.75f * closed))
        return juce::Result::fail ("the Layout button showed no dialog over a scrim (brightness " + juce::String (closed) + " -> " + juce::String (open) + ")");

    log ("the Layout button opens the dialog over a scrim (the top bar dims from " + juce::String (closed, 1) + " to " + juce::String (open, 1) + ")");

    // Optional screenshots, written into the folder named by the variable when it is set and not
    // empty.
    if (const char* shots = std::getenv ("VANTOR_UI_CHECK_SHOTS"); shots != nullptr && *shots != 0)
        captureWindowToPng (window, juce::File (shots).getChildFile ("ui-check-layout-dialog.png"));

    // The theme box, on Pro Dark: the next theme is Liquid Glass.
    const auto themeBefore = storedPreference ("ui.theme");
    xdotool ("mousemove " + at (W / 2, dialogTop + 80) + " click 1");
    pump (600);
    // Where the pop-up opens depends on the room around the box, and the
    // pointer highlights whatever item it rests on: the pop-up is closed and
    // the focused box stepped with the arrow key instead.
    xdotool ("key Escape");
    pump (300);
    xdotool ("key Down");

    // Success is read from the preferences file, not the screen, so the check also shows the
    // choice was stored.
    if (! pumpUntil ([&] { return storedPreference ("ui.theme") == "LIQUID_GLASS"; }))
        return juce::Result::fail ("choosing the next theme in the dialog stored \"" + storedPreference ("ui.theme") + "\" (was \"" + themeBefore + "\")");

    log ("choosing Liquid Glass in the dialog stores \"ui.theme\" = LIQUID_GLASS");

    if (const char* shots = std::getenv ("VANTOR_UI_CHECK_SHOTS"); shots != nullptr && *shots != 0)
        captureWindowToPng (window, juce::File (shots).getChildFile ("ui-check-liquid-glass.png"));

    // Taken after the theme change, because the closing test below compares against the open
    // brightness in the new theme.
    const float themedOpen = brightnessOf (window, plain);
    xdotool ("mousemove " + at (W / 2, dialogTop + 136) + " click 1");
    pump (600);
    // Where the pop-up opens depends on the room around the box, and the
    // pointer highlights whatever item it rests on: the pop-up is closed and
    // the focused box stepped with the arrow key instead.
    xdotool ("key Escape");
    pump (300);
    xdotool ("key Down");

    // Only the width is compared: any change of width counts as the next step.
    if (! pumpUntil ([&] { return editor.getWidth() != W; }))
        return juce::Result::fail ("the next UI scale step did not resize the window (still " + juce::String (W) + " x " + juce::String (H) + ")");

    log ("the next UI scale step resizes the window from " + juce::String (W) + " x " + juce::String (H) + " to " + juce::String (editor.getWidth()) + " x "
         + juce::String (editor.getHeight()));

    // The scrim covers the whole rack; its left edge is never under the dialog.
    xdotool ("mousemove " + at (15, editor.getHeight() / 2) + " click 1");
    float after = 0.0f;
    // Closed means the strip is now more than 1.3 times as bright as it was while open in the new
    // theme.
    pumpUntil ([&] { after = brightnessOf (window, plain); return after > 1.3f * themedOpen; });

    if (! (after > 1.3f * themedOpen))
        return juce::Result::fail ("a click on the scrim did not close the dialog (brightness " + juce::String (themedOpen) + " -> " + juce::String (after) + ")");

    log ("a click on the scrim closes it");
    return juce::Result::ok();
}

/** The about overlay in the real window: the brand in the top bar opens it,
    its usage-data switch stores the choice, Escape closes it. */
/** EBU Tech 3341 case 1: 20 s of a 1 kHz stereo sine at -23 dBFS, as a
    32-bit float WAV. */
juce::File writeTech3341Case1 (const juce::File& file)
{
    // A 44-byte header written by hand, little-endian as JUCE's streams write: RIFF size 36 plus
    // data bytes, a 16-byte fmt chunk, 2 channels, 48000 Hz, 384000 bytes per second and 8-byte
    // frames of two 32-bit floats. 20 s is 960000 frames, or 7680000 data bytes.
    juce::MemoryOutputStream wav;
    const int frames = 20 * 48000;
    wav.write ("RIFF", 4);
    wav.writeInt (36 + frames * 8);
    wav.write ("WAVEfmt ", 8);
    wav.writeInt (16);
    wav.writeShort (3); // IEEE float
    wav.writeShort (2);
    wav.writeInt (48000);
    wav.writeInt (48000 * 8);
    wav.writeShort (8);
    wav.writeShort (32);
    wav.write ("data", 4);
    wav.writeInt (frames * 8);
    // 10^(-23/20) is about 0.0708, putting the sine's peak at -23 dBFS; both channels get the same
    // sample.
    const double gain = std::pow (10.0, -23.0 / 20.0);

    for (int i = 0; i < frames; ++i)
    {
        const auto v = (float) (gain * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / 48000.0));
        wav.writeFloat (v);
        wav.writeFloat (v);
    }

    file.replaceWithData (wav.getData(), wav.getDataSize());
    return file;
}

/** The newest line of a category in this process's debug log. */
juce::String lastLogLine (const juce::String& category)
{
    // The newest file is the most recently modified match; lines are scanned from the end, so the
    // latest line starting with the bracketed category wins, and none gives an empty string.
    const auto logs = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("VantorLogs")
                          .findChildFiles (juce::File::findFiles, false, "Vantor_DebugLog_*.txt");
    juce::File newest;

    for (const auto& f : logs)
        if (newest == juce::File() || f.getLastModificationTime() > newest.getLastModificationTime())
            newest = f;

    juce::StringArray lines;
    lines.addLines (newest.loadFileAsString());

    for (int i = lines.size(); --i >= 0;)
        if (lines[i].startsWith ("[" + category + "]"))
            return lines[i];

    return {};
}

/** A file dropped on the real window with X drag and drop: the card dims
    the window and shows the file's figures and platform report (read back
    from the debug log, where the editor writes what the card says). */
juce::Result checkFileDrop (juce::AudioProcessorEditor& editor, juce::Component& window, const std::function<void (const juce::String&)>& log)
{
    const auto wav = writeTech3341Case1 (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vantor-ui-check-case1.wav"));
    const juce::Rectangle<int> plain (200, 4, 260, 24);
    const float before = brightnessOf (window, plain);
    // Taken before the drop, so the wait below accepts only a new FileAnalysis line and not one
    // left by an earlier drop or run.
    const auto previous = lastLogLine ("FileAnalysis");
    // Aimed at the editor's centre; the callback lets the message loop run while the X
    // drag-and-drop exchange is under way.
    const auto dropped = dropFileWithXdnd (editor.getScreenBounds().getCentre(), wav, [] (int ms) { pump (ms); });

    if (dropped.failed())
    {
        wav.deleteFile();
        return juce::Result::fail ("dropping a file on the editor: " + dropped.getErrorMessage());
    }

    juce::String line;
    pumpUntil ([&] { line = lastLogLine ("FileAnalysis"); return line.isNotEmpty() && line != previous; });
    const float during = brightnessOf (window, plain);
    // The test file is deleted on every path once the card has been read.
    wav.deleteFile();

    // Checked in the logged text, where the editor writes what the card says: this file's known
    // loudness and the gain shown for that platform's default.
    if (! line.contains ("-23.0 LUFS") || ! line.contains ("Spotify (Default) +9.0 dB"))
        return juce::Result::fail ("the card of the dropped EBU case 1 file did not read -23.0 LUFS and Spotify +9.0 dB: \"" + line + "\"");

    if (! (during >= 0.0f && during < 0.75f * before))
        return juce::Result::fail ("no card over the window after the drop (brightness " + juce::String (before) + " -> " + juce::String (during) + ")");

    log ("a file dropped with X drag and drop shows its card: " + line.fromFirstOccurrenceOf ("]", false, false).trim());

    if (const char* shots = std::getenv ("VANTOR_UI_CHECK_SHOTS"); shots != nullptr && *shots != 0)
        captureWindowToPng (window, juce::File (shots).getChildFile ("ui-check-file-card.png"));

    // Escape dismisses the card, so the window is plain again when the next step runs.
    xdotool ("key Escape");
    pump (300);
    return juce::Result::ok();
}

juce::Result checkAboutOverlay (juce::AudioProcessorEditor& editor, juce::Component& window, const std::function<void (const juce::String&)>& log)
{
    const auto origin = editor.getScreenPosition();
    auto at = [&] (int x, int y) { return juce::String (origin.x + x) + " " + juce::String (origin.y + y); };
    const int W = editor.getWidth(), H = editor.getHeight();
    const juce::Rectangle<int> plain (200, 4, 260, 24);

    const float closed = brightnessOf (window, plain);
    // The brand is taken to sit at 80, 14 in the top bar; open is judged by the same dimming test
    // as the layout dialog.
    xdotool ("mousemove " + at (80, 14) + " click 1");
    float open = 0.0f;
    pumpUntil ([&] { open = brightnessOf (window, plain); return open >= 0.0f && open < 0.75f * closed; });

    if (! (open >= 0.0f && open < 0.75f * closed))
        return juce::Result::fail ("a click on the brand showed no about overlay (brightness " + juce::String (closed) + " -> " + juce::String (open) + ")");

    log ("a click on the brand opens the about overlay");

    if (const char* shots = std::getenv ("VANTOR_UI_CHECK_SHOTS"); shots != nullptr && *shots != 0)
        captureWindowToPng (window, juce::File (shots).getChildFile ("ui-check-about.png"));

    // The card: W / 3 up to 360 wide, H / 3 up to 400 high (at least 240 x
    // 220), centred; the usage-data switch 120 px above its bottom.
    const int cw = W < 720 ? 240 : std::min (W / 3, 360), ch = H < 660 ? 220 : std::min (H / 3, 400);
    // At a width of 1250 and a height of 761: cw = min (416, 360) = 360, ch = min (253, 400) =
    // 253, cx = 445, cy = 254, so the switch is clicked at 469, 401.
    const int cx = (W - cw) / 2, cy = (H - ch) / 2;
    // Usage data is off until the user turns it on: the click turns it on.
    const auto before = storedPreference ("telemetry.optedIn");
    // The opposite of what is stored is asked for, so the check holds whichever way a previous run
    // left it; a missing value reads as off and asks for "1".
    const juce::String wanted = before == "1" ? "0" : "1";
    xdotool ("mousemove " + at (cx + 24, cy + ch - 120 + 14) + " click 1");

    if (! pumpUntil ([&] { return storedPreference ("telemetry.optedIn") == wanted; }))
        return juce::Result::fail ("switching usage data stored \"" + storedPreference ("telemetry.optedIn") + "\" (was \"" + before + "\")");

    log ("switching usage data " + juce::String (wanted == "1" ? "on" : "off") + " stores \"telemetry.optedIn\" = " + wanted);
    xdotool ("key Escape");
    float after = 0.0f;
    // Closed is measured against the open brightness, the overlay's own dimming.
    pumpUntil ([&] { after = brightnessOf (window, plain); return after > 1.3f * open; });

    if (! (after > 1.3f * open))
        return juce::Result::fail ("Escape did not close the about overlay");

    log ("Escape closes it");
    return juce::Result::ok();
}
} // namespace

juce::Result runUiCheck (const juce::File& bundle, const std::function<void (const juce::String&)>& log)
{
    // A known start: 1250 x 761, Stereo, Oscilloscope, Spectrum and Waveform
    // in a 2 x 2 grid, the meters panel open.
    ScreenshotOptions options;
    options.size = { 1250, 761 };
    // Unlike the default session, this one starts with the four modules that the mask checks below
    // expect.
    usePrivatePreferences (options, "{\"version\": 4, \"enabledMask\": 15}");

    PlayingTransport transport;
    juce::String error;
    auto instance = loadPrepared (bundle, transport, error);

    if (instance == nullptr)
        return juce::Result::fail (error);
    // No reader, so the built-in programme plays.
    ProgrammeThread audio (*instance, transport);
    audio.startThread (juce::Thread::Priority::high);

    // Stops the audio thread, so processBlock has stopped by the time the window, editor and
    // instance are destroyed on the way out.
    auto fail = [&] (const juce::String& why)
    {
        audio.stopThread (2000);
        return juce::Result::fail (why);
    };

    // Each open makes a fresh editor, as a host reopening the plug-in does, and gives it 1.5 s of
    // events to build and paint before anything is measured.
    auto open = [&] (std::unique_ptr<juce::AudioProcessorEditor>& editor, std::unique_ptr<juce::DocumentWindow>& window)
    {
        editor.reset (instance->createEditorIfNeeded());

        if (editor == nullptr)
            return false;

        window = std::make_unique<juce::DocumentWindow> ("Vantor v2", juce::Colours::black, 0, true);
        window->setUsingNativeTitleBar (false);
        window->setTitleBarHeight (0);
        window->setContentNonOwned (editor.get(), true);
        window->setTopLeftPosition (0, 0);
        window->setVisible (true);
        pump (1500);
        return true;
    };

    // The content is cleared before the window is deleted and the window before the editor,
    // because the window only holds the editor.
    auto close = [&] (std::unique_ptr<juce::AudioProcessorEditor>& editor, std::unique_ptr<juce::DocumentWindow>& window)
    {
        window->clearContentComponent();
        window.reset();
        editor.reset();
        pump (300);
    };

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<juce::DocumentWindow> window;

    if (! open (editor, window))
        return fail ("no editor");

    // The size stored by usePrivatePreferences must be the size the editor opens at.
    if (editor->getWidth() != 1250 || editor->getHeight() != 761)
        return fail ("the editor opened at " + juce::String (editor->getWidth()) + " x " + juce::String (editor->getHeight()) + ", not the stored 1250 x 761");

    const auto origin = editor->getScreenPosition();
    auto at = [&] (int x, int y) { return juce::String (origin.x + x) + " " + juce::String (origin.y + y); };

    // The top bar at this size is 70 px high with a 38 px brand row; seven
    // tabs of 176 px from x = 9, Waveform the fifth.
    auto maskIs = [&] (int mask) { return [&, mask] { return (int) savedSession (*instance).getProperty ("enabledMask", -1) == mask; }; };
    pump (1000);
    xdotool ("mousemove " + at (9 + 4 * 176 + 88, 54) + " click 1");

    // Turning Waveform off must take the stored mask from 15 to 7; the next click must bring it
    // back to 15.
    if (! pumpUntil (maskIs (7)))
        return fail ("clicking the Waveform tab did not turn it off: " + juce::JSON::toString (savedSession (*instance), true));

    log ("the Waveform tab turns its module off");
    xdotool ("mousemove " + at (9 + 4 * 176 + 88, 54) + " click 1");

    if (! pumpUntil (maskIs (15)))
        return fail ("clicking the Waveform tab again did not turn it on");

    log ("and on again");

    // A click on the splitter beside the meters moves nothing, now or at
    // the next resize (checked after the resize below).
    const int edgeBefore = tileLeftEdge (*window, 84, 330);

    // Read on the header row at y = 84, probing from x = 330; an edge outside 100..300 means the
    // header was not where this layout places it.
    if (edgeBefore < 100 || edgeBefore > 300)
        return fail ("the Stereo tile's left edge was not found (" + juce::String (edgeBefore) + ")");

    // 8 px left of the tile's edge, on the splitter beside the meters.
    xdotool ("mousemove " + at (edgeBefore - 8, 420) + " click 1");
    pump (500);

    if (const int edge = tileLeftEdge (*window, 84, 330); std::abs (edge - edgeBefore) > 1)
        return fail ("a click on the meters splitter moved the grid from x = " + juce::String (edgeBefore) + " to " + juce::String (edge));

    log ("a click on the meters splitter leaves the grid at x = " + juce::String (edgeBefore));

    // The hover ends when the pointer leaves the window, even from a tile
    // that was clicked (and so holds the keyboard focus).
    const juce::Rectangle<int> stereoHeader (edgeBefore + 60, 82, 240, 4);
    // A strip 4 px high in the Stereo header, measured before any hover.
    const float resting = brightnessOf (*window, stereoHeader);
    // The click gives the tile the keyboard focus, which is the case this step covers.
    xdotool ("mousemove " + at (330, 250) + " click 1");
    float hovered = 0.0f;
    pumpUntil ([&] { hovered = brightnessOf (*window, stereoHeader); return hovered > resting + 4.0f; });
    // A point taken to lie outside the window; both waits run before either check, so each failure
    // message can report all three values.
    xdotool ("mousemove 1900 1190");
    float left = 0.0f;
    pumpUntil ([&] { left = brightnessOf (*window, stereoHeader); return std::abs (left - resting) < 2.0f; });

    if (! (hovered > resting + 4.0f))
        return fail ("hovering the Stereo tile did not light its header (" + juce::String (resting, 1) + " -> " + juce::String (hovered, 1) + ")");

    if (std::abs (left - resting) >= 2.0f)
        return fail ("the Stereo tile stayed lit after the pointer left the window (" + juce::String (resting, 1) + ", hovered "
                     + juce::String (hovered, 1) + ", left " + juce::String (left, 1) + ")");

    log ("a clicked tile's hover lights its header (" + juce::String (resting, 1) + " -> " + juce::String (hovered, 1)
         + ") and ends when the pointer leaves the window (" + juce::String (left, 1) + ")");

    // The grid: Stereo fills the top-left cell.
    xdotool ("mousemove " + at (330, 250) + " mousedown 1");
    pump (100);

    for (int step = 1; step <= 6; ++step)
    {
        xdotool ("mousemove " + at (330 + step * 86, 252));
        pump (60);
    }

    xdotool ("mouseup 1");
    pumpUntil ([&] { return savedSession (*instance).getProperty ("layout", {}).toString().contains ("0,1,0"); });
    const auto layout = savedSession (*instance).getProperty ("layout", {}).toString();

    if (! layout.contains ("0,1,0"))
        return fail ("the Stereo tile was not stored in the second column after a drag: \"" + layout + "\"");

    log ("a dragged tile is stored where it was dropped (" + layout + ")");

    // The corner resizer, dragged 150 px right and 60 px down.
    xdotool ("mousemove " + at (1250 - 4, 761 - 4) + " mousedown 1");
    pump (100);

    for (int step = 1; step <= 5; ++step)
    {
        xdotool ("mousemove " + at (1250 - 4 + step * 30, 761 - 4 + step * 12));
        pump (60);
    }

    xdotool ("mouseup 1");
    pump (600);
    const auto resized = editor->getBounds().getBottomRight();

    // The editor sits at the window's origin, so its bottom-right is its size; at least 1300 x 790
    // is accepted, short of the 1400 x 821 aimed at.
    if (resized.x < 1300 || resized.y < 790)
        return fail ("dragging the corner did not resize the editor (now " + juce::String (resized.x) + " x " + juce::String (resized.y) + ")");

    log ("the corner resizes the window to " + juce::String (resized.x) + " x " + juce::String (resized.y));
    pump (400);
    const int edgeResized = tileLeftEdge (*window, 84, 330);

    close (editor, window);

    if (! open (editor, window))
        return fail ("no editor the second time");

    // Taken before the dialog checks, whose UI scale step changes the size again; both are checked
    // only after teardown.
    const auto reopened = editor->getBounds().getBottomRight();
    const auto session = savedSession (*instance);
    // The meters dock follows the window as in a window opened at that
    // size: the earlier click on its splitter did not make its width the
    // user's.
    const int edgeReopened = tileLeftEdge (*window, 84, 330);

    // The edge after the resize must match, within 1 px, the edge of an editor opened afresh at
    // that size.
    if (std::abs (edgeResized - edgeReopened) > 1)
    {
        close (editor, window);
        return fail ("after the splitter click and a resize the grid starts at x = " + juce::String (edgeResized) + ", opened afresh at that size at "
                     + juce::String (edgeReopened));
    }

    log ("after the resize the grid starts where a window opened at that size has it (x = " + juce::String (edgeReopened) + ")");
    // The three checks run in order and stop at the first failure; each closes its own overlay, so
    // the next starts on the plain editor.
    auto dialog = checkLayoutDialog (*editor, *window, log);

    if (dialog.wasOk())
        dialog = checkAboutOverlay (*editor, *window, log);

    if (dialog.wasOk())
        dialog = checkFileDrop (*editor, *window, log);
    // Teardown runs whatever the checks returned, before any result is reported.
    close (editor, window);
    audio.stopThread (2000);
    instance->releaseResources();
    instance->setPlayHead (nullptr);

    if (dialog.failed())
        return dialog;

    if (reopened != resized)
        return juce::Result::fail ("reopened at " + juce::String (reopened.x) + " x " + juce::String (reopened.y) + ", closed at "
                                   + juce::String (resized.x) + " x " + juce::String (resized.y));

    // The state saved by the reopened editor must still hold all four modules and the dragged
    // tile's place.
    if ((int) session.getProperty ("enabledMask", -1) != 15 || ! session.getProperty ("layout", {}).toString().contains ("0,1,0"))
        return juce::Result::fail ("the reopened editor lost the modules or the tile's place: " + juce::JSON::toString (session, true));

    log ("closed and opened again: size, modules and the tile's place come back, and the saved state holds them");
    return juce::Result::ok();
}

} // namespace vantor::host
