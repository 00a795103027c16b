#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace orvale
{

/** Spectrogram columns from the engine thread (writer) to the view on the
    message thread (reader). A buffer of capacity C holds at most C - 1
    columns; a full buffer drops the newest. */
class SpectrogramColumnBuffer
{
public:
    SpectrogramColumnBuffer (int capacity, int rows);

    /** Writer. False when the pointer is null, the row count is wrong or the
        buffer is full. */
    bool pushColumn (const float* column, int rows) noexcept;

    /** Reader. Copies out the oldest waiting column. */
    bool popColumn (float* destination, int rows) noexcept;
    bool popColumn (juce::Array<float>& destination);

    /** Reader. Drains every waiting column and leaves the newest in destination. */
    bool popLatest (float* destination, int rows) noexcept;

    /** Empties the queue; the slots keep their data. */
    void reset() noexcept { fifo.reset(); }

    int getCapacity() const noexcept { return capacity; }
    int getRows() const noexcept { return rows; }
    int getNumWaiting() const noexcept { return fifo.getNumReady(); }
    /** Writer: false when the next column would be dropped. */
    bool hasRoom() const noexcept { return fifo.getFreeSpace() > 0; }

private:
    const int capacity, rows;
    juce::AbstractFifo fifo;
    std::vector<std::vector<float>> columns;
};

} // namespace orvale
