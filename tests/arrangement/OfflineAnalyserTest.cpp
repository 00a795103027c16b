/*
 * Drives OfflineAnalyser end to end on WAV and FLAC files written to a scratch folder. It checks
 * readings such as loudness, peaks, band levels and correlation, the cache keyed by content and
 * configuration, progress and completion callbacks, and refusals with a failure text. Missing,
 * damaged, truncated and implausible files are all covered. Asynchronous requests are checked for
 * superseding, cancelling, shutdown and closing while a read is stalled, using a static count of
 * running requests. Each analyser shares its cache with the test, so hits and sizes can be checked
 * directly.
 */
#include "arrangement/CancellableInputStream.h"
#include "arrangement/OfflineAnalyser.h"
#include "services/VantorAnalytics.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestHost.h"
#include "support/WavFiles.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <vector>

using orvale::AnalysisCache;
using orvale::AnalysisResult;
using orvale::OfflineAnalyser;

namespace
{
// Created once per process under a name that does not yet exist; tests reuse file names such as
// cut.wav and simply overwrite them.
juce::File tempDir()
{
    static const auto dir = []
    {
        auto d = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("offline", {});
        d.createDirectory();
        return d;
    }();
    return dir;
}

/** Writes a 32-bit float WAV (so full-scale samples stay exactly 1.0). */
juce::File writeWav (const juce::String& name, const juce::AudioBuffer<float>& audio, double rate = 48000.0)
{
    return vantor::test::writeWav (tempDir().getChildFile (name), audio, rate);
}

// Always sampled at 48 kHz, whatever rate the file is later written at. The second channel, if
// any, is the first times rightSign, so -1 makes it an exact inversion.
juce::AudioBuffer<float> sine (int channels, double seconds, double frequency = 1000.0, float gain = 0.5f, float rightSign = 1.0f)
{
    const auto n = (int) (seconds * 48000.0);
    juce::AudioBuffer<float> b (channels, n);
    for (int i = 0; i < n; ++i)
    {
        const auto v = gain * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / 48000.0);
        b.setSample (0, i, v);
        if (channels > 1)
            b.setSample (1, i, rightSign * v);
    }
    return b;
}
} // namespace

TEST (OfflineAnalyser, ConfigurationHash)
{
    // The text lists the three band upper limits, the FFT order and the analyser version, with six
    // decimals for the limits. The hash is pinned, so changing any default changes the configHash
    // of every identity.
    const OfflineAnalyser::Config defaults;
    EXPECT_EQ (OfflineAnalyser::configHashText (defaults),
               "bassUpperHz=250.000000;midUpperHz=4000.000000;highUpperHz=16000.000000;fftOrder=12;analyzerVersion=1.0.0;");
    EXPECT_EQ (OfflineAnalyser::computeConfigHash (defaults), "35ea7ebac99602b1885fe328656fa426b4ea77d7bef259ea7b5559b93830b41d");
}

TEST (OfflineAnalyser, SignalsGiveTheirProperties)
{
    AnalysisCache cache;
    OfflineAnalyser analyser (cache);

    struct Case { const char* name; int channels; float rightSign; double correlation; };

    // Mono, identical stereo and inverted stereo should give correlation 1, 1 and -1; mono counts
    // as fully correlated.
    for (auto c : { Case { "mono", 1, 1.0f, 1.0 }, Case { "identical", 2, 1.0f, 1.0 }, Case { "opposite", 2, -1.0f, -1.0 } })
    {
        const auto r = analyser.analyseFileSync (writeWav (juce::String (c.name) + ".wav", sine (c.channels, 3.0, 1000.0, 0.5f, c.rightSign)));
        ASSERT_TRUE (r.completed) << c.name;
        EXPECT_NEAR (r.correlation, c.correlation, 1e-6) << c.name;
        EXPECT_EQ (r.channels, c.channels);
        EXPECT_NEAR (r.durationSeconds, 3.0, 1e-9);
        // A sine of gain 0.5 peaks at 20 log10 0.5 ≈ -6.02 dBFS, and any sine's peak sits √2 above
        // its RMS, giving a crest of 3.01 dB.
        EXPECT_NEAR (r.samplePeakDbfs, -6.02, 0.01) << c.name;
        EXPECT_NEAR (r.crestDb, 3.01, 0.02) << c.name;
        if (c.rightSign > 0.0f)
        {
            // 1 kHz lies between the 250 Hz bass limit and the 4000 Hz mid limit, so the mid band
            // must stand more than 20 dB above the others.
            EXPECT_GT (r.midDb, r.bassDb + 20.0) << c.name;
            EXPECT_GT (r.midDb, r.highDb + 20.0) << c.name;
        }
        else
        {
            // The mono sum of opposite channels is silence in every band:
            // no reading, not a floor value that would print as one.
            EXPECT_TRUE (std::isnan (r.midDb));
            EXPECT_TRUE (std::isnan (r.bassDb));
        }
        EXPECT_EQ (r.clippedSamples, 0);
        EXPECT_TRUE (std::isnan (r.unusedLevel));
    }

    // A stereo -23 dBFS sine integrates to -23 LUFS.
    const auto loud = analyser.analyseFileSync (writeWav ("ebu.wav", sine (2, 20.0, 1000.0, (float) std::pow (10.0, -23.0 / 20.0))));
    EXPECT_NEAR (loud.integratedLufs, -23.0, 0.1);
    EXPECT_NEAR (loud.shortTermLufs, -23.0, 0.1);
    EXPECT_NEAR (loud.truePeakDbtp, -23.0, 0.3);
}

