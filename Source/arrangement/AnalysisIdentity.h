#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace orvale
{

/** What an offline analysis analysed: the hash of the decoded audio with
    its format (rate, channels, length), the analyser version and the
    settings' hash. The key of the analysis cache. */
struct AnalysisIdentity
{
    juce::String contentHash, analyzerVersion, configHash;

    bool operator== (const AnalysisIdentity& other) const noexcept
    {
        return contentHash == other.contentHash && analyzerVersion == other.analyzerVersion && configHash == other.configHash;
    }

    bool operator!= (const AnalysisIdentity& other) const noexcept { return ! operator== (other); }

    bool isEmpty() const noexcept { return contentHash.isEmpty() && analyzerVersion.isEmpty() && configHash.isEmpty(); }

    /** {"contentHash", "analyzerVersion", "configHash"}. */
    juce::var toVar() const;

    /** Takes each key that is present; the rest stay empty. */
    static AnalysisIdentity fromVar (const juce::var& v);

    /** CityHash 1.0 of the three UTF-8 texts, combined. */
    struct Hash
    {
        std::size_t operator() (const AnalysisIdentity& id) const noexcept;
    };
};

} // namespace orvale
