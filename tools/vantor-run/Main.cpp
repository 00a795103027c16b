// vantor-run: drives the plug-in's processor in-process exactly as a host
// would (prepare, processBlock paced in real time on its own thread, a 60 Hz
// reader draining the UI ring as the editor does) and prints the live
// readouts once per second of audio (the peaks of each line are the highest
// of that second).

#include "PluginProcessor.h"
#include "arrangement/OfflineAnalyser.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>

namespace
{
// Upper bound that parse enforces on --speed.
constexpr double maxSpeed = 64.0;
// Rate of the generated programme and Source's rate before a file is opened.
constexpr double programmeRate = 48000.0;

struct Options
{
    bool json = false;
    bool transport = false;
    double speed = 1.0;
    int block = 512;
    juce::String file;
};

void usage()
{
    std::fputs ("usage: vantor-run [--json] [--speed N] [--block N] [--transport] [FILE]\n"
                "Plays FILE (any format JUCE reads) or a generated 20-second programme through\n"
                "the Vantor processor in real time and prints its readouts once a second.\n",
                stderr);
}

// Options may come in any order; the first argument not starting with "--" is the file and a
// second one is an error. On false, error holds the message to print.
bool parse (const juce::StringArray& args, Options& o, juce::String& error)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];

        auto number = [&] (double& out) -> bool
        {
            // Only digits and dots are accepted, so "-1", "1e3" or a following flag such as
            // "--json" fail here rather than being consumed; "0" passes and is rejected further
            // down.
            if (i + 1 >= args.size() || ! args[i + 1].containsOnly ("0123456789.")  || args[i + 1].isEmpty())
            {
                error = a + " needs a positive number";
                return false;
            }

            out = args[++i].getDoubleValue();
            return true;
        };

        if (a == "--json")
            o.json = true;
        else if (a == "--transport")
            o.transport = true;
        else if (a == "--speed")
        {
            if (! number (o.speed))
                return false;
        }
        else if (a == "--block")
        {
            double b = 0.0;
            if (! number (b))
                return false;
            // Truncated toward zero: "--block 512.9" gives 512 and "0.5" gives 0, which the range
            // check below rejects.
            o.block = (int) b;
        }
        else if (a.startsWith ("--"))
        {
            error = "unknown option " + a;
            return false;
        }
        else if (o.file.isEmpty())
            o.file = a;
        else
        {
            error = "more than one file given";
            return false;
        }
    }

    // Written as !(speed > 0) so that 0 is rejected together with the upper limit.
    if (! (o.speed > 0.0) || o.speed > maxSpeed)
    {
        error = "--speed must be above 0 and at most " + juce::String (maxSpeed, 0)
                + ": faster than that the analysis cannot keep up and the numbers would be wrong";
        return false;
    }

    if (o.block < 1 || o.block > 16384)
    {
        error = "--block must be between 1 and 16384";
        return false;
    }

    return true;
}

/** The audio a run plays: a file, or the generated programme (Tech 3341
    case 5 scaled to 20 s: -26, -20 and -26 dBFS of 1 kHz for 6.64, 6.72 and
    6.64 s, integrating to about -23 LUFS). */
class Source
{
public:
    // An empty path selects the generated programme: 20 s at 48 kHz is 960000 frames, with no
    // reader.
    juce::Result open (const juce::String& path)
    {
        if (path.isEmpty())
        {
            rate = programmeRate;
            totalFrames = (juce::int64) (20.0 * rate);
            return juce::Result::ok();
        }

        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);

        // Checked as the offline analyser checks a file: a regular file (a
        // FIFO would stall the run), chunks that fit it, nothing cut off.
        juce::String failure;
        reader = orvale::OfflineAnalyser::openAudioFile (file, failure);

        if (reader == nullptr)
            return juce::Result::fail ("cannot read " + path + ": " + failure);

        if (reader->numChannels < 1 || reader->sampleRate <= 0.0 || reader->lengthInSamples <= 0)
            return juce::Result::fail ("cannot read " + path + ": no audio in it");