TEST (OfflineAnalyser, EachToneLandsInItsBand)
{
    AnalysisCache cache;
    OfflineAnalyser analyser (cache);

    // Levels are FFT energies, not dBFS: compare with the 1 kHz tone's own
    // band. Band 3 means above the high limit, where nothing counts.
    struct Case { double hz; int band; };
    // The reference is the mid level of a 1 kHz tone at the same gain and length, so each tone's
    // own band is compared with an equal tone.
    const auto reference = analyser.analyseFileSync (writeWav ("tone-reference.wav", sine (1, 2.0))).midDb;

    // 100 Hz falls in bass, 1 kHz in mid, 8 kHz in high, and 20 kHz lies above the 16 kHz high
    // limit, where all three bands must read at least 50 dB under the reference.
    for (auto c : { Case { 100.0, 0 }, Case { 1000.0, 1 }, Case { 8000.0, 2 }, Case { 20000.0, 3 } })
    {
        const auto r = analyser.analyseFileSync (writeWav ("tone" + juce::String ((int) c.hz) + ".wav", sine (1, 2.0, c.hz)));
        ASSERT_TRUE (r.completed) << c.hz;
        const double levels[] { r.bassDb, r.midDb, r.highDb };

        for (int b = 0; b < 3; ++b)
            if (b == c.band)
                EXPECT_NEAR (levels[b], reference, 1.0) << c.hz << " Hz, band " << b;
            else
                EXPECT_LT (levels[b], reference - 50.0) << c.hz << " Hz, band " << b;
    }
}

TEST (OfflineAnalyser, SyncProgressRisesToOneAndAHitReportsNoAnalysis)
{
    AnalysisCache cache;
    OfflineAnalyser analyser (cache);
    const auto file = writeWav ("progress.wav", sine (2, 5.0)); // several read blocks

    std::vector<float> seen;
    // Starts true so that the check below proves a miss writes false through the out parameter.
    bool fromCache = true;
    const auto first = analyser.analyseFileSync (file, {}, [&] (float p) { seen.push_back (p); }, fromCache);

    ASSERT_TRUE (first.completed);
    EXPECT_FALSE (fromCache);
    ASSERT_GE (seen.size(), 4u);
    // Progress reports 0.05 and then 0.1 first, never goes back, and ends at exactly 1.0.
    EXPECT_EQ (seen.front(), 0.05f);
    EXPECT_EQ (seen[1], 0.1f);
    EXPECT_EQ (seen.back(), 1.0f);
    EXPECT_TRUE (std::is_sorted (seen.begin(), seen.end()));

    seen.clear();
    // The same file again is a cache hit: same identity and reading, fromCache true, and a single
    // 0.05 progress step with nothing after it.
    const auto second = analyser.analyseFileSync (file, {}, [&] (float p) { seen.push_back (p); }, fromCache);

    EXPECT_TRUE (fromCache);
    EXPECT_EQ (second.identity, first.identity);
    EXPECT_EQ (second.integratedLufs, first.integratedLufs);
    EXPECT_EQ (seen, std::vector<float> { 0.05f });
}

TEST (OfflineAnalyser, FullScaleSamplesCountAsClipped)
{
    juce::AudioBuffer<float> b (2, 48000);
    b.clear();
    // Ten samples alternate between +1.0 and -1.0; the 0.9999 on the right channel is just under
    // full scale and must not count.
    for (int i = 0; i < 10; ++i)
        b.setSample (0, 1000 + i, i % 2 ? -1.0f : 1.0f);
    b.setSample (1, 5, 0.9999f);

    AnalysisCache cache;
    OfflineAnalyser analyser (cache);
    const auto r = analyser.analyseFileSync (writeWav ("clips.wav", b));
    ASSERT_TRUE (r.completed);
    EXPECT_EQ (r.clippedSamples, 10);
    EXPECT_NEAR (r.samplePeakDbfs, 0.0, 1e-9);
}

TEST (OfflineAnalyser, EmptyAndDamagedFiles)
{
    AnalysisCache cache;
    OfflineAnalyser analyser (cache);

    // A WAV with no frames still completes, with duration 0, but its readings stay NaN rather than
    // showing a floor.
    const auto empty = analyser.analyseFileSync (writeWav ("empty.wav", juce::AudioBuffer<float> (2, 0)));
    EXPECT_TRUE (empty.completed);
    EXPECT_EQ (empty.durationSeconds, 0.0);
    EXPECT_TRUE (std::isnan (empty.integratedLufs));
    EXPECT_TRUE (std::isnan (empty.samplePeakDbfs));

    const auto garbage = tempDir().getChildFile ("garbage.wav");
    // Text behind a RIFF tag is not a readable WAV, so the result reports failure and no channels.
    garbage.replaceWithText ("RIFF not really a wave file");
    const auto g = analyser.analyseFileSync (garbage);
    EXPECT_FALSE (g.completed);
    EXPECT_EQ (g.channels, 0);

    // A WAV cut off in the middle of its data.
    const auto whole = writeWav ("whole.wav", sine (2, 2.0));
    juce::MemoryBlock bytes;
    whole.loadFileAsData (bytes);
    const auto cut = tempDir().getChildFile ("cut.wav");
    // Keeping a third of the bytes plus one leaves about a third of the 768000 data bytes. At 8
    // bytes a stereo float frame that is roughly 32000 frames, about 0.67 s, shown as 0:00.7.
    cut.replaceWithData (bytes.getData(), bytes.getSize() / 3 + 1);
    const auto c = analyser.analyseFileSync (cut);
    // The whole file is analysed after its cut copy and must still complete.
    const auto full = analyser.analyseFileSync (whole);

    // A file cut short is a failure that says where the audio ends: never
    // padded with silence, never passed off as the whole file.
    EXPECT_FALSE (c.completed);
    EXPECT_EQ (c.failure, "truncated: the audio ends at 0:00.7 of 0:02.0");
    EXPECT_TRUE (full.completed);

    // Cut right after the data chunk's header: a header claiming 2 s, no audio.
    const auto* raw = static_cast<const char*> (bytes.getData());
    // std::search finds the first "data" in the bytes. Keeping 8 more bytes keeps the chunk's id
    // and size field, so the header promises 2 s while no frame follows.
    const auto data = std::search (raw, raw + bytes.getSize(), "data", "data" + 4);
    ASSERT_NE (data, raw + bytes.getSize());
    const auto headerOnly = tempDir().getChildFile ("header-only.wav");
    headerOnly.replaceWithData (raw, (size_t) (data - raw) + 8);
    const auto h = analyser.analyseFileSync (headerOnly);
    EXPECT_FALSE (h.completed);
    EXPECT_EQ (h.failure, "truncated: the audio ends at 0:00.0 of 0:02.0");

    EXPECT_FALSE (analyser.analyseFileSync (tempDir().getChildFile ("missing.wav")).completed);
}

