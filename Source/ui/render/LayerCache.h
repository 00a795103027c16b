#pragma once

#include "ui/render/RenderScene.h"

#include <array>

namespace orvale::render
{

/** What a cached layer was drawn for. */
struct LayerCacheKey
{
    int width = 0, height = 0, scalePercent = 0;
    std::uint64_t themeVersion = 0, layoutVersion = 0, contentVersion = 0;

    bool operator== (const LayerCacheKey& o) const noexcept
    {
        return width == o.width && height == o.height && scalePercent == o.scalePercent && themeVersion == o.themeVersion
               && layoutVersion == o.layoutVersion && contentVersion == o.contentVersion;
    }
};

/** One entry per layer: valid, and the key it was made valid with. Every
    operation ignores LayerId::Count. */
class LayerCache
{
public:
    bool hasValidEntry (LayerId id, const LayerCacheKey& key) const noexcept;
    void markValid (LayerId id, const LayerCacheKey& key) noexcept;
    void invalidate (LayerId id) noexcept;
    void invalidateAll() noexcept;

private:
    struct Entry
    {
        bool valid = false;
        LayerCacheKey key;
    };

    std::array<Entry, (size_t) LayerId::Count> entries {};
};

} // namespace orvale::render
