/*
 * Exercises the analysis FIFO that carries multichannel blocks as interleaved values from push to
 * pull. prepare sizes the queue from the sample rate and a channel count held to one or two. push
 * accepts a whole block or nothing. pull copies at most the requested frames into a resized
 * buffer, one channel per stored channel. Samples are tagged by channel and index, so any slip in
 * interleaving, wrapping or channel mapping changes a compared value. The last test runs push and
 * pull under an allocation guard.
 */
#include "metering/AudioAnalysisFifo.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

using orvale::AudioAnalysisFifo;

namespace
{
/** A block whose samples encode (channel, index), so any interleaving slip shows. */
struct TaggedBlock
{
    // Each channel's samples are tagged from offset onward, so successive blocks continue one
    // index sequence.
    TaggedBlock (int channels, int frames, int offset = 0)
        : data ((size_t) channels, std::vector<float> ((size_t) frames))
    {
        for (int c = 0; c < channels; ++c)
        {
            for (int i = 0; i < frames; ++i)
                data[(size_t) c][(size_t) i] = tag (c, offset + i);

            // The stored pointers stay valid because data is not resized after this loop.
            pointers.push_back (data[(size_t) c].data());
        }
    }

    // Channel 1, index 5 gives 200005; every tag used here stays below 2^24, so it is exact in a
    // float and can be compared with ==.
    static float tag (int channel, int index) { return (float) (channel + 1) * 100000.0f + (float) index; }

    std::vector<std::vector<float>> data;
    std::vector<const float*> pointers;
};
} // namespace

TEST (AudioAnalysisFifo, CapacityIsTwoSecondsOfFrames)
{
    struct Case { double rate; int channels; int capacity; };

    // Expected capacity is rate × 2 seconds × min(channels, 2) values: 48000 Hz stereo gives
    // 192000, five channels count as two, the fraction of 44100.4 Hz adds nothing, and the rates 0
    // and 0.5 still get 4 and 2 values.
    for (auto c : { Case { 48000.0, 2, 192000 }, Case { 48000.0, 1, 96000 }, Case { 44100.4, 2, 176400 },
                    Case { 192000.0, 5, 768000 }, Case { 0.0, 2, 4 }, Case { 0.5, 1, 2 } })
    {
        AudioAnalysisFifo fifo;
        fifo.prepare (c.rate, 512, c.channels);
        EXPECT_EQ (fifo.getCapacity(), c.capacity) << c.rate;
        EXPECT_EQ (fifo.getNumChannels(), c.channels <= 1 ? 1 : 2);
    }
}

TEST (AudioAnalysisFifo, RefusesWholeBlocksThatDoNotFit)
{
    AudioAnalysisFifo fifo;
    fifo.prepare (48000.0, 512, 2);

    // 96000 frames fill all 192000 values, one more than the queue can hold.
    TaggedBlock full (2, 96000);
    EXPECT_FALSE (fifo.push (full.pointers.data(), 2, 96000));
    EXPECT_EQ (fifo.getNumReadyValues(), 0);

    TaggedBlock almost (2, 95999);
    // Two values fewer, 95999 frames or 191998 values, is accepted.
    EXPECT_TRUE (fifo.push (almost.pointers.data(), 2, 95999));
    EXPECT_EQ (fifo.getNumReadyValues(), 191998);

    // One free frame is not enough for a two-frame block: nothing of it is written.
    TaggedBlock two (2, 2);
    EXPECT_FALSE (fifo.push (two.pointers.data(), 2, 2));
    EXPECT_EQ (fifo.getNumReadyValues(), 191998);

    // A block larger than the whole queue is refused outright.
    AudioAnalysisFifo small;
    // At 100 Hz stereo the queue holds 400 values, fewer than the 600 of the block.
    small.prepare (100.0, 512, 2);
    TaggedBlock huge (2, 300);
    EXPECT_FALSE (small.push (huge.pointers.data(), 2, 300));
}

TEST (AudioAnalysisFifo, StereoRoundTripAcrossTheWrap)
{
    AudioAnalysisFifo fifo;
    fifo.prepare (1000.0, 64, 2); // 4000 values
    juce::AudioBuffer<float> out;
    int next = 0, expected = 0;

    // Twenty rounds of 1400 values pass through the 4000-value queue three and a half times, so
    // reads and writes wrap repeatedly at shifting positions.
    for (int round = 0; round < 20; ++round)
    {
        TaggedBlock block (2, 700, next);
        ASSERT_TRUE (fifo.push (block.pointers.data(), 2, 700));
        next += 700;

        // 2048 is only an upper bound; pull returns the 700 frames queued and sizes out to exactly
        // that.
        const int frames = fifo.pull (out, 2048);
        ASSERT_EQ (frames, 700);
        ASSERT_EQ (out.getNumChannels(), 2);
        ASSERT_EQ (out.getNumSamples(), 700);

        for (int i = 0; i < frames; ++i, ++expected)
        {
            ASSERT_EQ (out.getSample (0, i), TaggedBlock::tag (0, expected));
            ASSERT_EQ (out.getSample (1, i), TaggedBlock::tag (1, expected));
        }
    }
}

