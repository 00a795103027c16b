/*
 * Measures a plug-in's CPU cost under a host loop paced in real time, using Linux thread
 * statistics. measureCpuLoad first times the loop with no instances as a baseline. Then, for each
 * instance count, it creates fresh instances and measures them playing a generated programme and
 * stopped on silence, each after an unmeasured warm-up. runPaced drives the blocks on its own
 * audio thread while the calling thread pumps the message queue, and it compares per-thread CPU
 * times from /proc before and after. The shared Transport is the play head every instance sees.
 */
#include "CpuLoad.h"
#include "EditorRig.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <map>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

namespace vantor::host
{
namespace
{
using Clock = std::chrono::steady_clock;

// Returns the kernel thread id, as /proc/self/task lists threads, so that the calling thread can
// be left out of the sums.
int currentTid()
{
    return (int) ::syscall (SYS_gettid);
}

/** Seconds each live thread of the process has run, by thread id. */
std::map<int, double> threadCpuSeconds (std::map<int, juce::String>* names = nullptr)
{
    // The first field of a thread's schedstat is its run time in nanoseconds. A thread whose file
    // cannot be read, for example one that ended while being listed, is skipped.
    std::map<int, double> times;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
    {
        std::ifstream in ((entry.getFile().getFullPathName() + "/schedstat").toStdString());
        double ns = 0.0;

        if (! (in >> ns))
            continue;

        const int tid = entry.getFile().getFileName().getIntValue();
        times[tid] = ns * 1.0e-9;

        // Names come from each thread's comm file. Threads that share a name are later summed
        // together.
        if (names != nullptr)
            (*names)[tid] = entry.getFile().getChildFile ("comm").loadFileAsString().trim();
    }

    return times;
}

// Sums the CPU seconds used between the two snapshots by every thread in after, except the skipped
// ones. A thread missing from before counts in full, and one that ended before the second snapshot
// does not count at all.
double sumExcept (const std::map<int, double>& after, const std::map<int, double>& before, std::initializer_list<int> skipped)
{
    double total = 0.0;

    for (const auto& [tid, seconds] : after)
    {
        if (std::find (skipped.begin(), skipped.end(), tid) != skipped.end())
            continue;

        const auto earlier = before.find (tid);
        total += seconds - (earlier != before.end() ? earlier->second : 0.0);
    }

    return total;
}

// This is the play head handed to every instance. The audio thread advances position while
// playing, and the atomics let instances read it from any thread.
struct Transport : juce::AudioPlayHead
{
    std::atomic<bool> playing { true };
    std::atomic<juce::int64> position { 0 };
    double rate = 48000.0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        const auto p = position.load();
        info.setIsPlaying (playing.load());
        info.setTimeInSamples (p);
        info.setTimeInSeconds ((double) p / rate);
        info.setBpm (120.0);
        return info;
    }
};

/** Ten seconds of a mastered-sounding programme: bass, partials and noise,
    moving in level, around -14 LUFS. */
juce::AudioBuffer<float> makeProgramme (double rate, int blockSize)
{
    // Rounds ten seconds down to whole blocks, with at least one block. At 48000 Hz with
    // 512-sample blocks, 480000 / 512 gives 937 blocks, or 479744 samples.
    const int n = std::max (1, (int) (rate * 10.0) / blockSize) * blockSize;
    juce::AudioBuffer<float> programme (2, n);
    // The fixed seed means every run and every instance count gets the same noise.
    juce::Random rng (29);
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    for (int i = 0; i < n; ++i)
    {
        const double t = (double) i / rate;
        // A 0.2 Hz swell scales the signal between 0.2 and 0.9.
        const double swell = 0.55 + 0.35 * std::sin (twoPi * 0.2 * t);
        const double common = 0.45 * std::sin (twoPi * 55.0 * t) + 0.2 * std::sin (twoPi * 440.0 * t) + 0.08 * std::sin (twoPi * 1320.0 * t);
        programme.setSample (0, i, (float) (swell * (common + 0.1 * (rng.nextFloat() - 0.5f))));
        programme.setSample (1, i, (float) (swell * (0.9 * common + 0.1 * (rng.nextFloat() - 0.5f))));
    }

    return programme;
}

// Holds CPU seconds for the whole process, the audio thread and the other threads, measured
// against wall time, plus the number of blocks that missed their deadline.
struct Measured
{
    double wall = 0.0, process = 0.0, audio = 0.0, workers = 0.0;
    int late = 0, blocks = 0;
    std::map<juce::String, double> byThreadName;
};

/** Runs every instance once per block on one thread, paced by the clock. */
Measured runPaced (juce::OwnedArray<juce::AudioPluginInstance>& instances, Transport& transport,
                   const juce::AudioBuffer<float>* programme, const CpuLoadOptions& options, double seconds)
{
    const int block = options.blockSize;
    const auto blockDuration = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> ((double) block / options.sampleRate));
    // For example, 10 s at 48000 Hz in 512-sample blocks is 937.5, which rounds up to 938 blocks.
    const int totalBlocks = (int) std::ceil (seconds * options.sampleRate / (double) block);
    Measured m;

