/*
 * Each method holds the mutex for its whole body. A lookup returns a copy made under the lock, and
 * store overwrites any earlier result for the same identity.
 */
#include "AnalysisCache.h"

namespace orvale
{

void AnalysisCache::store (const AnalysisIdentity& identity, const AnalysisResult& result)
{
    const std::lock_guard<std::mutex> lock (mutex);
    entries.insert_or_assign (identity, result);
}

std::optional<AnalysisResult> AnalysisCache::lookup (const AnalysisIdentity& identity) const
{
    const std::lock_guard<std::mutex> lock (mutex);

    if (const auto it = entries.find (identity); it != entries.end())
        return it->second;

    return std::nullopt;
}

bool AnalysisCache::invalidate (const AnalysisIdentity& identity)
{
    const std::lock_guard<std::mutex> lock (mutex);
    // True only when an entry for this identity existed and was removed.
    return entries.erase (identity) > 0;
}

void AnalysisCache::clear()
{
    const std::lock_guard<std::mutex> lock (mutex);
    entries.clear();
}

std::size_t AnalysisCache::size() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return entries.size();
}

} // namespace orvale
