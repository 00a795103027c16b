/*
 * Tests the mono ring buffer used by metering. Blocks of one or more channels go in averaged to
 * one sample per frame. The newest samples are read back by count, and oldest-first pops advance
 * the read position. Writes past the capacity overwrite the oldest values, and empty or invalid
 * input is dropped. Two tests compare the block-copy mono path with the per-frame push, and check
 * that zeros written after a data-keeping reset really overwrite old audio.
 */
#include "metering/AudioRingBuffer.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

using orvale::audio::AudioRingBuffer;

TEST (AudioRingBuffer, NextPowerOfTwo)
{
    struct Case { unsigned long n, p; };

    // Each n is rounded up to a power of two, with 0 giving 1; 4800000 lies between 2^22 and 2^23,
    // so it gives 8388608.
    for (auto c : { Case { 0, 1 }, Case { 1, 1 }, Case { 3, 4 }, Case { 4, 4 }, Case { 5, 8 },
                    Case { 4800000, 8388608 }, Case { 10000000, 16777216 }, Case { 26460000, 33554432 } })
        EXPECT_EQ (AudioRingBuffer::nextPowerOfTwo (c.n), c.p) << c.n;
}

TEST (AudioRingBuffer, WrapKeepsTheNewestSamples)
{
    AudioRingBuffer ring;
    ring.initialise (8);

    float samples[10];
    for (int i = 0; i < 10; ++i)
        samples[i] = (float) (i + 1);

    const float* channels[] = { samples };
    ring.push (channels, 1, 10);
    // Ten samples into eight slots keep only the last eight, values 3 to 10.
    EXPECT_EQ (ring.getAvailable(), 8u);

    std::vector<float> out;
    ring.readMostRecent (out, 3);
    EXPECT_EQ (out, (std::vector<float> { 8, 9, 10 }));

    // A request above what is held is cut to the 8 available.
    ring.readMostRecent (out, 100);
    EXPECT_EQ (out, (std::vector<float> { 3, 4, 5, 6, 7, 8, 9, 10 }));

    ring.readMostRecent (out, 0);
    // A count of zero leaves out empty rather than holding the earlier read.
    EXPECT_TRUE (out.empty());
}

TEST (AudioRingBuffer, MixesChannelsToTheirAverage)
{
    AudioRingBuffer ring;
    ring.initialise (16);

    const float left[] = { 1.0f, 0.5f, -1.0f };
    const float right[] = { 0.0f, 0.5f, 1.0f };
    const float* stereo[] = { left, right };
    ring.push (stereo, 2, 3);

    std::vector<float> out;
    ring.readMostRecent (out, 3);
    // Each frame is the mean of its channels: (1 + 0) / 2 = 0.5, (0.5 + 0.5) / 2 = 0.5 and (-1 +
    // 1) / 2 = 0.
    EXPECT_EQ (out, (std::vector<float> { 0.5f, 0.5f, 0.0f }));
}

TEST (AudioRingBuffer, PopAndResetMoveThePositions)
{
    AudioRingBuffer ring;
    ring.initialise (8);
    const float samples[] = { 1, 2, 3, 4, 5 };
    const float* channels[] = { samples };
    ring.push (channels, 1, 5);

    float popped[8] {};
    // pop takes the oldest samples first and leaves three of the five available.
    EXPECT_EQ (ring.pop (popped, 2), 2ul);
    EXPECT_EQ (popped[0], 1.0f);
    EXPECT_EQ (popped[1], 2.0f);
    EXPECT_EQ (ring.getAvailable(), 3u);
    // A null destination or a zero count pops nothing and returns 0.
    EXPECT_EQ (ring.pop (nullptr, 2), 0ul);
    EXPECT_EQ (ring.pop (popped, 0), 0ul);

    // reset(false) leaves nothing to read or pop, although it was told not to clear the data.
    ring.reset (false);
    EXPECT_EQ (ring.getAvailable(), 0u);
    std::vector<float> out;
    ring.readMostRecent (out, 4);
    EXPECT_TRUE (out.empty());
    EXPECT_EQ (ring.pop (popped, 4), 0ul);
}

TEST (AudioRingBuffer, IgnoresEmptyOrMissingInput)
{
    AudioRingBuffer unprepared;
    const float samples[] = { 1, 2 };
    const float* channels[] = { samples };
    unprepared.push (channels, 1, 2);
    // An uninitialised ring ignores pushes.
    EXPECT_EQ (unprepared.getAvailable(), 0u);

    AudioRingBuffer ring;
    ring.initialise (4);
    ring.push (nullptr, 1, 2);
    ring.push (channels, 0, 2);
    ring.push (channels, 1, 0);
    // A negative sample count is treated like zero.
    ring.push (channels, 1, -3);
    EXPECT_EQ (ring.getAvailable(), 0u);
}

TEST (AudioRingBuffer, PushAndReadIntoRoomDoNotAllocate)
{
    AudioRingBuffer ring;
    ring.initialise (1 << 16);
    std::vector<float> left (4096, 0.25f), right (4096, -0.25f);
    const float* channels[] = { left.data(), right.data() };
    std::vector<float> out;
    // Reserving 1024 floats up front lets readMostRecent fill out without growing it.
    out.reserve (1024);

    const vantor::test::AllocationGuard guard;

    for (int i = 0; i < 40; ++i)
        ring.push (channels, 2, 4096);

    ring.readMostRecent (out, 1024);
    EXPECT_EQ (guard.getCount(), 0u);
    EXPECT_EQ (out.size(), 1024u);
}

// Mono pushes copy around the wrap in two pieces; they must keep exactly
// what the per-sample push keeps, including blocks longer than the ring.
TEST (AudioRingBuffer, MonoPushesKeepWhatChannelPushesKeep)
{
    AudioRingBuffer mono, mixed;
    mono.initialise (8);
    mixed.initialise (8);
    float next = 1.0f;

    // The sizes include one equal to the capacity of 8 and one of 19, longer than the ring, of
    // which only the last 8 values survive.
    for (const int n : { 3, 5, 1, 7, 8, 2, 19, 6 })
    {
        std::vector<float> block ((size_t) n);

        for (auto& v : block)
            v = next++;

        const float* channels[] = { block.data() };
        mono.pushMono (block.data(), n);
        mixed.push (channels, 1, n);

        std::vector<float> a, b;
        mono.readMostRecent (a, 8);
        mixed.readMostRecent (b, 8);
        EXPECT_EQ (a, b) << "after a block of " << n;
        EXPECT_EQ (mono.getAvailable(), mixed.getAvailable());
        // The newest value read back is the last one written.
        EXPECT_EQ (a.back(), next - 1.0f);
    }
}

TEST (AudioRingBuffer, SilenceAfterAResetThatKeptTheSamplesReadsAsSilence)
{
    // A reset that keeps the data leaves old audio in slots the next writes
    // land on: zeros written there must really be written.
    for (bool clearData : { false, true })
    {
        AudioRingBuffer ring;
        ring.initialise (16);
        std::vector<float> loud (8, 0.5f), silence (16, 0.0f);
        ring.pushMono (loud.data(), 8);
        ring.reset (clearData);

        // 5 + 11 = 16 zeros cover every slot, including slots 0 to 7, which held 0.5 before the
        // reset.
        for (int block : { 5, 11 })
            ring.pushMono (silence.data(), block);

        std::vector<float> out;
        ring.readMostRecent (out, 16);
        EXPECT_EQ (out, silence) << clearData;
    }
}
