#include "EditorCost.h"
#include "EditorRig.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace juce
{
// JUCE's own blocking wait for the next event on the message thread: a host
// sleeps until its window or a timer has something, and so must the run, or
// the polling would be measured instead of the editor.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace vantor::host
{
namespace
{
using Clock = std::chrono::steady_clock;

double residentMegabytes()
{
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    const auto line = status.fromFirstOccurrenceOf ("VmRSS:", false, false).upToFirstOccurrenceOf ("\n", false, false);
    return line.trim().getDoubleValue() / 1024.0;
}

/** Runs the message thread's events for a while, sleeping between them. */
void runEvents (double seconds)
{
    struct Wake : juce::Timer
    {
        void timerCallback() override {}
    } wake;

    // The loop returns only after an event; this one comes at least every
    // 50 ms, so the stretch ends on time.
    wake.startTimer (50);
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (seconds));

    while (Clock::now() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}

/** Samples the message thread's scheduler state every millisecond and
    records how long it stays running at a stretch. */
class BusySampler
{
public:
    explicit BusySampler (int tid)
    {
        const auto path = "/proc/self/task/" + std::to_string (tid) + "/stat";
        fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);

        if (fd >= 0)
            sampler = std::thread ([this] { run(); });
    }

    ~BusySampler() { stop(); }

    void stop()
    {
        done = true;

        if (sampler.joinable())
            sampler.join();

        if (fd >= 0)
            ::close (fd);

        fd = -1;
    }

    /** Stretch lengths in ms, sorted. */
    std::vector<int> stretches()
    {
        stop();
        std::sort (runs.begin(), runs.end());
        return runs;
    }

private:
    void run()
    {
        timespec next {};
        clock_gettime (CLOCK_MONOTONIC, &next);
        int running = 0;

        while (! done.load())
        {
            next.tv_nsec += 1000000;

            if (next.tv_nsec >= 1000000000)
            {
                next.tv_nsec -= 1000000000;
                ++next.tv_sec;
            }

            clock_nanosleep (CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);

            char text[512];
            const auto n = ::pread (fd, text, sizeof (text) - 1, 0);

            if (n <= 0)
                break;

            text[n] = 0;
            // The name in parentheses may hold spaces; the state follows the last one.
            const char* close = std::strrchr (text, ')');
            const bool busy = close != nullptr && close[1] == ' ' && close[2] == 'R';

            if (busy)
            {
                ++running;
            }
            else if (running > 0)
            {
                runs.push_back (running);
                running = 0;
            }
        }
    }

    int fd = -1;
    std::atomic<bool> done { false };
    std::thread sampler;
    std::vector<int> runs;
};

double percentile (const std::vector<int>& sorted, double p)
{
    if (sorted.empty())
        return 0.0;

    const auto i = (size_t) std::min<double> ((double) sorted.size() - 1.0, std::ceil (p * (double) sorted.size()) - 1.0);
    return (double) sorted[std::max<size_t> (0, i)];
}

/** The process's CPU share over a stretch of events, % of one core. */
double measureShare (double seconds)
{
    const double cpuBefore = processCpuSeconds();
    const auto wallBefore = Clock::now();
    runEvents (seconds);
    const double wall = std::chrono::duration<double> (Clock::now() - wallBefore).count();
    return 100.0 * (processCpuSeconds() - cpuBefore) / wall;
}

juce::String percent (double v)
{
    return juce::String (v, 1) + " %";
}

juce::String ms (double v)
{
    return juce::String (juce::roundToInt (v)) + " ms";
}
} // namespace

EditorCostReport measureEditorCost (const juce::File& bundle, const EditorCostOptions& options,
                                    const std::function<void (const juce::String&)>& log)
{
    EditorCostReport report;
    const double seconds = std::max (2.0, options.seconds);
    const int messageTid = (int) ::syscall (SYS_gettid);

    for (const auto& c : options.cases)
    {
        ScreenshotOptions look;
        look.size = c.size;
        look.everyModule = c.everyModule;
        usePrivatePreferences (look);

        juce::String error;
        std::unique_ptr<juce::AudioFormatReader> programme;

        if (options.programme != juce::File() && (programme = openProgramme (options.programme, error)) == nullptr)
            return { false, error, report.rows };

        PlayingTransport transport;
        transport.playing = c.playing;
        auto instance = loadPrepared (bundle, transport, error);

        if (instance == nullptr)
            return { false, error, report.rows };

        EditorCostRow row;
        row.measured = c;

        {
            ProgrammeThread audio (*instance, transport, programme.get());
            audio.startThread (juce::Thread::Priority::high);

            // Not counted: the threads starting and, when stopped, the
            // seconds a meter takes to settle on silence.
            runEvents (4.0);

            {
                // Sampled alike with the editor closed, so the sampler's own
                // cost drops out of the difference.
                BusySampler same (messageTid);
                row.closedPercent = measureShare (seconds);
            }

            {
                // What any window of this size costs here, before a pixel of
                // the editor: the host's and the toolkit's own frame clocks.
                struct Blank : juce::Component
                {
                    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
                } blank;

                blank.setOpaque (true);
                blank.setSize (c.size.x, c.size.y);
                juce::DocumentWindow window ("blank", juce::Colours::black, 0, true);
                window.setUsingNativeTitleBar (false);
                window.setTitleBarHeight (0);
                window.setContentNonOwned (&blank, true);
                window.setTopLeftPosition (0, 0);
                window.setVisible (true);
                runEvents (1.0);
                BusySampler same (messageTid);
                row.blankWindowPercent = measureShare (seconds / 2.0) - row.closedPercent;
                window.clearContentComponent();
            }

            std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());

            if (editor == nullptr)
                return { false, "no editor", report.rows };

            // The pointer rests outside the window, as it does while the
            // engineer works in the host: hover is an interaction, not a state.
            std::system ("xdotool mousemove 1919 1199 >/dev/null 2>&1");

            auto window = std::make_unique<EditorWindow> (*editor);
            runEvents (0.5);
            // A preset size opens at the stored scale; the case asks for this one.
            editor->setSize (c.size.x, c.size.y);
            runEvents (3.5);
            row.shownSize = { editor->getWidth(), editor->getHeight() };

            BusySampler busy (messageTid);
            row.openPercent = measureShare (seconds);
            const auto stretches = busy.stretches();
            row.frames = (int) stretches.size();
            row.frameP50 = percentile (stretches, 0.50);
            row.frameP95 = percentile (stretches, 0.95);
            row.frameP99 = percentile (stretches, 0.99);
            row.frameMax = stretches.empty() ? 0.0 : (double) stretches.back();
            row.residentMb = residentMegabytes();

            window.reset();
            editor.reset();
            audio.stopThread (2000);
        }

        instance->releaseResources();
        instance->setPlayHead (nullptr);
        instance.reset();
        runEvents (0.3);

        log (c.label + " (shown " + juce::String (row.shownSize.x) + " x " + juce::String (row.shownSize.y) + "): editor "
             + percent (row.editorPercent()) + " of a core (open " + percent (row.openPercent) + ", closed " + percent (row.closedPercent)
             + "; a blank window of the size " + percent (row.blankWindowPercent) + "); message thread busy p50 " + ms (row.frameP50) + ", p95 " + ms (row.frameP95) + ", p99 " + ms (row.frameP99) + ", max "
             + ms (row.frameMax) + " over " + juce::String (row.frames) + " stretches; resident " + juce::String (juce::roundToInt (row.residentMb)) + " MB");
        report.rows.push_back (row);
    }

    return report;
}

} // namespace vantor::host
