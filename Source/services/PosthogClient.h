#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

/** Posts one usage event to the PostHog capture endpoint and owns the
    installation's anonymous analytics identifier. The key and the endpoint
    are settings handed in by the owner; with an empty key nothing is ever
    sent and no connection is opened. Neither the key, a request body nor an
    address is ever logged. */
class PosthogClient
{
public:
    static constexpr const char* defaultEndpoint = "https://us.i.posthog.com/capture/";
    static constexpr const char* distinctIdKey = "posthogDistinctId";

    PosthogClient (const juce::String& apiKey, const juce::String& endpoint);

    /** Posts synchronously (the response is not read); shouldAbort, when
        given, can end a send early. Returns whether a request went out. */
    bool sendEvent (const juce::String& eventName, const juce::NamedValueSet& properties, const std::function<bool()>& shouldAbort = {}) const;

    /** The request body for an event. */
    juce::var buildEventBody (const juce::String& eventName, const juce::NamedValueSet& properties) const;

    bool hasApiKey() const noexcept { return apiKey.isNotEmpty(); }
    const juce::String& getDistinctId() const noexcept { return distinctId; }
    const juce::String& getEndpoint() const noexcept { return endpoint; }

    /** Where the identifier is kept (its own file, not the preferences). */
    static juce::PropertiesFile::Options identifierFileOptions();

private:
    juce::String apiKey, endpoint, distinctId;
};
