#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace orvale
{

/** A single-writer, single-reader FIFO of fixed-size records over
    juce::AbstractFifo. A FIFO of N positions holds at most N - 1 records; a push
    into a full FIFO drops the record. Neither side locks or allocates. */
template <typename Record, int Size>
class RecordFifo
{
public:
    static constexpr int capacity = Size;

    RecordFifo() { storage.fill (Record {}); }

    /** Writer thread. Returns false (and drops the record) when full. */
    bool push (const Record& r) noexcept
    {
        const auto scope = fifo.write (1);

        // For a single item the first block is the whole grant.
        if (scope.blockSize1 < 1)
            return false;

        storage[(size_t) scope.startIndex1] = r;
        return true;
    }

    /** Reader thread. Returns false when empty. */
    bool pop (Record& out) noexcept
    {
        const auto scope = fifo.read (1);

        if (scope.blockSize1 < 1)
            return false;

        out = storage[(size_t) scope.startIndex1];
        return true;
    }

    int getNumReady() const noexcept { return fifo.getNumReady(); }

    /** Empties the FIFO. Only while neither side is running. */
    void reset() noexcept { fifo.reset(); }

    /** Direct access for readers that use prepareToRead / finishedRead. */
    juce::AbstractFifo& getFifo() noexcept { return fifo; }
    const Record* getStorage() const noexcept { return storage.data(); }

private:
    juce::AbstractFifo fifo { Size };
    std::array<Record, (size_t) Size> storage;
};

} // namespace orvale
