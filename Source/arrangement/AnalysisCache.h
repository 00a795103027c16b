#pragma once

#include "AnalysisResult.h"

#include <mutex>
#include <optional>
#include <unordered_map>

namespace orvale
{

/** Completed offline analyses by identity; unbounded, no eviction. Every
    operation takes the cache's mutex, so any thread may use it. */
class AnalysisCache
{
public:
    void store (const AnalysisIdentity& identity, const AnalysisResult& result);
    std::optional<AnalysisResult> lookup (const AnalysisIdentity& identity) const;
    bool invalidate (const AnalysisIdentity& identity);
    void clear();
    std::size_t size() const;

private:
    mutable std::mutex mutex;
    std::unordered_map<AnalysisIdentity, AnalysisResult, AnalysisIdentity::Hash> entries;
};

} // namespace orvale
