// The programme's maxima, PSR, PLR, RMS level and noise floor, measured on
// known signals through the live analyser and the file analyser, which must
// agree on the same audio.

#include "arrangement/OfflineAnalyser.h"
#include "metering/LevelAnalyser.h"
#include "support/WavFiles.h"

#include <gtest/gtest.h>

#include <cmath>

using orvale::LevelAnalyser;
using orvale::MeterFrame;

namespace
{
constexpr double rate = 48000.0;

/** Stereo sine stretches (peak dBFS, or nullopt for digital silence) one after the other. */
juce::AudioBuffer<float> programme (std::initializer_list<std::pair<std::optional<double>, double>> parts)
{
    int total = 0;

    for (const auto& [level, seconds] : parts)
        total += (int) std::lround (seconds * rate);

    juce::AudioBuffer<float> out (2, total);
    out.clear();
    int at = 0;

    for (const auto& [level, seconds] : parts)
    {
        const int n = (int) std::lround (seconds * rate);

        if (level)
        {
            const auto sine = vantor::test::stereoSine (*level, seconds, 1000.0, rate);

            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, at, sine, c, 0, n);
        }

        at += n;
    }

    return out;
}

/** A limited programme: a -20 dBFS sine whose peaks a limiter let through
    at -1 dBFS twice a second (single samples: a negligible share of the
    energy, all of the peak). */
juce::AudioBuffer<float> limitedProgramme (double seconds)
{
    auto audio = programme ({ { -20.0, seconds } });
    const auto click = (float) std::pow (10.0, -1.0 / 20.0);

    for (int i = 1000; i < audio.getNumSamples(); i += (int) (rate / 2))
        for (int c = 0; c < 2; ++c)
            audio.setSample (c, i, click);

    return audio;
}

MeterFrame playLive (const juce::AudioBuffer<float>& audio, int blockSize)
{
    LevelAnalyser analyser;
    analyser.prepare (rate, blockSize, 2);
    juce::AudioBuffer<float> block (2, blockSize);
    MeterFrame last;

    for (int at = 0; at < audio.getNumSamples(); at += blockSize)
    {
        const int n = std::min (blockSize, audio.getNumSamples() - at);
        block.setSize (2, n, false, false, true);

        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, audio, c, at, n);

        last = analyser.analyse (block, 120.0);
    }

    return last;
}

orvale::AnalysisResult analyseFile (const juce::AudioBuffer<float>& audio, const juce::String& name)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("programme-stats", {});
    folder.createDirectory();
    const auto file = vantor::test::writeWav (folder.getChildFile (name), audio, rate);
    orvale::AnalysisCache cache;
    orvale::OfflineAnalyser analyser (cache);
    auto result = analyser.analyseFileSync (file);
    folder.deleteRecursively();
    return result;
}
} // namespace

TEST (ProgrammeStatistics, MaximaFollowTheLoudestStretchAndPsrThePresentOne)
{
    // 10 s at -30 dBFS, 4 s at -20, 10 s at -30: a stereo 1 kHz sine reads
    // its peak level in LUFS.
    const auto audio = programme ({ { -30.0, 10.0 }, { -20.0, 4.0 }, { -30.0, 10.0 } });

    for (int block : { 512, 333, 4800 })
    {
        SCOPED_TRACE (block);
        const auto f = playLive (audio, block);
        EXPECT_NEAR (f.lufsMomentaryMax, -20.0f, 0.1f);
        EXPECT_NEAR (f.lufsShortTermMax, -20.0f, 0.1f);
        EXPECT_NEAR (f.lufsShortTerm, -30.0f, 0.1f);
        // A sine's true peak is its peak: it sits at its own loudness.
        EXPECT_NEAR (f.psrDb, 0.0f, 0.2f);
        EXPECT_NEAR (f.samplePeakProgrammeDbfs, -20.0f, 0.01f);
    }
}