TEST (OfflineAnalyser, ImplausibleHeadersAreRefusedAndWideFilesMeasured)
{
    AnalysisCache cache;
    OfflineAnalyser analyser (cache);

    // Three channels: no layout BS.1770 weighs, so no loudness to report.
    auto three = sine (2, 3.0, 1000.0, (float) std::pow (10.0, -23.0 / 20.0));
    // setSize keeps the two stereo channels and adds a cleared third one.
    three.setSize (3, three.getNumSamples(), true, true);
    const auto wide = analyser.analyseFileSync (writeWav ("three.wav", three));
    EXPECT_FALSE (wide.completed);
    // describeFailure names the channel count and lists the layouts that are accepted.
    EXPECT_EQ (OfflineAnalyser::describeFailure (tempDir().getChildFile ("three.wav")),
               "unsupported: 3 channels (mono, stereo, 5.0, 5.1 or 7.1)");

    // More channels than any block buffer should be sized for.
    const auto many = writeWav ("many.wav", juce::AudioBuffer<float> (OfflineAnalyser::maxChannels + 1, 4800));
    EXPECT_FALSE (analyser.analyseFileSync (many).completed);

    // A rate of a megahertz, patched into an otherwise sound header.
    const auto source = writeWav ("rate.wav", sine (2, 0.5));
    juce::MemoryBlock bytes;
    source.loadFileAsData (bytes);
    auto* raw = static_cast<char*> (bytes.getData());
    const auto fmt = std::search (raw, raw + bytes.getSize(), "fmt ", "fmt " + 4);
    ASSERT_NE (fmt, raw + bytes.getSize());
    // swapIfBigEndian produces the little-endian bytes WAV stores, on either kind of host.
    const juce::uint32 megahertz = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 1000000);
    std::memcpy (fmt + 12, &megahertz, 4); // chunk id, size, format tag, channels, then the rate
    const auto fast = tempDir().getChildFile ("megahertz.wav");
    fast.replaceWithData (bytes.getData(), bytes.getSize());

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> check (formats.createReaderFor (fast));
    ASSERT_NE (check, nullptr);
    ASSERT_EQ (check->sampleRate, 1000000.0); // the patch landed where the reader looks
    // The reader accepts a 1 MHz rate, so checkSupported must refuse it by naming the sample rate.
    EXPECT_TRUE (OfflineAnalyser::checkSupported (*check).contains ("sample rate"));
    EXPECT_FALSE (analyser.analyseFileSync (fast).completed);

    // A rate of 2 Hz: libebur128's 100 ms block would hold no sample and its
    // loop never end.
    const juce::uint32 two = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 2);
    // The same buffer is patched again, now with 2 Hz, which is below the accepted range given in
    // the failure text.
    std::memcpy (fmt + 12, &two, 4);
    const auto slow = tempDir().getChildFile ("two-hertz.wav");
    slow.replaceWithData (bytes.getData(), bytes.getSize());
    const auto crawl = analyser.analyseFileSync (slow);
    EXPECT_FALSE (crawl.completed);
    EXPECT_EQ (crawl.failure, "unsupported: sample rate 2 Hz (8000 to 768000)");

    // A sample size the reader opens but cannot decode: 12 bits instead of 32.
    juce::MemoryBlock original;
    source.loadFileAsData (original);
    raw = static_cast<char*> (original.getData());
    const juce::uint16 twelve = juce::ByteOrder::swapIfBigEndian ((juce::uint16) 12);
    // A fresh copy of the bytes keeps a sound rate. The bits-per-sample field lies 22 bytes past
    // the chunk id, after the rate, byte rate and block align.
    std::memcpy (std::search (raw, raw + original.getSize(), "fmt ", "fmt " + 4) + 22, &twelve, 2);
    const auto odd = tempDir().getChildFile ("twelve-bit.wav");
    odd.replaceWithData (original.getData(), original.getSize());

    check.reset (formats.createReaderFor (odd));
    ASSERT_NE (check, nullptr);
    ASSERT_EQ (check->bitsPerSample, 12u); // the patch landed where the reader looks
    EXPECT_TRUE (OfflineAnalyser::checkSupported (*check).contains ("12-bit"));
    EXPECT_FALSE (analyser.analyseFileSync (odd).completed);
}