TEST (AudioAnalysisFifo, PullDeliversWhatIsQueuedAndNoMore)
{
    AudioAnalysisFifo fifo;
    fifo.prepare (48000.0, 512, 2);
    TaggedBlock block (2, 1000);
    ASSERT_TRUE (fifo.push (block.pointers.data(), 2, 1000));

    juce::AudioBuffer<float> out;
    // Asking for zero frames reads nothing and takes nothing off the queue.
    EXPECT_EQ (fifo.pull (out, 0), 0);
    EXPECT_EQ (fifo.getNumReadyValues(), 2000);

    EXPECT_EQ (fifo.pull (out, 600), 600);
    EXPECT_EQ (fifo.pull (out, 2048), 400);
    // The last frame of the second pull is frame 999 of the block, tag 200999 on channel 1.
    EXPECT_EQ (out.getSample (1, 399), TaggedBlock::tag (1, 999));
    EXPECT_EQ (fifo.pull (out, 2048), 0);
}

TEST (AudioAnalysisFifo, ChannelCountMismatches)
{
    juce::AudioBuffer<float> out;

    // Prepared mono, pushed stereo: the left channel is analysed.
    AudioAnalysisFifo mono;
    mono.prepare (48000.0, 512, 1);
    TaggedBlock stereo (2, 10);
    ASSERT_TRUE (mono.push (stereo.pointers.data(), 2, 10));
    ASSERT_EQ (mono.pull (out, 100), 10);
    EXPECT_EQ (out.getNumChannels(), 1);
    // Channel 0's tag at index 9 shows that the left input was the one kept.
    EXPECT_EQ (out.getSample (0, 9), TaggedBlock::tag (0, 9));

    // Prepared stereo, pushed mono: frames stay aligned, as dual mono.
    AudioAnalysisFifo two;
    two.prepare (48000.0, 512, 2);
    TaggedBlock single (1, 10);
    ASSERT_TRUE (two.push (single.pointers.data(), 1, 10));
    ASSERT_EQ (two.pull (out, 100), 10);

    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ (out.getSample (0, i), TaggedBlock::tag (0, i));
        EXPECT_EQ (out.getSample (1, i), TaggedBlock::tag (0, i));
    }
}

TEST (AudioAnalysisFifo, EmptyInputIsAcceptedAndUnpreparedQueueRefuses)
{
    AudioAnalysisFifo fifo;
    TaggedBlock block (2, 4);
    // With no pointers, no channels or no frames there is nothing to queue, so push reports
    // success even though the queue was never prepared.
    EXPECT_TRUE (fifo.push (nullptr, 2, 4));
    EXPECT_TRUE (fifo.push (block.pointers.data(), 0, 4));
    EXPECT_TRUE (fifo.push (block.pointers.data(), 2, 0));
    // Real data into an unprepared queue is refused.
    EXPECT_FALSE (fifo.push (block.pointers.data(), 2, 4));

    juce::StringArray diagnostics;
    // The hook is set after the pushes, so only the pull's message is collected.
    fifo.onDiagnostic = [&] (const juce::String& s) { diagnostics.add (s); };
    juce::AudioBuffer<float> out;
    EXPECT_EQ (fifo.pull (out, 16), 0);
    ASSERT_EQ (diagnostics.size(), 1);
    EXPECT_EQ (diagnostics[0], "pull: invalid fifo capacity bufferSize=0, fifoCapacity=0");
}

TEST (AudioAnalysisFifo, ResetEmptiesTheQueue)
{
    AudioAnalysisFifo fifo;
    fifo.prepare (8000.0, 64, 2);
    TaggedBlock block (2, 100);
    ASSERT_TRUE (fifo.push (block.pointers.data(), 2, 100));
    // reset drops the 200 queued values.
    fifo.reset();
    juce::AudioBuffer<float> out;
    EXPECT_EQ (fifo.pull (out, 100), 0);
}

TEST (AudioAnalysisFifo, PushAndSteadyPullDoNotAllocate)
{
    AudioAnalysisFifo fifo;
    fifo.prepare (48000.0, 512, 2);
    TaggedBlock block (2, 512);
    // out is given room for 2048 stereo frames before the guard starts, so no pull needs a bigger
    // buffer.
    juce::AudioBuffer<float> out (2, 2048);

    const vantor::test::AllocationGuard guard;

    // Each push adds 1024 values and every fourth pass drains up to 2048 frames, which is all four
    // pushes, so the queue stays far below its 192000 values and no push is refused.
    for (int i = 0; i < 200; ++i)
    {
        fifo.push (block.pointers.data(), 2, 512);

        if (i % 4 == 3)
            fifo.pull (out, 2048);
    }

    EXPECT_EQ (guard.getCount(), 0u);
}
