#pragma once

#include "arrangement/Grid.h"
#include "arrangement/Template.h"

#include <functional>
#include <memory>

namespace orvale::templatev
{

/** The arrangement templates of a folder: every ".json" document that passes
    validation, by identifier, with a sorted index, and a cache of bar grids
    and scaled sections. The folder may hold anything (one of the places
    searched is the host's working directory): files are size-capped, parsed
    with the safe parser, and matched without std::regex, whose recursion in
    libstdc++ can overflow the stack on a long text. Only regular files are
    read (a FIFO would block the loader for good). One thread at a time. */
class TemplateManager
{
public:
    static constexpr long long maxTemplateFileBytes = 1024 * 1024;

    struct GridCacheEntry
    {
        grid::GridParams params;
        std::shared_ptr<grid::Grid> grid;
        std::map<std::string, std::vector<grid::ScaledSection>> scaled;
    };

    TemplateManager() = default;

    /** Loads every valid template of the folder; stops early, between files
        or within a large read, once keepGoing returns false (the editor is
        closing and waits for this). */
    void loadFromFolder (const std::string& folderPath, const std::function<bool()>& keepGoing = {});
    static ValidationResult validateTemplateDocument (const std::string& text);

    std::vector<TemplateIndexEntry> listTemplates() const;
    std::optional<Template> getTemplateById (const std::string& id) const;
    int getTotalBars (const std::string& id) const;
    std::vector<Section> getSections (const std::string& id) const;
    bool hasEnergyProfile (const std::string& id) const;
    void indexTemplate (const Template& t);

    std::vector<std::pair<long long, long long>> getBarSampleLUT (const grid::GridParams& params);
    std::vector<grid::ScaledSection> getScaledSections (const std::string& id, const grid::GridParams& params);
    size_t getGridCacheSize() const noexcept { return gridCache.size(); }

    /** The patterns of the schema, matched by hand. */
    static bool isKebabCaseId (const std::string& s) noexcept;
    static bool isSemver (const std::string& s) noexcept;
    static bool isHexColour (const std::string& s) noexcept;
    /** "N/D" as two decimal integers; false (leaving 4/4) otherwise. */
    static bool parseTimeSignature (const std::string& s, int& numerator, int& denominator) noexcept;

private:
    GridCacheEntry* findCacheEntry (const grid::GridParams& params);

    std::map<std::string, Template> templates;
    std::map<std::string, TemplateIndexEntry> index;
    std::vector<GridCacheEntry> gridCache;
};

} // namespace orvale::templatev