        // The plug-in is a stereo effect at 8 to 192 kHz: anything else would
        // be measured after a silent conversion, and the numbers be wrong.
        if (reader->numChannels > 2)
            return juce::Result::fail (path + ": " + juce::String (reader->numChannels)
                                       + " channels; the plug-in meters mono or stereo (vantor-analyse measures the file)");

        if (reader->sampleRate < 8000.0 || reader->sampleRate > 192000.0)
            return juce::Result::fail (path + ": " + juce::String (reader->sampleRate, 0)
                                       + " Hz; the plug-in runs at 8 to 192 kHz (vantor-analyse measures the file)");

        rate = reader->sampleRate;
        totalFrames = reader->lengthInSamples;
        orvale::OfflineAnalyser::watchForEarlyEnd (*reader);
        return juce::Result::ok();
    }

    /** Fills the next block (stereo); returns the frames written, 0 at the end. */
    int next (juce::AudioBuffer<float>& block)
    {
        // The last block is shorter: with a 700-frame block the programme ends after 1371 full
        // blocks and one of 300.
        const auto n = (int) std::min<juce::int64> (block.getNumSamples(), totalFrames - position);

        if (n <= 0)
            return 0;

        if (reader != nullptr)
        {
            // The final argument reads the right channel only when the file has one; a mono file
            // is read into channel 0 and then copied to channel 1, so both inputs carry the same
            // signal.
            reader->read (&block, 0, n, position, true, reader->numChannels > 1);

            if (reader->numChannels == 1)
                block.copyFrom (1, 0, block, 0, 0, n);

            // A compressed file cut short decodes as silence from where its
            // data ends: the run stops there instead of playing it.
            if (orvale::OfflineAnalyser::endedEarly (*reader, position + n))
            {
                truncation = orvale::OfflineAnalyser::describeTruncation (position, totalFrames, rate);
                return 0;
            }
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                const auto t = (double) (position + i) / rate;
                // -26 dBFS up to 6.64 s, -20 dBFS up to 13.36 s (6.64 + 6.72), then -26 dBFS to
                // the end.
                const double dbfs = (t < 6.64 || t >= 13.36) ? -26.0 : -20.0;
                // Amplitude is 10^(dB/20): -20 dBFS gives a peak of 0.1 and -26 dBFS about 0.0501.
                const auto v = (float) (std::pow (10.0, dbfs / 20.0) * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * t));
                block.setSample (0, i, v);
                block.setSample (1, i, v);
            }
        }

        position += n;
        return n;
    }

    double rate = programmeRate;
    juce::int64 totalFrames = 0, position = 0;
    juce::String truncation; // why the audio ended early, if it did

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
};

/** A host transport that plays from 0 s. */
struct PlayingTransport : juce::AudioPlayHead
{
    // Reports a running transport whose time is the number of samples played so far, e.g. 96000
    // samples at 48 kHz gives 2.0 s.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (120.0);
        info.setTimeInSamples (samples.load());
        info.setTimeInSeconds ((double) samples.load() / rate);
        return info;
    }

    std::atomic<juce::int64> samples { 0 };
    double rate = 48000.0;
};

juce::String formatValue (float v, int decimals)
{
    // Values that are not finite or are at or below -120 print as "null" in both outputs, so the
    // -inf of silence becomes null instead of a huge negative number.
    return (! std::isfinite (v) || v <= -120.0f) ? juce::String ("null") : juce::String (v, decimals);
}

