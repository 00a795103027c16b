/*
 * Forwards each call to the wrapped stream. Reads loop in pieces of at most chunkBytes and check
 * keepGoing before each piece. Once cancelled, later reads return nothing and seeks fail.
 */
#include "CancellableInputStream.h"

namespace orvale
{

CancellableInputStream::CancellableInputStream (std::unique_ptr<juce::InputStream> s, std::function<bool()> k)
    : source (std::move (s)), keepGoing (std::move (k))
{
}

bool CancellableInputStream::stopped()
{
    // Sticky: once true it stays true. A missing source also counts as cancelled, which keeps the
    // callers that follow from using a null source.
    cancelled = cancelled || source == nullptr || (keepGoing && ! keepGoing());
    return cancelled;
}

bool CancellableInputStream::reachedEnd()
{
    if (ended || source == nullptr)
        return ended;

    const auto total = source->getTotalLength();
    return total >= 0 && source->getPosition() >= total;
}

juce::int64 CancellableInputStream::getTotalLength()
{
    return source != nullptr ? source->getTotalLength() : 0;
}

bool CancellableInputStream::isExhausted()
{
    return stopped() || source->isExhausted();
}

int CancellableInputStream::read (void* destBuffer, int maxBytesToRead)
{
    auto* dest = static_cast<char*> (destBuffer);
    int done = 0;

    while (done < maxBytesToRead && ! stopped())
    {
        const int got = source->read (dest + done, juce::jmin (chunkBytes, maxBytesToRead - done));

        // A zero or negative read marks the end, and reachedEnd reports it until forgetEnd.
        if (got <= 0)
        {
            ended = true;
            break;
        }

        done += got;
    }

    return done;
}

juce::int64 CancellableInputStream::getPosition()
{
    return source != nullptr ? source->getPosition() : 0;
}

bool CancellableInputStream::setPosition (juce::int64 newPosition)
{
    return ! stopped() && source->setPosition (newPosition);
}

} // namespace orvale