TEST (OfflineAnalyser, SecondAnalysisComesFromTheCache)
{
    AnalysisCache cache;
    OfflineAnalyser analyser (cache);
    const auto file = writeWav ("cached.wav", sine (2, 2.0));

    std::vector<std::pair<AnalysisResult, bool>> completions;
    auto record = [&] (const AnalysisResult& r, bool fromCache) { completions.push_back ({ r, fromCache }); };

    // analyseFile returns at once and reports through the callback, where fromCache tells a fresh
    // analysis from a hit. The second request waits for the first to complete, so it finds the
    // stored result.
    analyser.analyseFile (file, record);
    ASSERT_TRUE (vantor::test::waitUntil ([&] { return completions.size() == 1; }));
    analyser.analyseFile (file, record);
    ASSERT_TRUE (vantor::test::waitUntil ([&] { return completions.size() == 2; }));

    EXPECT_FALSE (completions[0].second);
    EXPECT_TRUE (completions[1].second);
    EXPECT_EQ (completions[0].first.identity, completions[1].first.identity);
    // The identity pairs a 64-character hex content hash with the hash of the default
    // configuration, and the one cache entry is shared with the synchronous call below.
    EXPECT_EQ (completions[0].first.identity.configHash, OfflineAnalyser::computeConfigHash ({}));
    EXPECT_EQ (completions[0].first.identity.contentHash.length(), 64);
    EXPECT_EQ (cache.size(), 1u);

    const auto sync = analyser.analyseFileSync (file);
    EXPECT_EQ (sync.identity, completions[0].first.identity);
}

TEST (OfflineAnalyser, OnlyTheNewestRequestCompletes)
{
    AnalysisCache cache;
    OfflineAnalyser analyser (cache);
    const auto first = writeWav ("first.wav", sine (2, 20.0));
    const auto second = writeWav ("second.wav", sine (2, 1.0, 440.0));

    juce::StringArray delivered;
    analyser.analyseFile (first, [&] (const AnalysisResult&, bool) { delivered.add ("first"); });
    // The second request is made while the first, a 20 s file, is still running, and must replace
    // it.
    analyser.analyseFile (second, [&] (const AnalysisResult&, bool) { delivered.add ("second"); });

    ASSERT_TRUE (vantor::test::waitUntil ([&] { return delivered.contains ("second"); }));
    // A condition that never holds turns waitUntil into a 200 ms pause, leaving time for a late
    // delivery of the first request to show up.
    vantor::test::waitUntil ([] { return false; }, 200);
    EXPECT_EQ (delivered, juce::StringArray ({ "second" }));
}

TEST (OfflineAnalyser, CancelAndShutdownDeliverNothing)
{
    // The count of active background actors is noted first, so the end can check that the analyser
    // leaves none behind.
    const int actorsBefore = orvale::diagnostics::BackgroundRegistry::get().getActiveActorCount();
    AnalysisCache cache;
    const auto file = writeWav ("long.wav", sine (2, 60.0));
    int delivered = 0;

    {
        OfflineAnalyser analyser (cache);
        analyser.analyseFile (file, [&] (const AnalysisResult&, bool) { ++delivered; });
        const auto start = juce::Time::getMillisecondCounterHiRes();
        // cancelCurrent must return within 2 s even on a 60 s file and leave the analyser idle;
        // shutdown must do the same, and requests after it are ignored.
        analyser.cancelCurrent();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 2000.0);
        EXPECT_FALSE (analyser.isBusy());

        analyser.analyseFile (file, [&] (const AnalysisResult&, bool) { ++delivered; });
        analyser.shutdown();
        EXPECT_FALSE (analyser.isBusy());

        analyser.analyseFile (file, [&] (const AnalysisResult&, bool) { ++delivered; }); // ignored after shutdown
        EXPECT_FALSE (analyser.isBusy());
        // A 300 ms pause lets any stray completion arrive before the analyser is destroyed at the
        // end of the scope.
        vantor::test::waitUntil ([] { return false; }, 300);
    }

    EXPECT_EQ (delivered, 0);
    EXPECT_EQ (orvale::diagnostics::BackgroundRegistry::get().getActiveActorCount(), actorsBefore);
}

TEST (OfflineAnalyser, RecordsStartsCompletionsFailuresAndInterruptions)
{
    vantor::test::LoopbackHttpServer server;
    orvale::Preferences preferences;
    // Telemetry is switched on and the client points at a local loopback server, so every event
    // sent is recorded as an HTTP request.
    preferences.setTelemetryEnabled (true, true);
    PosthogClient client ("key", server.url());
    AnalysisCache cache;
    const auto good = writeWav ("tracked.wav", sine (2, 1.0));
    const auto damaged = tempDir().getChildFile ("damaged.wav");
    damaged.replaceWithText ("RIFF this is not audio at all");
    const auto longer = writeWav ("tracked-long.wav", sine (2, 60.0));

    {
        VantorAnalytics analytics (client, preferences);
        OfflineAnalyser analyser (cache);
        analyser.analytics = &analytics;
        int delivered = 0;
        auto count = [&] (const AnalysisResult&, bool) { ++delivered; };

        // The four requests are, in order, a fresh analysis, a cache hit, a damaged file, and a 60
        // s file cancelled at once.
        analyser.analyseFile (good, count);
        ASSERT_TRUE (vantor::test::waitUntil ([&] { return delivered == 1; }));
        analyser.analyseFile (good, count);
        ASSERT_TRUE (vantor::test::waitUntil ([&] { return delivered == 2; }));
        analyser.analyseFile (damaged, count);
        ASSERT_TRUE (vantor::test::waitUntil ([&] { return ! analyser.isBusy(); }));
        vantor::test::waitUntil ([] { return false; }, 100); // the failure is recorded on the message thread
        analyser.analyseFile (longer, count);
        analyser.cancelCurrent();
        analyser.shutdown();
    }

    juce::StringArray events;

    // Each request body is JSON. The event name is extended with cached or analysed when
    // from_cache is present and with error_type when one is given, so the list shows one start and
    // one outcome per request.
    for (const auto& r : server.requests())
    {
        juce::var body;
        ASSERT_TRUE (juce::JSON::parse (juce::String (r.body), body).wasOk());
        auto text = body["event"].toString();

        if (body["properties"].hasProperty ("from_cache"))
            text << ((bool) body["properties"]["from_cache"] ? " cached" : " analysed");

        if (body["properties"].hasProperty ("error_type"))
            text << " " << body["properties"]["error_type"].toString();

        events.add (text);
    }

    EXPECT_EQ (events, juce::StringArray ({ "analysis_started", "analysis_completed analysed", "analysis_started", "analysis_completed cached",
                                            "analysis_started", "analysis_failed unreadable_file", "analysis_started",
                                            "analysis_failed analysis_interrupted" }))
        << events.joinIntoString (", ");
}

