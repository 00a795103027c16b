/*
 * Passes fixed-length spectrogram columns from one writer to one reader through a
 * juce::AbstractFifo of one-column slots, each a preallocated vector of rows floats. pushColumn
 * claims one slot and copies into it; popColumn copies out the oldest slot and frees it; popLatest
 * drains every waiting column.
 */
#include "SpectrogramColumnBuffer.h"

namespace orvale
{

// Both counts are raised to at least 1, so every slot can hold a column; all slot memory is
// allocated here, none in push or pop.
SpectrogramColumnBuffer::SpectrogramColumnBuffer (int capacityIn, int rowsIn)
    : capacity (std::max (1, capacityIn)),
      rows (std::max (1, rowsIn)),
      fifo (capacity),
      columns ((size_t) capacity, std::vector<float> ((size_t) rows, 0.0f))
{
}

bool SpectrogramColumnBuffer::pushColumn (const float* column, int numRows) noexcept
{
    if (column == nullptr || numRows != rows)
        return false;

    const auto scope = fifo.write (1);

    if (scope.blockSize1 < 1)
        return false;

    std::copy (column, column + rows, columns[(size_t) scope.startIndex1].begin());
    return true;
}

bool SpectrogramColumnBuffer::popColumn (float* destination, int numRows) noexcept
{
    if (destination == nullptr || numRows != rows)
        return false;

    const auto scope = fifo.read (1);

    if (scope.blockSize1 < 1)
        return false;

    const auto& column = columns[(size_t) scope.startIndex1];
    std::copy (column.begin(), column.end(), destination);
    return true;
}

bool SpectrogramColumnBuffer::popColumn (juce::Array<float>& destination)
{
    const auto scope = fifo.read (1);

    if (scope.blockSize1 < 1)
        return false;

    const auto& column = columns[(size_t) scope.startIndex1];
    destination.clearQuick();
    destination.addArray (column.data(), (int) column.size());
    return true;
}

bool SpectrogramColumnBuffer::popLatest (float* destination, int numRows) noexcept
{
    if (destination == nullptr || numRows != rows)
        return false;

    bool any = false;

    // Each pop overwrites destination, so with three columns waiting it makes three copies and
    // keeps only the third, the newest.
    while (popColumn (destination, numRows))
        any = true;

    return any;
}

} // namespace orvale