    const int mainTid = currentTid();
    const auto threadsBefore = threadCpuSeconds();
    const double cpuBefore = processCpuSeconds();
    const auto wallBefore = Clock::now();
    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        timespec start {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &start);
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        int read = 0;
        // Deadlines advance in fixed steps from the start, so a late block does not shift the
        // blocks after it. When the loop is behind, sleep_until returns at once and the loop
        // catches up.
        auto deadline = Clock::now() + blockDuration;

        for (int b = 0; b < totalBlocks; ++b)
        {
            for (auto* instance : instances)
            {
                // Each instance gets a fresh copy of the same input, since processBlock works on
                // the buffer in place.
                if (programme != nullptr)
                {
                    // The programme's length is a whole number of blocks.
                    for (int c = 0; c < 2; ++c)
                        buffer.copyFrom (c, 0, *programme, c, read, block);
                }
                else
                {
                    buffer.clear();
                }

                instance->processBlock (buffer, midi);
            }

            // read wraps to the programme's start, and stays at 0 when the input is silence.
            read = programme != nullptr ? (read + block) % programme->getNumSamples() : 0;

            if (transport.playing.load())
                transport.position += block;

            // Checked after processing and before sleeping, so a block counts as late when its
            // work ran past its deadline.
            if (Clock::now() > deadline)
                ++m.late;

            std::this_thread::sleep_until (deadline);
            deadline += blockDuration;
        }

        timespec end {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &end);
        // Reads the CPU time of this thread alone, from its own clock.
        m.audio = (double) (end.tv_sec - start.tv_sec) + (double) (end.tv_nsec - start.tv_nsec) * 1.0e-9;
        // done is set last, after m.audio is written. The join below makes that write visible to
        // the caller.
        done = true;
    });

    // The message thread handles what is posted to it every 20 ms: JUCE's
    // own dispatch loop polls every millisecond, which would cost more than
    // a host's message thread does.
    while (! done.load())
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    audio.join();
    std::map<int, juce::String> names;
    const auto threadsAfter = threadCpuSeconds (&names);

    // Totals every thread except the caller by name. A thread that started during the run counts
    // in full.
    for (const auto& [tid, ran] : threadsAfter)
        if (tid != mainTid)
            m.byThreadName[names[tid]] += ran - (threadsBefore.count (tid) != 0 ? threadsBefore.at (tid) : 0.0);

    m.wall = std::chrono::duration<double> (Clock::now() - wallBefore).count();
    m.process = processCpuSeconds() - cpuBefore;
    // The audio thread has ended, so it is no longer listed.
    m.workers = sumExcept (threadsAfter, threadsBefore, { mainTid });
    m.blocks = totalBlocks;
    return m;
}

CpuLoadReport failed (const juce::String& why)
{
    CpuLoadReport report;
    report.ok = false;
    report.failure = why;
    return report;
}

juce::String percent (double v)
{
    return juce::String (v, 2) + " %";
}
} // namespace