TEST (OfflineAnalyser, ContentHashIsSha256OfTheInterleavedFloats)
{
    juce::AudioBuffer<float> audio (2, 70000); // more than one 65536-frame block
    juce::Random rng (11);
    juce::MemoryOutputStream bytes;

    // Random values from a fixed seed fill both channels. The expected bytes are the same floats
    // written frame by frame, left then right.
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
        {
            const float v = rng.nextFloat() - 0.5f;
            audio.setSample (c, i, v);
        }

    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            bytes.writeFloat (audio.getSample (c, i)); // little-endian

    juce::WavAudioFormat wav;
    // The reader is given ownership of its file stream, and the hash must match SHA-256 over the
    // interleaved bytes as hex text.
    auto reader = std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (new juce::FileInputStream (writeWav ("hash.wav", audio)), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (OfflineAnalyser::computePcmHash (*reader), juce::SHA256 (bytes.getData(), bytes.getDataSize()).toHexString());
}

namespace
{
/** A file's stream whose first read waits until the test releases it: a
    decoder stuck on slow or stalled storage. */
class StalledStream : public juce::InputStream
{
public:
    StalledStream (std::unique_ptr<juce::InputStream> s, std::shared_ptr<juce::WaitableEvent> r, std::shared_ptr<std::atomic<bool>> e)
        : source (std::move (s)), release (std::move (r)), entered (std::move (e))
    {
    }

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 p) override { return source->setPosition (p); }

    // Every read marks entered and then waits, at most 20 s, for release before passing the read
    // on.
    int read (void* dest, int bytes) override
    {
        *entered = true;
        release->wait (20000);
        return source->read (dest, bytes);
    }

private:
    // The stream holds its own shared_ptr to release and entered, so both outlive the analyser and
    // the lambda that made the stream, even if those are destroyed during a read.
    std::unique_ptr<juce::InputStream> source;
    std::shared_ptr<juce::WaitableEvent> release;
    std::shared_ptr<std::atomic<bool>> entered;
};
} // namespace

TEST (OfflineAnalyser, ClosingWhileAReadIsBlockedNeitherWaitsNorKills)
{
    // The editor closes (and the processor with its cache goes) while the
    // decoder is stuck in a read: the close returns at once, and the request
    // ends on its own once the read comes back, touching nothing freed and
    // delivering nothing.
    const auto file = writeWav ("stalled.wav", sine (2, 2.0));
    // true makes the event manual-reset, so one signal frees the blocked read and every read that
    // follows.
    auto release = std::make_shared<juce::WaitableEvent> (true);
    auto entered = std::make_shared<std::atomic<bool>> (false);
    int delivered = 0, failures = 0;

    for (const bool destroy : { false, true })
    {
        SCOPED_TRACE (destroy ? "analyser destroyed" : "request cancelled");
        // Both passes reuse the same event and flag, so each pass starts by resetting them.
        release->reset();
        *entered = false;
        auto cache = std::make_unique<AnalysisCache>();
        auto analyser = std::make_unique<OfflineAnalyser> (*cache);
        // openStream is replaced so that every file the analyser opens comes through a
        // StalledStream.
        analyser->openStream = [release, entered] (const juce::File& f) -> std::unique_ptr<juce::InputStream>
        {
            return std::make_unique<StalledStream> (f.createInputStream(), release, entered);
        };

        // The last callback counts reported failures; neither a cancel nor a destroyed analyser
        // may report one.
        analyser->analyseFile (file, [&] (const AnalysisResult&, bool) { ++delivered; }, {}, {},
                               [&] (const juce::String&) { ++failures; });
        // Waiting until a read is entered ensures the request is stuck inside the decoder when the
        // close or cancel happens.
        ASSERT_TRUE (vantor::test::waitUntil ([&] { return entered->load(); }));

        const auto start = juce::Time::getMillisecondCounterHiRes();

        if (destroy)
        {
            // The analyser goes first, then the cache it refers to, while the read still blocks.
            analyser.reset();
            cache.reset();
        }
        else
        {
            analyser->cancelCurrent();
        }

        // A hang check, not a speed goal: the old stop waited 2 s and then
        // killed the thread, which took the host down.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
        // The request keeps running after the close, counted by the static getRunningRequestCount,
        // until its read returns.
        EXPECT_EQ (OfflineAnalyser::getRunningRequestCount(), 1);

        // Once released, the read finishes and the request must wind down on its own within 5 s.
        // The extra 100 ms gives any late delivery a chance to show.
        release->signal();
        EXPECT_TRUE (vantor::test::waitUntil ([] { return OfflineAnalyser::getRunningRequestCount() == 0; }, 5000));
        vantor::test::waitUntil ([] { return false; }, 100);
    }

    EXPECT_EQ (delivered, 0);
    EXPECT_EQ (failures, 0);
}

