#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace orvale
{

/** One record that a single writer rewrites while readers copy it, with a
    version stamp that tells a reader whether its copy is whole.

    The record travels as relaxed atomic words between two fences, so a copy
    that overlaps a rewrite is a detected retry rather than a data race: the
    writer never waits, and a reader that raced simply sees a version mismatch.
    Version 0 means "being written". */
template <typename Record>
class SeqlockSlot
{
public:
    static_assert (std::is_trivially_copyable_v<Record>, "records cross threads as raw words");
    static_assert (std::atomic<std::uint64_t>::is_always_lock_free);

    static constexpr std::uint64_t writing = 0;

    SeqlockSlot() { store (Record {}, 1); }

    /** Writer thread only. version must not be 0. */
    void store (const Record& r, std::uint64_t version) noexcept
    {
        stamp.store (writing, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);

        // Straight from the record into the words: on the audio thread a
        // staging copy of the whole record would be work done twice.
        const auto* bytes = reinterpret_cast<const unsigned char*> (&r);

        for (std::size_t i = 0; i < numWords; ++i)
        {
            Word w = 0;
            std::memcpy (&w, bytes + i * sizeof (Word), std::min (sizeof (Word), sizeof (Record) - i * sizeof (Word)));
            words[i].store (w, std::memory_order_relaxed);
        }

        stamp.store (version, std::memory_order_release);
    }

    /** Any thread: the version of a whole copy written to out, or 0 when the
        writer was inside the slot during the copy (out is then unspecified). */
    std::uint64_t load (Record& out) const noexcept
    {
        const auto before = stamp.load (std::memory_order_acquire);

        if (before == writing)
            return writing;

        Word buffer[numWords];

        for (std::size_t i = 0; i < numWords; ++i)
            buffer[i] = words[i].load (std::memory_order_relaxed);

        std::atomic_thread_fence (std::memory_order_acquire);

        if (stamp.load (std::memory_order_relaxed) != before)
            return writing;

        std::memcpy (&out, buffer, sizeof (Record));
        return before;
    }

    /** The version last completed, or 0 while a write is in progress. */
    std::uint64_t getVersion() const noexcept { return stamp.load (std::memory_order_acquire); }

private:
    using Word = std::uint64_t;
    static constexpr std::size_t numWords = (sizeof (Record) + sizeof (Word) - 1) / sizeof (Word);

    std::atomic<std::uint64_t> stamp { writing };
    std::atomic<Word> words[numWords] {};
};

} // namespace orvale
