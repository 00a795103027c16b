#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace orvale::diagnostics
{

/** Gives its owner a process-wide sequence number (from 1, never reused) and a
    name for diagnostic lines about its construction and destruction. */
class LifetimeTracker
{
public:
    explicit LifetimeTracker (const juce::String& name);
    ~LifetimeTracker();

    int getId() const noexcept { return id; }
    const juce::String& getName() const noexcept { return name; }

    /** Name + "#" + id, the form actor names and markers use. */
    juce::String getTag() const { return name + "#" + juce::String (id); }

private:
    const int id;
    const juce::String name;

    JUCE_DECLARE_NON_COPYABLE (LifetimeTracker)
};

/** The process-wide list of background activities (threads, timers, pools)
    that objects declared and have not yet stopped. */
class BackgroundRegistry
{
public:
    struct Entry
    {
        std::uint64_t token = 0;
        juce::String name, role, kind;
    };

    static BackgroundRegistry& get();

    /** Activities declared and not yet stopped (any thread). */
    int getActiveActorCount() const;

    /** A copy of the active entries, oldest first. */
    std::vector<Entry> getActiveActors() const;

    std::uint64_t add (const juce::String& name, const juce::String& role, const juce::String& kind);
    void remove (std::uint64_t token);

private:
    BackgroundRegistry() = default;

    juce::CriticalSection lock;
    std::vector<Entry> entries;
    std::uint64_t nextToken = 1;
};

/** A handle by which an object declares one background activity; the
    declaration ends when the handle is deactivated, moved from or destroyed.
    Not for the audio thread (it takes the registry's lock and allocates). */
class ScopedActor
{
public:
    ScopedActor() = default;
    ~ScopedActor();

    ScopedActor (ScopedActor&& other) noexcept;
    ScopedActor& operator= (ScopedActor&& other) noexcept;

    /** Ends any earlier declaration, then declares this activity. */
    void activate (const juce::String& name, const juce::String& role, const juce::String& kind);

    /** Ends the declaration, if any. */
    void deactivate();

    bool isActive() const noexcept { return token.load() != 0; }

private:
    // Atomic so that a worker ending its own activity and its owner stopping
    // it can both deactivate safely.
    std::atomic<std::uint64_t> token { 0 };

    JUCE_DECLARE_NON_COPYABLE (ScopedActor)
};

} // namespace orvale::diagnostics
