/*
 * Checks the stereo tap ring buffer. writeBlock keeps every second input sample as a left/right
 * pair, the write index wraps by the mask inside the capacity, and readLatest copies the newest
 * readCount pairs oldest first even across the wrap. Writing must not allocate, silence written
 * after a reset must replace what was there, and a reader racing a writer must see only whole
 * pairs in order.
 */
#include "modules/StereoTapBuffer.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

TEST (StereoTapBuffer, TakesEverySecondSample)
{
    struct Case { int n; int added; };

    // n input samples give (n + 1) / 2 tap samples: n = 5 keeps inputs 0, 2 and 4, so three are
    // added and the last carries 2 * (3 - 1) = 4.
    for (auto c : { Case { 1, 1 }, Case { 3, 2 }, Case { 5, 3 }, Case { 512, 256 }, Case { 513, 257 } })
    {
        auto tap = std::make_unique<StereoTapBuffer>();
        std::vector<float> left ((size_t) c.n), right ((size_t) c.n);
        for (int i = 0; i < c.n; ++i)
        {
            left[(size_t) i] = (float) i;
            right[(size_t) i] = (float) -i;
        }

        tap->writeBlock (left.data(), right.data(), c.n);
        EXPECT_EQ (tap->getWriteIndex(), c.added) << c.n;
        EXPECT_EQ (tap->sampleAt (c.added - 1).left, (float) (2 * (c.added - 1)));
        EXPECT_EQ (tap->sampleAt (c.added - 1).right, (float) -(2 * (c.added - 1)));
    }
}

TEST (StereoTapBuffer, IndexWrapsWithTheMask)
{
    auto tap = std::make_unique<StereoTapBuffer>();
    std::vector<float> ones (4096, 1.0f);

    // 17 blocks of 4096 inputs give 17 * 2048 = 34816 tap samples, so the index must stay in range
    // after the ring has filled.
    for (int k = 0; k < 17; ++k) // 17 * 2048 tap samples
        tap->writeBlock (ones.data(), ones.data(), 4096);

    EXPECT_EQ (tap->getWriteIndex(), (17 * 2048) & StereoTapBuffer::mask);
    EXPECT_GE (tap->getWriteIndex(), 0);
    EXPECT_LT (tap->getWriteIndex(), StereoTapBuffer::capacity);
}

TEST (StereoTapBuffer, ReaderGetsTheNewest8192OldestFirstAcrossTheWrap)
{
    auto tap = std::make_unique<StereoTapBuffer>();
    std::vector<float> ramp (2 * 40000);
    // Each pair of inputs shares one value, so with every second input kept, tap sample k holds
    // exactly k.
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float) (i / 2); // tap sample k carries the value k

    tap->writeBlock (ramp.data(), ramp.data(), (int) ramp.size());
    ASSERT_EQ (tap->getWriteIndex(), 40000 & StereoTapBuffer::mask);

    std::vector<StereoTapBuffer::Sample> out (StereoTapBuffer::readCount);
    tap->readLatest (out.data());

    // Oldest first: out[0] holds 40000 - readCount, and the last entry holds 39999, the newest tap
    // sample.
    for (int k = 0; k < StereoTapBuffer::readCount; ++k)
        ASSERT_EQ (out[(size_t) k].left, (float) (40000 - StereoTapBuffer::readCount + k)) << k;
}

TEST (StereoTapBuffer, WriteDoesNotAllocate)
{
    auto tap = std::make_unique<StereoTapBuffer>();
    std::vector<float> block (4096, 0.5f);
    // The guard starts after the input vector exists, so only allocations made inside writeBlock
    // are counted.
    const vantor::test::AllocationGuard guard;

    for (int i = 0; i < 50; ++i)
        tap->writeBlock (block.data(), block.data(), 4096);

    EXPECT_EQ (guard.getCount(), 0u);
}

TEST (StereoTapBuffer, SilenceAfterAResetOverwritesWhatWasThere)
{
    auto tap = std::make_unique<StereoTapBuffer>();
    // Half the ring loud, so the silence after the reset lands on it alone.
    std::vector<float> loud (StereoTapBuffer::capacity, 0.25f), silence (StereoTapBuffer::capacity, 0.0f);
    // capacity inputs make capacity / 2 tap samples, half the ring.
    tap->writeBlock (loud.data(), loud.data(), (int) loud.size());
    tap->reset();
    tap->writeBlock (silence.data(), silence.data(), (int) silence.size());

    std::vector<StereoTapBuffer::Sample> latest (StereoTapBuffer::readCount);
    tap->readLatest (latest.data());

    // Every pair in the latest read must be silent, so nothing written before the reset remains in
    // view.
    for (const auto& s : latest)
        ASSERT_TRUE (s.left == 0.0f && s.right == 0.0f);
}

TEST (StereoTapBuffer, AReaderRacingTheWriterNeverSeesATornPair)
{
    // The writer flat out, the reader copying meanwhile: every pair it gets
    // is one the writer wrote (right = -left), in order, or zeros where the
    // writer lapped it. Run under ThreadSanitizer too.
    auto tap = std::make_unique<StereoTapBuffer>();
    // Set by the writer when it finishes, and read by the reader loop to know when to stop.
    std::atomic<bool> done { false };

    std::thread writer ([&]
    {
        // Each block of 2048 inputs adds 1024 tap samples.
        constexpr int block = 2048;
        std::vector<float> left (block), right (block);
        float value = 1.0f;

        for (int k = 0; k < 4000 && ! done.load(); ++k)
        {
            for (int i = 0; i < block; ++i)
            {
                // Tap samples count up from 1, wrapping below 2^24 so floats stay exact.
                left[(size_t) i] = value;
                right[(size_t) i] = -value;

                // value rises after each even input, so the kept inputs 0, 2, 4 carry 1, 2, 3 and
                // consecutive tap samples differ by exactly one.
                if (i % 2 == 0)
                    value = value >= 16000000.0f ? 1.0f : value + 1.0f;
            }

            tap->writeBlock (left.data(), right.data(), block);
        }

        done = true;
    });

    std::vector<StereoTapBuffer::Sample> out (StereoTapBuffer::readCount);
    int reads = 0, torn = 0, disorder = 0;

    // Keeps reading until the writer is done, with at least one read even if the writer finishes
    // first.
    while (! done.load() || reads == 0)
    {
        tap->readLatest (out.data());
        ++reads;
        float previous = 0.0f;

        for (const auto& s : out)
        {
            // All-zero pairs are slots the writer has not reached, so they are skipped and not
            // counted as torn.
            if (s.left == 0.0f && s.right == 0.0f)
                continue;

            torn += s.right != -s.left ? 1 : 0;
            // A value counts as out of order unless it follows its predecessor by one or is the
            // wrap back to 1.
            disorder += (previous != 0.0f && s.left != previous + 1.0f && s.left != 1.0f) ? 1 : 0;
            previous = s.left;
        }
    }

    writer.join();
    EXPECT_GT (reads, 0);
    EXPECT_EQ (torn, 0);
    EXPECT_EQ (disorder, 0);
}
