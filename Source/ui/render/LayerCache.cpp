/*
 * Keeps one entry per layer: a valid flag and the key it was last drawn for. Ids at or past Count
 * are ignored.
 */
#include "ui/render/LayerCache.h"

namespace orvale::render
{

bool LayerCache::hasValidEntry (LayerId id, const LayerCacheKey& key) const noexcept
{
    if (id >= LayerId::Count)
        return false;

    const auto& e = entries[(size_t) id];
    // A match needs both the flag and every key field. invalidate keeps the old key but clears the
    // flag.
    return e.valid && e.key == key;
}

void LayerCache::markValid (LayerId id, const LayerCacheKey& key) noexcept
{
    if (id < LayerId::Count)
        entries[(size_t) id] = { true, key };
}

void LayerCache::invalidate (LayerId id) noexcept
{
    if (id < LayerId::Count)
        entries[(size_t) id].valid = false;
}

void LayerCache::invalidateAll() noexcept
{
    for (auto& e : entries)
        e.valid = false;
}

} // namespace orvale::render