TEST (OfflineAnalyser, AStoppedReadEndsWithinItsPiece)
{
    // A decoder that asks for a large read gets it in pieces, and none after
    // the stop.
    std::atomic<bool> go { true };
    juce::MemoryBlock data (1 << 20, true);
    // While the predicate returns true, a 200000-byte request is served in full.
    orvale::CancellableInputStream stream (std::make_unique<juce::MemoryInputStream> (data, false), [&] { return go.load(); });
    std::vector<char> buffer (1 << 20);
    EXPECT_EQ (stream.read (buffer.data(), 200000), 200000);
    go = false;
    // Once the predicate returns false the next read yields nothing, and the stream reports both
    // cancellation and exhaustion, so a decoder sees an end of input.
    EXPECT_EQ (stream.read (buffer.data(), 200000), 0);
    EXPECT_TRUE (stream.wasCancelled());
    EXPECT_TRUE (stream.isExhausted());
}

namespace
{
/** A stereo (or wider) 1 kHz sine at rate, each channel at its own gain. */
juce::AudioBuffer<float> sineAt (double rate, const std::vector<float>& gains, double seconds = 4.0)
{
    // There are n frames at the given rate, so seconds stays the real length whatever rate is
    // chosen.
    const auto n = (int) (seconds * rate);
    juce::AudioBuffer<float> b ((int) gains.size(), n);

    for (int i = 0; i < n; ++i)
    {
        const auto v = (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / rate);

        for (size_t c = 0; c < gains.size(); ++c)
            b.setSample ((int) c, i, gains[c] * v);
    }

    return b;
}

juce::File makeFifo (const juce::String& name)
{
    const auto f = tempDir().getChildFile (name);
    f.deleteFile();
    // mkfifo creates a named pipe; any existing file of that name is deleted first so that the
    // call can succeed.
    EXPECT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0644), 0);
    return f;
}
} // namespace

TEST (OfflineAnalyser, MultichannelFilesAreWeighedByBs1770)
{
    // A 1 kHz sine of peak A in one channel of weight 1 reads 20 log10 (A)
    // - 3.01 LUFS; each channel adds its weight (1.0 for L, R and C, 1.41
    // for a surround, nothing for the LFE).
    AnalysisCache cache;
    OfflineAnalyser analyser (cache);
    const float a = juce::Decibels::decibelsToGain (-23.0f);
    struct Case { const char* what; std::vector<float> gains; double weights; };

    // The LFE is the fourth of six channels in 5.1. With all six at -23 dBFS the weights sum to 1
    // + 1 + 1 + 0 + 1.41 + 1.41 = 5.82, so the reading is -23 - 3.01 + 10 log10 5.82 ≈ -18.36
    // LUFS.
    for (const auto& c : { Case { "5.1, centre only", { 0, 0, a, 0, 0, 0 }, 1.0 }, Case { "5.1, all six", { a, a, a, a, a, a }, 5.82 },
                           Case { "5.1, LFE only", { 0, 0, 0, a, 0, 0 }, 0.0 }, Case { "5.0, surrounds", { 0, 0, 0, a, a }, 2.82 },
                           Case { "7.1, side surround", { 0, 0, 0, 0, 0, 0, 0, a }, 1.41 }, Case { "mono", { a }, 1.0 } })
    {
        SCOPED_TRACE (c.what);
        const auto r = analyser.analyseFileSync (writeWav (juce::String (c.what).replace (" ", "").replace (",", "") + ".wav", sineAt (48000.0, c.gains)));
        ASSERT_TRUE (r.completed);

        if (c.weights == 0.0)
            EXPECT_TRUE (std::isnan (r.integratedLufs)); // the LFE alone has no loudness
        else
            EXPECT_NEAR (r.integratedLufs, -23.0 - 3.0103 + 10.0 * std::log10 (c.weights), 0.1);

        EXPECT_NEAR (r.samplePeakDbfs, -23.0, 0.01); // peaks count on every channel
    }
}

TEST (OfflineAnalyser, RatesAboveTheHostsAreMeasuredAtTheirOwn)
{
    AnalysisCache cache;
    OfflineAnalyser analyser (cache);
    const float a = juce::Decibels::decibelsToGain (-20.0f);
    // The 48 kHz reading of the same -20 dBFS stereo sine is the reference that every other rate
    // must match within 0.1 LU.
    const auto at48 = analyser.analyseFileSync (writeWav ("rate48.wav", sineAt (48000.0, { a, a }, 3.0), 48000.0));

    for (double rate : { 44100.0, 96000.0, 192000.0, 384000.0 })
    {
        SCOPED_TRACE (rate);
        const auto r = analyser.analyseFileSync (writeWav ("rate" + juce::String ((int) rate) + ".wav", sineAt (rate, { a, a }, 3.0), rate));
        ASSERT_TRUE (r.completed);
        // The result reports the file's own rate.
        EXPECT_EQ (r.sampleRate, rate);
        EXPECT_NEAR (r.integratedLufs, at48.integratedLufs, 0.1);
        EXPECT_NEAR (r.truePeakDbtp, -20.0, 0.2);
    }
}