CpuLoadReport measureCpuLoad (const juce::File& bundle, const CpuLoadOptions& options,
                              const std::function<void (const juce::String&)>& log)
{
    CpuLoadReport report;

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());

    // The bundle must hold exactly one plug-in type. None or several produce a failure report.
    if (types.size() != 1)
        return failed ("expected one plug-in in " + bundle.getFullPathName() + ", found " + juce::String (types.size()));

    Transport transport;
    transport.rate = options.sampleRate;
    const auto programme = makeProgramme (options.sampleRate, options.blockSize);
    // The measured run is never shorter than one second.
    const double seconds = std::max (1.0, options.seconds);

    {
        // Runs with no instances but still copies the programme, giving the loop's own cost, which
        // is later subtracted in each row.
        juce::OwnedArray<juce::AudioPluginInstance> none;
        const auto alone = runPaced (none, transport, &programme, options, seconds);
        report.hostLoopPercent = 100.0 * alone.process / alone.wall;
        log ("host loop alone: " + percent (report.hostLoopPercent));
    }

    for (const int count : options.instanceCounts)
    {
        juce::OwnedArray<juce::AudioPluginInstance> instances;

        for (int i = 0; i < count; ++i)
        {
            juce::String error;
            auto instance = format.createInstanceFromDescription (*types[0], options.sampleRate, options.blockSize, error);

            // A failed instance ends the whole measurement with the format's error, and rows
            // already measured are not returned.
            if (instance == nullptr)
                return failed ("could not instantiate: " + error);

            // Sets stereo in and out to match the two-channel buffer that runPaced passes.
            instance->setBusesLayout ({ { juce::AudioChannelSet::stereo() }, { juce::AudioChannelSet::stereo() } });
            instance->setPlayHead (&transport);
            instance->setRateAndBufferSizeDetails (options.sampleRate, options.blockSize);
            instance->prepareToPlay (options.sampleRate, options.blockSize);
            instances.add (std::move (instance));
        }

        // Measures playing first, then stopped. The position is reset before each, so neither
        // state starts at zero.
        for (const bool playing : { true, false })
        {
            transport.playing = playing;
            // Stopped away from the start, where a host leaves the cursor
            // after playing.
            transport.position = (juce::int64) (options.sampleRate * 30.0);

            // Not counted: the first seconds, in which the threads start and
            // the spectrogram's columns pile up for a reader that never
            // comes, and while stopped the seconds a meter takes to settle
            // on silence (windows and filters emptied); a session stays in
            // either state for far longer.
            runPaced (instances, transport, playing ? &programme : nullptr, options, playing ? 4.0 : 5.0);
            // In the measured run, playing feeds the programme and stopped feeds cleared buffers.
            const auto m = runPaced (instances, transport, playing ? &programme : nullptr, options, seconds);

            CpuLoadRow row;
            row.instances = count;
            row.playing = playing;
            row.processPercent = 100.0 * m.process / m.wall;
            row.audioThreadPercent = 100.0 * m.audio / m.wall;
            row.workerPercent = 100.0 * m.workers / m.wall;
            // Removes the host-loop baseline and shares the rest out. For example, process 12.5 %,
            // baseline 0.5 % and 4 instances give 3 % each.
            row.perInstancePercent = (row.processPercent - report.hostLoopPercent) / (double) count;
            row.lateBlocks = m.late;
            row.blocks = m.blocks;
            report.rows.push_back (row);

            log (juce::String (count) + (count == 1 ? " instance, " : " instances, ") + (playing ? "playing: " : "stopped, silent: ")
                 + "process " + percent (row.processPercent) + ", audio thread " + percent (row.audioThreadPercent)
                 + ", other threads " + percent (row.workerPercent) + ", per instance " + percent (row.perInstancePercent)
                 + ", late blocks " + juce::String (row.lateBlocks) + " of " + juce::String (row.blocks));

            juce::String threads;

            for (const auto& [name, secs] : m.byThreadName)
                if (100.0 * secs / m.wall >= 0.01)
                    threads << "  " << name << " " << percent (100.0 * secs / m.wall);

            log ("    other threads:" + threads);
        }

        // releaseResources is called on each instance before the array destroys them at the end of
        // this pass.
        for (auto* instance : instances)
            instance->releaseResources();
    }

    return report;
}

} // namespace vantor::host