TEST (ProgrammeStatistics, PsrAndPlrOfASineAndOfALimitedProgrammeMatchTheirHandComputedValues)
{
    struct Case
    {
        const char* name;
        juce::AudioBuffer<float> audio;
        float psr, plr;
    };

    // Sine: peak -20 dBTP, loudness -20 LUFS. Limited: loudness still
    // -20 LUFS (the single samples add 0.03 dB), peaks at -1 dBTP.
    const Case cases[] { { "sine", programme ({ { -20.0, 12.0 } }), 0.0f, 0.0f },
                         { "limited", limitedProgramme (12.0), 19.0f, 19.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto live = playLive (c.audio, 512);
        EXPECT_NEAR (live.psrDb, c.psr, 0.2f);
        EXPECT_NEAR (live.plrDb, c.plr, 0.2f);

        const auto file = analyseFile (c.audio, juce::String (c.name) + ".wav");
        EXPECT_NEAR (file.psrDb, c.psr, 0.2);
        EXPECT_NEAR (file.plrDb, c.plr, 0.2);
    }
}

TEST (ProgrammeStatistics, RmsCountsEverySampleAndTheNoiseFloorIsTheQuietestStretchThatIsNotDigitalSilence)
{
    // The floor is the -70 dBFS sine (RMS -73.0 dBFS); the digital silence
    // before it is no floor, and the windows across either edge are louder
    // or hold silence.
    const auto audio = programme ({ { -20.0, 3.0 }, { std::nullopt, 2.0 }, { -70.0, 2.0 }, { -20.0, 3.0 } });
    // Six of ten seconds at -20 dBFS peak (-23.01 dBFS RMS), the rest near nothing.
    const double rms = 10.0 * std::log10 (0.6 * std::pow (10.0, -23.0103 / 10.0) + 0.2 * std::pow (10.0, -73.0103 / 10.0));

    const auto live = playLive (audio, 512);
    EXPECT_NEAR (live.noiseFloorDbfs, -73.01f, 0.05f);
    EXPECT_NEAR (live.rmsProgrammeDbfs, (float) rms, 0.02f);

    const auto file = analyseFile (audio, "floor.wav");
    EXPECT_NEAR (file.noiseFloorDbfs, -73.01, 0.05);
    EXPECT_NEAR (file.rmsDbfs, rms, 0.02);
}

TEST (ProgrammeStatistics, TheLiveAnalyserAndTheFileAnalyserAgreeOnTheSameFile)
{
    const auto audio = limitedProgramme (6.0);
    auto withQuietTail = programme ({ { -18.0, 5.0 }, { -40.0, 4.0 } });
    juce::AudioBuffer<float> joined (2, audio.getNumSamples() + withQuietTail.getNumSamples());

    for (int c = 0; c < 2; ++c)
    {
        joined.copyFrom (c, 0, audio, c, 0, audio.getNumSamples());
        joined.copyFrom (c, audio.getNumSamples(), withQuietTail, c, 0, withQuietTail.getNumSamples());
    }

    const auto file = analyseFile (joined, "agree.wav");
    ASSERT_TRUE (file.completed);

    for (int block : { 512, 1001 })
    {
        SCOPED_TRACE (block);
        const auto live = playLive (joined, block);
        EXPECT_NEAR (live.lufsMomentaryMax, file.maxMomentaryLufs, 0.02);
        EXPECT_NEAR (live.lufsShortTermMax, file.maxShortTermLufs, 0.02);
        EXPECT_NEAR (live.psrDb, file.psrDb, 0.05);
        EXPECT_NEAR (live.plrDb, file.plrDb, 0.05);
        EXPECT_NEAR (live.rmsProgrammeDbfs, file.rmsDbfs, 0.01);
        EXPECT_NEAR (live.noiseFloorDbfs, file.noiseFloorDbfs, 0.01);
        EXPECT_NEAR (live.samplePeakProgrammeDbfs, file.samplePeakDbfs, 0.01);
    }
}

TEST (ProgrammeStatistics, AResetStartsEveryReadingAgainAndSilenceHasNone)
{
    LevelAnalyser analyser;
    analyser.prepare (rate, 512, 2);
    const auto loud = programme ({ { -10.0, 4.0 } });
    const auto quiet = programme ({ { -30.0, 4.0 } });
    juce::AudioBuffer<float> block (2, 512);

    auto play = [&] (const juce::AudioBuffer<float>& audio)
    {
        MeterFrame last;

        for (int at = 0; at + 512 <= audio.getNumSamples(); at += 512)
        {
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, audio, c, at, 512);

            last = analyser.analyse (block, 120.0);
        }

        return last;
    };

    EXPECT_NEAR (play (loud).lufsMomentaryMax, -10.0f, 0.1f);
    analyser.reset();
    const auto afterReset = play (quiet);
    EXPECT_NEAR (afterReset.lufsMomentaryMax, -30.0f, 0.1f);
    EXPECT_NEAR (afterReset.samplePeakProgrammeDbfs, -30.0f, 0.01f);

    analyser.reset();
    const auto silent = play (programme ({ { std::nullopt, 8.0 } }));

    for (float v : { silent.lufsMomentaryMax, silent.lufsShortTermMax, silent.psrDb, silent.plrDb, silent.rmsProgrammeDbfs,
                     silent.noiseFloorDbfs, silent.samplePeakProgrammeDbfs })
        EXPECT_EQ (v, -120.0f);
}