TEST (OfflineAnalyser, TheCacheKeepsFormatsApart)
{
    // The same samples as 44.1, 96 and 8 kHz stereo and as mono are four
    // different pieces of audio, in one analyser with one cache.
    AnalysisCache cache;
    OfflineAnalyser analyser (cache);
    // The same sample values are written at three rates, and once more as mono using only the
    // first channel.
    const auto samples = sineAt (44100.0, { 0.5f, 0.25f }, 3.0);
    juce::AudioBuffer<float> mono (1, samples.getNumSamples());
    mono.copyFrom (0, 0, samples, 0, 0, samples.getNumSamples());
    std::vector<AnalysisResult> results;

    for (double rate : { 44100.0, 96000.0, 8000.0 })
        results.push_back (analyser.analyseFileSync (writeWav ("same" + juce::String ((int) rate) + ".wav", samples, rate)));

    results.push_back (analyser.analyseFileSync (writeWav ("same-mono.wav", mono, 44100.0)));
    // Two files of digital silence of equal length, at different rates.
    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    results.push_back (analyser.analyseFileSync (writeWav ("silence48.wav", silence, 48000.0)));
    results.push_back (analyser.analyseFileSync (writeWav ("silence96.wav", silence, 96000.0)));

    EXPECT_NEAR (results[0].durationSeconds, 3.0, 1e-6);
    // The same 132300 frames last 3 s at 44.1 kHz, about 1.378 s at 96 kHz and about 16.54 s at 8
    // kHz.
    EXPECT_NEAR (results[1].durationSeconds, 3.0 * 44100.0 / 96000.0, 1e-6);
    EXPECT_NEAR (results[2].durationSeconds, 3.0 * 44100.0 / 8000.0, 1e-6);
    EXPECT_EQ (results[3].channels, 1);
    EXPECT_NEAR (results[4].durationSeconds, 1.0, 1e-6);
    EXPECT_NEAR (results[5].durationSeconds, 0.5, 1e-6);

    // All six identities must differ pairwise, including the two silences whose sample values are
    // identical, and the cache must hold six entries.
    for (size_t i = 0; i < results.size(); ++i)
        for (size_t j = i + 1; j < results.size(); ++j)
            EXPECT_NE (results[i].identity, results[j].identity) << i << " and " << j;

    EXPECT_EQ (cache.size(), results.size());
}

TEST (OfflineAnalyser, AFileFromOutsideIsCheckedBeforeItIsRead)
{
    AnalysisCache cache;
    OfflineAnalyser analyser (cache);
    const auto fifo = makeFifo ("stall.wav");
    const auto folder = tempDir().getChildFile ("a-folder.wav");
    folder.createDirectory();

    struct Case { juce::File file; const char* reason; };

    // A FIFO and a directory are refused as not regular files, and a missing path as no such file;
    // describeFailure gives the same text without analysing.
    for (const auto& c : { Case { fifo, "not a regular file" }, Case { folder, "not a regular file" },
                           Case { tempDir().getChildFile ("nothing-here.wav"), "no such file" } })
    {
        SCOPED_TRACE (c.file.getFileName());
        const auto r = analyser.analyseFileSync (c.file); // a FIFO without a writer used to block here for good
        EXPECT_FALSE (r.completed);
        EXPECT_EQ (r.failure, c.reason);
        EXPECT_EQ (OfflineAnalyser::describeFailure (c.file), c.reason);
    }

    fifo.deleteFile();
}

TEST (OfflineAnalyser, AChunkThatClaimsMoreThanTheFileIsRefused)
{
    // A "bext" chunk declaring 2 GB in a small WAV made the reader allocate
    // it; one declaring 4 GB passed as a file with nothing in it.
    AnalysisCache cache;
    OfflineAnalyser analyser (cache);
    const auto source = writeWav ("chunks.wav", sine (2, 0.5));
    juce::MemoryBlock wav;
    source.loadFileAsData (wav);

    // Claims of 0x7fffffff bytes, 0xffffffff bytes and the whole file's size all run past the end
    // of the file, which holds only 8 bytes of chunk body.
    for (const juce::uint32 claimed : { 0x7fffffffu, 0xffffffffu, (juce::uint32) wav.getSize() })
    {
        SCOPED_TRACE ((juce::int64) claimed);
        // RIFF header, then a bext chunk of 8 bytes that claims far more,
        // then the WAV's own chunks.
        juce::MemoryOutputStream out;
        // The first 12 bytes are the RIFF header. writeInt stores the inserted chunk's size
        // little-endian, and 8 zero bytes follow as its body.
        out.write (wav.getData(), 12);
        out.write ("bext", 4);
        out.writeInt ((int) claimed);
        out.writeRepeatedByte (0, 8);
        out.write (static_cast<const char*> (wav.getData()) + 12, wav.getSize() - 12);
        const auto file = tempDir().getChildFile ("bext.wav");
        file.replaceWithData (out.getData(), out.getDataSize());

        const auto r = analyser.analyseFileSync (file);
        EXPECT_FALSE (r.completed);
        EXPECT_TRUE (r.failure.startsWith ("damaged: the bext chunk claims")) << r.failure;
    }
}

TEST (OfflineAnalyser, ACompressedFileCutShortIsReportedNotPadded)
{
    AnalysisCache cache;
    OfflineAnalyser analyser (cache);
    const auto flac = tempDir().getChildFile ("whole.flac");
    flac.deleteFile();
    {
        juce::FlacAudioFormat format;
        // The writer lives in its own scope, so it is destroyed before the file is read.
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (flac), 48000.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        // Noise, so that the file is long enough to cut in many places.
        juce::Random random (7);
        juce::AudioBuffer<float> noise (2, 48000 * 10);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample (c, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));

        writer->writeFromAudioSampleBuffer (noise, 0, noise.getNumSamples());
    }

    const auto whole = analyser.analyseFileSync (flac);
    ASSERT_TRUE (whole.completed);
    EXPECT_NEAR (whole.durationSeconds, 10.0, 1e-6);

    juce::MemoryBlock bytes;
    flac.loadFileAsData (bytes);

    // Cutting to 100 bytes or to half the file must fail as truncated, while still naming the full
    // 0:10.0 length.
    for (const size_t keep : { (size_t) 100, bytes.getSize() / 2 })
    {
        SCOPED_TRACE ((int) keep);
        const auto cut = tempDir().getChildFile ("cut.flac");
        cut.replaceWithData (bytes.getData(), keep);
        const auto r = analyser.analyseFileSync (cut);
        EXPECT_FALSE (r.completed);
        EXPECT_TRUE (r.failure.startsWith ("truncated: the audio ends at ")) << r.failure;
        EXPECT_TRUE (r.failure.endsWith (" of 0:10.0")) << r.failure;
    }
}