// Builds either one JSON object or one fixed-width text line. extra goes in just before the
// closing brace, so in JSON it has to start with a comma.
juce::String reportLine (const orvale::MeteringSnapshot& m, double t, bool json, const juce::String& extra = {})
{
    if (json)
    {
        juce::String s;
        s << "{\"t\":" << juce::String (t, 3)
          << ",\"momentaryLufs\":" << formatValue (m.lufsMomentary, 2)
          << ",\"shortTermLufs\":" << formatValue (m.lufsShortTerm, 2)
          << ",\"integratedLufs\":" << formatValue (m.lufsIntegrated, 2)
          << ",\"loudnessRangeLu\":" << juce::String (m.loudnessRangeLu, 2)
          << ",\"truePeakLeftDbtp\":" << formatValue (m.truePeakLeftDbtp, 2)
          << ",\"truePeakRightDbtp\":" << formatValue (m.truePeakRightDbtp, 2)
          << ",\"truePeakMaxDbtp\":" << formatValue (m.truePeakProgrammeDbtp, 2)
          << ",\"truePeakDbtp\":" << formatValue (m.truePeakRecentDbtp, 2)
          << ",\"samplePeakDbfs\":" << formatValue (m.samplePeakDbfs, 2)
          << ",\"correlation\":" << juce::String (m.correlation, 3)
          << ",\"sideToMidDb\":" << juce::String (m.sideToMidDb, 2)
          << ",\"maxMomentaryLufs\":" << formatValue (m.lufsMomentaryMax, 2)
          << ",\"maxShortTermLufs\":" << formatValue (m.lufsShortTermMax, 2)
          << ",\"plrDb\":" << formatValue (m.plrDb, 2)
          << ",\"psrDb\":" << formatValue (m.psrDb, 2)
          << ",\"rmsDbfs\":" << formatValue (m.rmsProgrammeDbfs, 2)
          << ",\"noiseFloorDbfs\":" << formatValue (m.noiseFloorDbfs, 2) << extra << "}";
        return s;
    }

    // Pads each level to six characters, e.g. -23.0 becomes " -23.0", so the columns line up from
    // line to line.
    auto db = [] (float v) { return formatValue (v, 1).paddedLeft (' ', 6); };
    juce::String s;
    s << "t " << juce::String (t, 1).paddedLeft (' ', 6) << " s   M" << db (m.lufsMomentary) << "  S" << db (m.lufsShortTerm)
      << "  I" << db (m.lufsIntegrated) << " LUFS   LRA " << juce::String (m.loudnessRangeLu, 1) << " LU   TP"
      << db (m.truePeakLeftDbtp) << " /" << db (m.truePeakRightDbtp) << " dBTP (max" << db (m.truePeakProgrammeDbtp) << ")   TP" << db (m.truePeakRecentDbtp) << " dBTP   peak" << db (m.samplePeakDbfs)
      << " dBFS   corr " << juce::String (m.correlation, 2) << "   S/M " << juce::String (m.sideToMidDb, 1) << " dB   max M"
      << db (m.lufsMomentaryMax) << "  max S" << db (m.lufsShortTermMax) << " LUFS   PLR" << db (m.plrDb) << "  PSR" << db (m.psrDb)
      << " dB" << extra;
    return s;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.contains ("--help"))
    {
        usage();
        return 0;
    }

    Options options;
    juce::String error;

    if (! parse (args, options, error))
    {
        std::fprintf (stderr, "vantor-run: %s\n", error.toRawUTF8());
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juceInit;
    Source source;

    if (const auto opened = source.open (options.file); opened.failed())
    {
        std::fprintf (stderr, "vantor-run: %s\n", opened.getErrorMessage().toRawUTF8());
        return 1;
    }

    auto processor = std::make_unique<OrvaleAudioProcessor>();
    processor->getRealTimeAnalyser().setWatched (true); // it prints the readouts as an editor shows them
    // The bus layout and the block size are set before prepareToPlay, matching the blocks the
    // audio thread will pass.
    processor->setPlayConfigDetails (2, 2, source.rate, options.block);
    processor->prepareToPlay (source.rate, options.block);

    PlayingTransport transport;
    transport.rate = source.rate;

    if (options.transport)
        processor->setPlayHead (&transport);

    // Set by the audio thread when the source runs out or the analysis overflows; the reader loop
    // below exits once it sees it.
    std::atomic<bool> finished { false };
    // Wall-clock length of one block, e.g. 512 frames at 48 kHz takes 10.667 ms at speed 1 and
    // 2.667 ms at speed 4.
    const double blockMs = 1000.0 * options.block / source.rate / options.speed;

    // The host's audio thread: blocks paced on the wall clock.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, options.block);
        juce::MidiBuffer midi;
        const double start = juce::Time::getMillisecondCounterHiRes();

        // k counts blocks from 1, so each deadline is the end of block k measured from the start;
        // because deadlines are absolute, oversleeping in one block does not push back the ones
        // after it.
        for (juce::int64 k = 1;; ++k)
        {
            const int n = source.next (block);

            if (n == 0)
                break;

            // Wraps the first n frames of the same storage, so a short last block reaches
            // processBlock with n samples and nothing is allocated.
            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, n);
            processor->processBlock (view, midi);
            // Advanced after processBlock, so during a block the play head reports the time at
            // which that block starts.
            transport.samples += n;

            const double due = start + (double) k * blockMs;
            while (juce::Time::getMillisecondCounterHiRes() < due)
                juce::Thread::sleep (1);

            // Stops at the first block the analysis refused; after the join, main reports this
            // with exit code 3.
            if (processor->getRealtimeMonitoring().analysisQueueOverflows.load() > 0)
                break;
        }

        finished = true;
    });

    // The editor's side: a 60 Hz reader printing once per second of audio.
    // Each line's peaks are the highest of its second (every record's, folded),
    // the rest are the newest record's.
    double nextReport = 1.0;
    orvale::UiSnapshot ui;
    orvale::MeteringSnapshot second;
    bool secondStarted = false;

    while (! finished)
    {
        juce::Thread::sleep (16);

        while (processor->getUiSnapshotRing().pop (ui))
        {
            // t is the time at which the record's block ends.
            const double t = (double) (ui.samplePosition + ui.blockSize) / source.rate;
            auto folded = ui.metering;

            // Folds the peaks of this second's earlier records into the newest one, so a line's
            // peak values cover its whole second.
            if (secondStarted)
                folded.foldEarlierPeaks (second);

            second = folded;
            secondStarted = true;

            // The small epsilon lets a block that ends exactly on a whole second count as having
            // reached it despite rounding in the division.
            if (t + 1.0e-9 >= nextReport)
            {
                std::printf ("%s\n", reportLine (second, t, options.json).toRawUTF8());
                std::fflush (stdout);
                // With 512-frame blocks at 48 kHz, block 94 ends at 1.00267 s and prints the first
                // line, and the next is due at 2.0 s; if t has jumped past several seconds, the
                // seconds in between are skipped rather than printed.
                nextReport = std::floor (t) + 1.0;
                secondStarted = false;
            }
        }
    }

    audio.join();

    // A file that ends early exits with 1 and its description, and no final line is printed.
    if (source.truncation.isNotEmpty())
    {
        std::fprintf (stderr, "vantor-run: %s: %s\n", options.file.toRawUTF8(), source.truncation.toRawUTF8());
        // The play head is cleared before returning because transport, declared after processor,
        // is destroyed before it.
        processor->setPlayHead (nullptr);
        return 1;
    }

    const auto overflows = processor->getRealtimeMonitoring().analysisQueueOverflows.load();

    if (overflows > 0)
    {
        std::fprintf (stderr, "vantor-run: the analysis could not keep up at --speed %g (%llu blocks refused); "
                              "use a lower speed\n", options.speed, (unsigned long long) overflows);
        processor->setPlayHead (nullptr);
        return 3;
    }

    // Let the worker finish the last blocks, then report its final readouts.
    juce::Thread::sleep (150);
    // The final line is read from the analyser's own snapshot rather than from the UI ring.
    const auto final = processor->getRealTimeAnalyser().getSnapshot().loadReadouts();
    // Time of everything played, e.g. 960000 frames at 48 kHz gives 20.0 s.
    const double t = (double) source.position / source.rate;
    // The JSON form can state zero overflows because any overflow has already returned with code
    // 3.
    const auto extra = options.json ? juce::String (",\"final\":true,\"analysisOverflows\":0") : juce::String ("   (final)");
    std::printf ("%s\n", reportLine (final, t, options.json, extra).toRawUTF8());

    processor->setPlayHead (nullptr);
    processor.reset();
    return 0;
}
