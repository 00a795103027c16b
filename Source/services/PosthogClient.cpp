/*
 * Turns a usage event into a JSON capture request and posts it through HttpRequest. The
 * constructor first loads the installation's anonymous identifier from its own properties file, or
 * creates and saves one. buildEventBody places that identifier in every event's properties.
 * sendEvent posts with a zero response limit, because the answer is never read.
 */
#include "services/PosthogClient.h"

#include "services/HttpRequest.h"

// Key and endpoint are trimmed; a blank endpoint falls back to defaultEndpoint.
PosthogClient::PosthogClient (const juce::String& key, const juce::String& url)
    : apiKey (key.trim()), endpoint (url.trim().isNotEmpty() ? url.trim() : juce::String (defaultEndpoint))
{
    juce::PropertiesFile file (identifierFileOptions());
    distinctId = file.getValue (distinctIdKey).trim();

    // On first use, a fresh UUID in undashed form is generated and saved at once, so later runs
    // reuse it.
    if (distinctId.isEmpty())
    {
        distinctId = juce::Uuid().toString();
        file.setValue (distinctIdKey, distinctId);
        file.saveIfNeeded();
    }
}

juce::PropertiesFile::Options PosthogClient::identifierFileOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Vantor";
    options.filenameSuffix = "settings";
    options.osxLibrarySubFolder = "Application Support";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

// The caller's properties are set after distinct_id, so a property with that same name replaces
// it.
juce::var PosthogClient::buildEventBody (const juce::String& eventName, const juce::NamedValueSet& properties) const
{
    auto props = new juce::DynamicObject();
    props->setProperty ("distinct_id", distinctId);

    for (const auto& p : properties)
        props->setProperty (p.name, p.value);

    auto body = new juce::DynamicObject();
    body->setProperty ("api_key", apiKey);
    body->setProperty ("event", eventName);
    body->setProperty ("properties", juce::var (props));
    body->setProperty ("timestamp", juce::Time::getCurrentTime().toISO8601 (true));
    return juce::var (body);
}

// Returns false without connecting when the event name or key is empty. Otherwise it returns true
// unless the send was aborted, even if the server failed or never answered.
bool PosthogClient::sendEvent (const juce::String& eventName, const juce::NamedValueSet& properties, const std::function<bool()>& shouldAbort) const
{
    if (eventName.isEmpty() || apiKey.isEmpty())
        return false;

    orvale::HttpRequest::Options options;
    options.connectTimeoutMs = 5000;
    options.totalTimeoutMs = 10000;
    // With a limit of 0, writeBody ends the transfer on the first response bytes.
    options.maxResponseBytes = 0; // the answer is not read
    const auto text = juce::JSON::toString (buildEventBody (eventName, properties), false, 15).toStdString();
    const auto response = orvale::HttpRequest::post (endpoint, text, { "Content-Type: application/json" }, options, shouldAbort);
    return ! response.aborted;
}
