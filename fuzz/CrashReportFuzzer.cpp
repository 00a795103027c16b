// libFuzzer target: crash report folders written by someone else. The first
// byte picks which report file the rest becomes; the folder is then read as
// the editor reads it, and the summary that would be sent is built.

#include "services/CrashDetector.h"
#include "services/TelemetryClient.h"

#include <cstdint>

namespace
{
const char* const names[] { "summary.json", "exception.json", "exception_summary.json", "metadata.json", "crash.json",
                            "report.json",  "stack.txt",      "stacktrace.txt",         "stack.log" };

struct Harness
{
    Harness()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vantor-fuzz-crash-" + juce::String (juce::Time::currentTimeMillis()));
        folder.createDirectory();
    }

    ~Harness() { folder.deleteRecursively(); }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File folder;
};

Harness& harness()
{
    static Harness h;
    return h;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;

    auto& h = harness();

    for (auto* name : names)
        h.folder.getChildFile (name).deleteFile();

    const auto file = h.folder.getChildFile (names[data[0] % std::size (names)]);
    juce::FileOutputStream out (file);

    if (! out.openedOk())
        return 0;

    out.write (data + 1, size - 1);
    out.flush();

    const orvale::CrashDetector detector (0, "2.0.0");
    const auto result = detector.parseCrash ({ h.folder, 0 });
    const auto body = orvale::TelemetryClient::buildEventBody (result.info, orvale::TelemetryContext());
    juce::ignoreUnused (juce::JSON::toString (body, false, 15));
    return 0;
}
