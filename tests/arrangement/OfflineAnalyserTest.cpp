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

using orvale::AnalysisCache;
using orvale::AnalysisResult;
using orvale::OfflineAnalyser;

namespace
{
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

    for (auto c : { Case { "mono", 1, 1.0f, 1.0 }, Case { "identical", 2, 1.0f, 1.0 }, Case { "opposite", 2, -1.0f, -1.0 } })
    {
        const auto r = analyser.analyseFileSync (writeWav (juce::String (c.name) + ".wav", sine (c.channels, 3.0, 1000.0, 0.5f, c.rightSign)));
        ASSERT_TRUE (r.completed) << c.name;
        EXPECT_NEAR (r.correlation, c.correlation, 1e-6) << c.name;
        EXPECT_EQ (r.channels, c.channels);
        EXPECT_NEAR (r.durationSeconds, 3.0, 1e-9);
        EXPECT_NEAR (r.samplePeakDbfs, -6.02, 0.01) << c.name;
        EXPECT_NEAR (r.crestDb, 3.01, 0.02) << c.name;
        if (c.rightSign > 0.0f)
        {
            EXPECT_GT (r.midDb, r.bassDb + 20.0) << c.name;
            EXPECT_GT (r.midDb, r.highDb + 20.0) << c.name;
        }
        else
        {
            // The mono sum of opposite channels is silence in every band.
            EXPECT_EQ (r.midDb, -120.0);
            EXPECT_EQ (r.bassDb, -120.0);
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
    const auto reference = analyser.analyseFileSync (writeWav ("tone-reference.wav", sine (1, 2.0))).midDb;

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
    bool fromCache = true;
    const auto first = analyser.analyseFileSync (file, {}, [&] (float p) { seen.push_back (p); }, fromCache);

    ASSERT_TRUE (first.completed);
    EXPECT_FALSE (fromCache);
    ASSERT_GE (seen.size(), 4u);
    EXPECT_EQ (seen.front(), 0.05f);
    EXPECT_EQ (seen[1], 0.1f);
    EXPECT_EQ (seen.back(), 1.0f);
    EXPECT_TRUE (std::is_sorted (seen.begin(), seen.end()));

    seen.clear();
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

    const auto empty = analyser.analyseFileSync (writeWav ("empty.wav", juce::AudioBuffer<float> (2, 0)));
    EXPECT_TRUE (empty.completed);
    EXPECT_EQ (empty.durationSeconds, 0.0);
    EXPECT_TRUE (std::isnan (empty.integratedLufs));
    EXPECT_TRUE (std::isnan (empty.samplePeakDbfs));

    const auto garbage = tempDir().getChildFile ("garbage.wav");
    garbage.replaceWithText ("RIFF not really a wave file");
    const auto g = analyser.analyseFileSync (garbage);
    EXPECT_FALSE (g.completed);
    EXPECT_EQ (g.channels, 0);

    // A WAV cut off in the middle of its data.
    const auto whole = writeWav ("whole.wav", sine (2, 2.0));
    juce::MemoryBlock bytes;
    whole.loadFileAsData (bytes);
    const auto cut = tempDir().getChildFile ("cut.wav");
    cut.replaceWithData (bytes.getData(), bytes.getSize() / 3 + 1);
    const auto c = analyser.analyseFileSync (cut);
    const auto full = analyser.analyseFileSync (whole);

    // Only the audio that is there counts: no padding with silence, which
    // would stretch the duration and dilute the crest factor.
    ASSERT_TRUE (c.completed);
    EXPECT_NEAR (c.durationSeconds, 2.0 / 3.0, 0.01);
    EXPECT_NEAR (c.crestDb, full.crestDb, 0.05);
    EXPECT_NEAR (c.samplePeakDbfs, full.samplePeakDbfs, 0.01);

    // Cut right after the data chunk's header: a header claiming 2 s, no audio.
    const auto* raw = static_cast<const char*> (bytes.getData());
    const auto data = std::search (raw, raw + bytes.getSize(), "data", "data" + 4);
    ASSERT_NE (data, raw + bytes.getSize());
    const auto headerOnly = tempDir().getChildFile ("header-only.wav");
    headerOnly.replaceWithData (raw, (size_t) (data - raw) + 8);
    const auto h = analyser.analyseFileSync (headerOnly);
    EXPECT_TRUE (h.completed);
    EXPECT_EQ (h.durationSeconds, 0.0);

    EXPECT_FALSE (analyser.analyseFileSync (tempDir().getChildFile ("missing.wav")).completed);
}

TEST (OfflineAnalyser, ImplausibleHeadersAreRefusedAndWideFilesMeasured)
{
    AnalysisCache cache;
    OfflineAnalyser analyser (cache);

    // Three channels: loudness from the first two, the peak of the third counts.
    auto three = sine (2, 3.0, 1000.0, (float) std::pow (10.0, -23.0 / 20.0));
    three.setSize (3, three.getNumSamples(), true, true);
    three.clear (2, 0, three.getNumSamples());
    three.setSample (2, 1000, 0.9f);
    const auto wide = analyser.analyseFileSync (writeWav ("three.wav", three));
    ASSERT_TRUE (wide.completed);
    EXPECT_EQ (wide.channels, 3);
    EXPECT_NEAR (wide.integratedLufs, -23.0, 0.1);
    EXPECT_NEAR (wide.samplePeakDbfs, 20.0 * std::log10 (0.9), 0.01);
    EXPECT_GT (wide.truePeakDbtp, -1.0);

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
    const juce::uint32 megahertz = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 1000000);
    std::memcpy (fmt + 12, &megahertz, 4); // chunk id, size, format tag, channels, then the rate
    const auto fast = tempDir().getChildFile ("megahertz.wav");
    fast.replaceWithData (bytes.getData(), bytes.getSize());

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> check (formats.createReaderFor (fast));
    ASSERT_NE (check, nullptr);
    ASSERT_EQ (check->sampleRate, 1000000.0); // the patch landed where the reader looks
    EXPECT_TRUE (OfflineAnalyser::checkSupported (*check).contains ("sample rate"));
    EXPECT_FALSE (analyser.analyseFileSync (fast).completed);

    // A sample size the reader opens but cannot decode: 12 bits instead of 32.
    juce::MemoryBlock original;
    source.loadFileAsData (original);
    raw = static_cast<char*> (original.getData());
    const juce::uint16 twelve = juce::ByteOrder::swapIfBigEndian ((juce::uint16) 12);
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

    analyser.analyseFile (file, record);
    ASSERT_TRUE (vantor::test::waitUntil ([&] { return completions.size() == 1; }));
    analyser.analyseFile (file, record);
    ASSERT_TRUE (vantor::test::waitUntil ([&] { return completions.size() == 2; }));

    EXPECT_FALSE (completions[0].second);
    EXPECT_TRUE (completions[1].second);
    EXPECT_EQ (completions[0].first.identity, completions[1].first.identity);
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
    analyser.analyseFile (second, [&] (const AnalysisResult&, bool) { delivered.add ("second"); });

    ASSERT_TRUE (vantor::test::waitUntil ([&] { return delivered.contains ("second"); }));
    vantor::test::waitUntil ([] { return false; }, 200);
    EXPECT_EQ (delivered, juce::StringArray ({ "second" }));
}

TEST (OfflineAnalyser, CancelAndShutdownDeliverNothing)
{
    const int actorsBefore = orvale::diagnostics::BackgroundRegistry::get().getActiveActorCount();
    AnalysisCache cache;
    const auto file = writeWav ("long.wav", sine (2, 60.0));
    int delivered = 0;

    {
        OfflineAnalyser analyser (cache);
        analyser.analyseFile (file, [&] (const AnalysisResult&, bool) { ++delivered; });
        const auto start = juce::Time::getMillisecondCounterHiRes();
        analyser.cancelCurrent();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 2000.0);
        EXPECT_FALSE (analyser.isBusy());

        analyser.analyseFile (file, [&] (const AnalysisResult&, bool) { ++delivered; });
        analyser.shutdown();
        EXPECT_FALSE (analyser.isBusy());

        analyser.analyseFile (file, [&] (const AnalysisResult&, bool) { ++delivered; }); // ignored after shutdown
        EXPECT_FALSE (analyser.isBusy());
        vantor::test::waitUntil ([] { return false; }, 300);
    }

    EXPECT_EQ (delivered, 0);
    EXPECT_EQ (orvale::diagnostics::BackgroundRegistry::get().getActiveActorCount(), actorsBefore);
}

TEST (OfflineAnalyser, RecordsStartsCompletionsFailuresAndInterruptions)
{
    vantor::test::LoopbackHttpServer server;
    orvale::Preferences preferences;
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
    auto reader = std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (new juce::FileInputStream (writeWav ("hash.wav", audio)), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (OfflineAnalyser::computePcmHash (*reader), juce::SHA256 (bytes.getData(), bytes.getDataSize()).toHexString());
}
