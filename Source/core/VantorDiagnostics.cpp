/*
 * Keeps diagnostic bookkeeping. LifetimeTracker draws a process-wide id and logs its construction
 * and destruction to DebugLog. BackgroundRegistry holds, under one lock, the list of declared
 * activities keyed by increasing tokens. ScopedActor owns at most one token, adding it through
 * activate and removing it on deactivate, move or destruction. A token of 0 means no declaration,
 * which is why registry tokens start at 1.
 */
#include "VantorDiagnostics.h"
#include "DebugLog.h"

#include <atomic>

namespace orvale::diagnostics
{

namespace
{
std::atomic<int> lastTrackerId { 0 };
}

// fetch_add returns the previous value, so the first tracker gets 0 + 1 = 1.
LifetimeTracker::LifetimeTracker (const juce::String& n)
    : id (lastTrackerId.fetch_add (1, std::memory_order_relaxed) + 1), name (n)
{
    DebugLog::get().pushEntry ("Life", (getTag() + " construct").toRawUTF8());
}

LifetimeTracker::~LifetimeTracker()
{
    DebugLog::get().pushEntry ("Life", (getTag() + " destruct").toRawUTF8());
}

//==============================================================================
BackgroundRegistry& BackgroundRegistry::get()
{
    static BackgroundRegistry registry;
    return registry;
}

int BackgroundRegistry::getActiveActorCount() const
{
    const juce::ScopedLock sl (lock);
    return (int) entries.size();
}

std::vector<BackgroundRegistry::Entry> BackgroundRegistry::getActiveActors() const
{
    const juce::ScopedLock sl (lock);
    return entries;
}

std::uint64_t BackgroundRegistry::add (const juce::String& name, const juce::String& role, const juce::String& kind)
{
    const juce::ScopedLock sl (lock);
    // Tokens only grow, so a stale token passed to remove later matches nothing.
    const auto token = nextToken++;
    entries.push_back ({ token, name, role, kind });
    return token;
}

void BackgroundRegistry::remove (std::uint64_t token)
{
    const juce::ScopedLock sl (lock);
    entries.erase (std::remove_if (entries.begin(), entries.end(), [token] (const Entry& e) { return e.token == token; }),
                   entries.end());
}

//==============================================================================
ScopedActor::~ScopedActor()
{
    deactivate();
}

ScopedActor::ScopedActor (ScopedActor&& other) noexcept
    : token (other.token.exchange (0))
{
}

ScopedActor& ScopedActor::operator= (ScopedActor&& other) noexcept
{
    if (this != &other)
    {
        deactivate();
        token = other.token.exchange (0);
    }

    return *this;
}

void ScopedActor::activate (const juce::String& name, const juce::String& role, const juce::String& kind)
{
    deactivate();
    token = BackgroundRegistry::get().add (name, role, kind);
}

void ScopedActor::deactivate()
{
    // exchange reads and clears in one step, so when two threads deactivate at once only one of
    // them calls remove.
    if (const auto t = token.exchange (0); t != 0)
        BackgroundRegistry::get().remove (t);
}

} // namespace orvale::diagnostics