TEST (OfflineAnalyser, NonFiniteSamplesAreCountedAndLeftOut)
{
    // One NaN made the band levels -120, one infinite frame the correlation
    // missing; each now reads as the same file with zeros there.
    AnalysisCache cache;
    OfflineAnalyser analyser (cache);
    auto clean = sine (2, 3.0, 1000.0, 0.5f);
    // The clean copy has zeros exactly where the poisoned one gets NaN and ±inf, so if non-finite
    // samples are left out as zeros, both files read the same.
    clean.setSample (0, 1000, 0.0f);
    clean.setSample (0, 2000, 0.0f);
    clean.setSample (1, 2000, 0.0f);
    auto poisoned = clean;
    poisoned.setSample (0, 1000, std::numeric_limits<float>::quiet_NaN());
    poisoned.setSample (0, 2000, std::numeric_limits<float>::infinity());
    poisoned.setSample (1, 2000, -std::numeric_limits<float>::infinity());

    const auto a = analyser.analyseFileSync (writeWav ("clean.wav", clean));
    const auto b = analyser.analyseFileSync (writeWav ("poisoned.wav", poisoned));
    ASSERT_TRUE (a.completed && b.completed);
    EXPECT_EQ (a.nonFiniteSamples, 0);
    EXPECT_EQ (b.nonFiniteSamples, 3);

    // Every listed reading must be finite in the poisoned file and within 1e-6 of the clean one;
    // pointers to members let one loop check them all.
    for (auto field : { &AnalysisResult::bassDb, &AnalysisResult::midDb, &AnalysisResult::highDb, &AnalysisResult::correlation,
                        &AnalysisResult::integratedLufs, &AnalysisResult::samplePeakDbfs, &AnalysisResult::crestDb })
    {
        ASSERT_TRUE (std::isfinite (b.*field));
        EXPECT_NEAR (b.*field, a.*field, 1e-6);
    }
}

TEST (OfflineAnalyser, SilenceHasNoReadingsRatherThanFloors)
{
    AnalysisCache cache;
    OfflineAnalyser analyser (cache);
    juce::AudioBuffer<float> silence (2, 96000);
    silence.clear();
    const auto r = analyser.analyseFileSync (writeWav ("silence.wav", silence));
    ASSERT_TRUE (r.completed);

    // Digital silence gives NaN for loudness, loudness range, true peak, sample peak and the bass
    // band; streaming the value shows what came instead.
    for (auto field : { &AnalysisResult::integratedLufs, &AnalysisResult::shortTermLufs, &AnalysisResult::loudnessRangeLu,
                        &AnalysisResult::truePeakDbtp, &AnalysisResult::samplePeakDbfs, &AnalysisResult::bassDb })
        EXPECT_TRUE (std::isnan (r.*field)) << r.*field;
}

TEST (OfflineAnalyser, ChunksAfterTheAudioAreNoEarlyEnd)
{
    // Many programs write LIST or iXML after the audio: the reader parses to
    // the end of the file and seeks back, which is no file cut short.
    AnalysisCache cache;
    OfflineAnalyser analyser (cache);
    const auto source = writeWav ("tail.wav", sine (2, 4.0));
    juce::MemoryBlock wav;
    source.loadFileAsData (wav);
    juce::MemoryOutputStream out;
    out.write (wav.getData(), wav.getSize());
    // A 100-byte LIST chunk follows the data chunk, yet the analysis must still complete and
    // measure the full 4 s.
    out.write ("LIST", 4);
    out.writeInt (100);
    out.writeRepeatedByte ('x', 100);
    const auto file = tempDir().getChildFile ("tail-list.wav");
    file.replaceWithData (out.getData(), out.getDataSize());

    const auto r = analyser.analyseFileSync (file);
    EXPECT_TRUE (r.completed) << r.failure;
    EXPECT_NEAR (r.durationSeconds, 4.0, 1e-6);
}

TEST (OfflineAnalyser, FilesTheFuzzerFoundAreMeasuredOrRefusedQuickly)
{
    // Each crashed or hung the analysis: an AIFF header with 1-bit samples
    // before a FLAC stream (JUCE's mapped reader divided by a frame of no
    // bytes), and a FLAC that ends early (every later read was a slow search).
    const auto seeds = juce::File (VANTOR_TEMPLATES_DIR).getParentDirectory().getParentDirectory().getChildFile ("fuzz/seeds/audio");
    AnalysisCache cache;
    OfflineAnalyser analyser (cache);

    for (const char* name : { "mapped-frame-of-no-bytes.bin", "flac-ends-early.flac.bin" })
    {
        SCOPED_TRACE (name);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (seeds.getChildFile (name).loadFileAsData (bytes));
        ASSERT_GT (bytes.getSize(), 1u);
        // The harness's first byte picks the extension; the rest is the file.
        const auto file = tempDir().getChildFile (juce::String ("found-") + name + ".wav");
        // Dropping the first byte leaves the file itself, and each seed is saved with a .wav name
        // whatever its real format.
        file.replaceWithData (static_cast<const char*> (bytes.getData()) + 1, bytes.getSize() - 1);

        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto r = analyser.analyseFileSync (file);
        // Either completion or refusal is accepted, except a completed result claiming more than
        // 1000 s, and the call must take under 5 s.
        EXPECT_FALSE (r.completed && r.durationSeconds > 1000.0);
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 5000.0); // a hang check
    }
}
