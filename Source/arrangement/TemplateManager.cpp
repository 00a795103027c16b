/*
 * Checks template documents field by field, turns those that pass into Template values, and keeps
 * them by id with a lighter index entry each for listing. loadFromFolder clears both maps and
 * refills them from the .json files of one folder, within caps on entries, templates and file
 * size, and can be stopped between and within reads. Grids are cached per distinct GridParams, and
 * under each grid the scaled sections of a template are cached by template id, so later calls with
 * the same params and id return the stored result.
 */
#include "arrangement/TemplateManager.h"
#include "arrangement/CancellableInputStream.h"
#include "core/RegularFileReader.h"

#include "core/SafeJson.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <limits>

namespace orvale::templatev
{
namespace
{
constexpr int maxDirectoryEntries = 4000;
constexpr int maxTemplates = 1000;

// Any JSON value as text: void or undefined give an empty string, objects and arrays their JSON
// text, others their var string form.
std::string text (const juce::var& v)
{
    if (v.isVoid() || v.isUndefined())
        return {};

    if (v.isObject() || v.isArray())
        return juce::JSON::toString (v, true).toStdString();

    return v.toString().toStdString();
}

/** A JSON integer that fits an int; anything else (a fraction, a number
    beyond the int range, not a number) has none. */
std::optional<int> integerOf (const juce::var& v)
{
    // Whole numbers of either integer kind are kept only when they fit an int, so 3000000000 has
    // none; a double, even 4.0, has none.
    if (v.isInt())
        return (int) v;

    if (v.isInt64())
    {
        const auto x = (juce::int64) v;

        if (x >= std::numeric_limits<int>::min() && x <= std::numeric_limits<int>::max())
            return (int) x;
    }

    return std::nullopt;
}

/** A number read as an int the lenient way (fractions cut), 0 when it has none. */
int intOrZero (const juce::var& v)
{
    if (auto i = integerOf (v))
        return *i;

    if (v.isDouble())
    {
        const double d = (double) v;

        // The strict bounds keep the cast defined; the fraction is cut toward zero, so 3.7 gives 3
        // and -2.5 gives -2, while 1e20 falls through to 0.
        if (d > (double) std::numeric_limits<int>::min() && d < (double) std::numeric_limits<int>::max())
            return (int) d;
    }

    return 0;
}

bool isNumber (const juce::var& v)
{
    return v.isInt() || v.isInt64() || v.isDouble();
}

bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}

bool isHexDigit (char c) noexcept
{
    return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool parseDecimalInt (const std::string& s, int& out) noexcept
{
    // Digits only, no sign or spaces, and at most nine of them, so the value stays below
    // 1000000000 and the running total cannot overflow an int.
    if (s.empty() || s.size() > 9)
        return false;

    int value = 0;

    for (char c : s)
    {
        if (! isDigit (c))
            return false;

        value = value * 10 + (c - '0');
    }

    out = value;
    return true;
}
} // namespace

//==============================================================================
bool TemplateManager::isKebabCaseId (const std::string& s) noexcept
{
    // Lower-case letters, digits and single inner hyphens: "deep-house-2" passes, "deep--house",
    // "-intro" and "Intro" do not. As the first character is not a hyphen, s[i - 1] below is read
    // only when i is at least 1.
    if (s.empty() || s.front() == '-' || s.back() == '-')
        return false;

    for (size_t i = 0; i < s.size(); ++i)
    {
        const char c = s[i];

        if (c == '-')
        {
            if (s[i - 1] == '-')
                return false;
        }
        else if (! ((c >= 'a' && c <= 'z') || isDigit (c)))
        {
            return false;
        }
    }

    return true;
}

bool TemplateManager::isSemver (const std::string& s) noexcept
{
    int groups = 0, digits = 0;

    for (char c : s)
    {
        if (isDigit (c))
        {
            ++digits;
        }
        else if (c == '.' && digits > 0 && groups < 2)
        {
            ++groups;
            digits = 0;
        }
        else
        {
            return false;
        }
    }

    return groups == 2 && digits > 0;
}

bool TemplateManager::isHexColour (const std::string& s) noexcept
{
    // A '#' then exactly six hex digits in either case, such as "#1A2b3C".
    return s.size() == 7 && s[0] == '#' && std::all_of (s.begin() + 1, s.end(), isHexDigit);
}

bool TemplateManager::parseTimeSignature (const std::string& s, int& numerator, int& denominator) noexcept
{
    // Splits at the first slash, so "7/8" gives 7 and 8 while "4/4/4" fails because "4/4" is not
    // all digits; on failure both outputs keep their values.
    const auto slash = s.find ('/');
    int n = 0, d = 0;

    if (slash == std::string::npos || ! parseDecimalInt (s.substr (0, slash), n) || ! parseDecimalInt (s.substr (slash + 1), d))
        return false;

    numerator = n;
    denominator = d;
    return true;
}

//==============================================================================
ValidationResult TemplateManager::validateTemplateDocument (const std::string& documentText)
{
    ValidationResult result;
    auto& errors = result.errors;
    // Errors are appended in check order; the same field and message can appear more than once,
    // one per offending section.
    const auto add = [&errors] (const char* field, const char* message) { errors.push_back ({ field, message }); };

    try
    {
        juce::var doc;

        // A parse failure and a top-level value that is not an object both end here with the
        // single json error.
        auto* object = SafeJson::parseUtf8 (documentText.data(), documentText.size(), doc).wasOk() ? doc.getDynamicObject() : nullptr;

        if (object == nullptr)
        {
            add ("json", "parse error or not object");
            return result;
        }

        for (auto* key : { "template_id", "name", "version", "bpm_ref", "bars" })
            if (! object->hasProperty (key))
                add (key, "missing");

        // Missing keys are all reported together, and the type checks below run only once all five
        // exist.
        if (! errors.empty())
            return result;

        const auto id = object->getProperty ("template_id");

        if (! id.isString())
            add ("template_id", "must be string");
        else if (! isKebabCaseId (id.toString().toStdString()))
            add ("template_id", "must be kebab-case");

        if (! object->getProperty ("name").isString())
            add ("name", "must be string");

        const auto version = object->getProperty ("version");

        if (! version.isString() || ! isSemver (version.toString().toStdString()))
            add ("version", "must be semver X.Y.Z");

        if (! isNumber (object->getProperty ("bpm_ref")))
            add ("bpm_ref", "must be number");

        const auto barsValue = object->getProperty ("bars");
        const auto bars = integerOf (barsValue);

        if (! bars)
            add ("bars", "must be integer");
        else if (*bars < 1)
            add ("bars", "must be >= 1");

        // The bar count the length checks compare against: the integer when valid, else the
        // lenient reading, so bars of 16.5 reports must be integer yet still measures the profile
        // and section sum against 16.
        const long long barsAsRead = bars ? *bars : intOrZero (barsValue);

        if (object->hasProperty ("energy_profile"))
        {
            const auto profile = object->getProperty ("energy_profile");

            if (auto* values = profile.getArray())
            {
                // An energy_profile of 32 values with bars 32 passes; 31 or 33 values add the
                // length error.
                if ((long long) values->size() != barsAsRead)
                    add ("energy_profile", "length must equal bars");

                // The scan stops at the first bad value, so each value error is reported at most
                // once.
                for (const auto& v : *values)
                {
                    if (! isNumber (v))
                    {
                        add ("energy_profile", "values must be numeric");
                        break;
                    }

                    const double x = (double) v;

                    if (! (x >= 0.0 && x <= 1.0))
                    {
                        add ("energy_profile", "values must be in [0,1]");
                        break;
                    }
                }
            }
            else
            {
                add ("energy_profile", "must be array");
            }
        }

        if (auto* visual = object->getProperty ("visual").getDynamicObject(); visual != nullptr && visual->hasProperty ("color"))
        {
            const auto colour = visual->getProperty ("color");

            if (! colour.isString() || ! isHexColour (colour.toString().toStdString()))
                add ("visual.color", "must be hex #RRGGBB");
        }

        if (object->hasProperty ("sections"))
        {
            if (auto* sections = object->getProperty ("sections").getArray())
            {
                long long sum = 0;

                for (const auto& element : *sections)
                {
                    auto* section = element.getDynamicObject();

                    // The first non-object item ends the section scan, and the total check below
                    // then sees only the bars summed before it.
                    if (section == nullptr)
                    {
                        add ("sections", "items must be object");
                        break;
                    }

                    if (! section->getProperty ("label").isString())
                        add ("sections.label", "missing or not string");

                    if (const auto sectionBars = integerOf (section->getProperty ("bars")))
                    {
                        // A section of no bars (or fewer) would scale to a
                        // reversed sample range.
                        if (*sectionBars < 1)
                            add ("sections.bars", "must be >= 1");

                        // Bars below 1 are still added, so the total check judges the sum as
                        // written: sections of 8, 16 and 8 against bars 32 pass.
                        sum += *sectionBars;
                    }
                    else
                    {
                        // A section without integer bars adds nothing to the sum the total check
                        // compares.
                        add ("sections.bars", "missing or not integer");
                    }
                }

                if (sum != barsAsRead)
                    add ("bars", "total bars must equal sum of section bars");
            }
            else
            {
                add ("sections", "must be array");
            }
        }
    }
    catch (...)
    {
        add ("json", "parse error");
    }

    result.ok = errors.empty();
    return result;
}

//==============================================================================
namespace
{
// Reads a document that already passed validation; optional fields missing from it keep the
// Template defaults, such as 4/4 and a swing of 0.
Template buildTemplate (juce::DynamicObject& o)
{
    Template t;
    t.id = text (o.getProperty ("template_id"));
    t.name = text (o.getProperty ("name"));
    t.version = text (o.getProperty ("version"));

    if (o.hasProperty ("genre"))
        t.genre = text (o.getProperty ("genre"));

    t.bpmRef = (double) o.getProperty ("bpm_ref");

    if (const auto sig = text (o.getProperty ("time_sig")); ! sig.empty() && sig.find ('/') != std::string::npos)
        TemplateManager::parseTimeSignature (sig, t.timeSigNumerator, t.timeSigDenominator); // 4/4 stays when it is not N/D

    if (isNumber (o.getProperty ("swing")))
        t.swing = (double) o.getProperty ("swing");

    t.totalBars = intOrZero (o.getProperty ("bars"));
    t.label = text (o.getProperty ("label"));

    if (auto* sections = o.getProperty ("sections").getArray())
        for (const auto& s : *sections)
            if (auto* so = s.getDynamicObject())
                t.sections.push_back ({ text (so->getProperty ("label")), intOrZero (so->getProperty ("bars")), text (so->getProperty ("role")) });

    if (auto* visual = o.getProperty ("visual").getDynamicObject())
    {
        Visual v;

        if (visual->hasProperty ("color"))
            v.color = text (visual->getProperty ("color"));

        if (visual->hasProperty ("text"))
            v.text = text (visual->getProperty ("text"));

        t.visual = v;
    }

    if (auto* roles = o.getProperty ("role_expectations").getDynamicObject())
        for (const auto& p : roles->getProperties())
            t.roleExpectations[p.name.toString().toStdString()] = text (p.value);

    if (auto* profile = o.getProperty ("energy_profile").getArray())
        for (const auto& v : *profile)
            t.energyProfile.push_back ((double) v);

    // markers_optional is not validated: non-object items are skipped, and names and offsets are
    // read leniently, a missing bar_offset giving 0.
    if (auto* markers = o.getProperty ("markers_optional").getArray())
        for (const auto& m : *markers)
            if (auto* mo = m.getDynamicObject())
                t.markersOptional.push_back ({ text (mo->getProperty ("name")), intOrZero (mo->getProperty ("bar_offset")) });

    if (o.hasProperty ("notes"))
        t.notes = text (o.getProperty ("notes"));

    return t;
}
} // namespace

void TemplateManager::loadFromFolder (const std::string& folderPath, const std::function<bool()>& keepGoing)
{
    // An empty keepGoing means never stop; otherwise it is asked before each entry and during each
    // file read.
    auto going = [&keepGoing] { return ! keepGoing || keepGoing(); };

    // Both maps are cleared first, so a bad path or an early stop leaves only what was loaded this
    // time.
    templates.clear();
    index.clear();

    const juce::File folder (juce::String::fromUTF8 (folderPath.c_str()));

    // Only an existing directory given by an absolute path is scanned, and only its own files, not
    // its subfolders.
    if (folderPath.empty() || ! juce::File::isAbsolutePath (folder.getFullPathName()) || ! folder.isDirectory())
        return;

    int examined = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        // A folder of anything (the host's working directory among them)
        // is looked at only so far.
        if (++examined > maxDirectoryEntries || (int) templates.size() >= maxTemplates || ! going())
            break;

        const auto file = entry.getFile();

        // Symbolic links, names not ending in .json, and files listed as larger than
        // maxTemplateFileBytes are passed over before opening.
        if (file.isSymbolicLink() || ! file.getFileName().endsWith (".json") || entry.getFileSize() > maxTemplateFileBytes)
            continue;

        // A regular file only, read in pieces that stop when asked to.
        auto why = RegularFileReader::Status::ok;
        auto source = RegularFileReader::openStream (file, why);

        if (source == nullptr)
            continue;

        juce::MemoryBlock bytes;
        CancellableInputStream in (std::move (source), going);

        // Asking for one byte more than the limit shows a file that grew past it since it was
        // listed; such a file, or a read stopped by keepGoing, is skipped.
        if (in.readIntoMemoryBlock (bytes, (ssize_t) maxTemplateFileBytes + 1) > (size_t) maxTemplateFileBytes || in.wasCancelled())
            continue;

        const std::string documentText (static_cast<const char*> (bytes.getData()), bytes.getSize());

        if (! validateTemplateDocument (documentText).ok)
            continue;

        juce::var doc;

        if (SafeJson::parseUtf8 (documentText.data(), documentText.size(), doc).failed() || doc.getDynamicObject() == nullptr)
            continue;

        auto t = buildTemplate (*doc.getDynamicObject());

        // When two files share an id, the first one reached by the directory iterator is kept.
        if (templates.count (t.id) != 0)
            continue;

        indexTemplate (t);
        templates.emplace (t.id, std::move (t));
    }
}

void TemplateManager::indexTemplate (const Template& t)
{
    // The first entry for an id stays; it copies id, name, version, genre and total bars and
    // counts the sections.
    if (index.count (t.id) != 0)
        return;

    index.emplace (t.id, TemplateIndexEntry { t.id, t.name, t.version, t.genre, t.totalBars, (int) t.sections.size() });
}

std::vector<TemplateIndexEntry> TemplateManager::listTemplates() const
{
    std::vector<TemplateIndexEntry> list;

    for (const auto& [id, entry] : index)
        list.push_back (entry);

    // Ordered by name, then by version as plain text, so version "1.10.0" sorts before "1.9.0"
    // under the same name.
    std::stable_sort (list.begin(), list.end(), [] (const TemplateIndexEntry& a, const TemplateIndexEntry& b)
    {
        return a.name != b.name ? a.name < b.name : a.version < b.version;
    });

    return list;
}

std::optional<Template> TemplateManager::getTemplateById (const std::string& id) const
{
    const auto it = templates.find (id);
    return it == templates.end() ? std::nullopt : std::optional<Template> (it->second);
}

int TemplateManager::getTotalBars (const std::string& id) const
{
    const auto it = templates.find (id);
    return it == templates.end() ? 0 : it->second.totalBars;
}

std::vector<Section> TemplateManager::getSections (const std::string& id) const
{
    const auto it = templates.find (id);
    return it == templates.end() ? std::vector<Section>() : it->second.sections;
}

bool TemplateManager::hasEnergyProfile (const std::string& id) const
{
    const auto it = templates.find (id);
    return it != templates.end() && ! it->second.energyProfile.empty();
}

//==============================================================================
TemplateManager::GridCacheEntry* TemplateManager::findCacheEntry (const grid::GridParams& params)
{
    // A linear search comparing with GridParams::sameAs; an entry is added only when this finds
    // none, so each distinct params set has one.
    for (auto& entry : gridCache)
        if (entry.params.sameAs (params))
            return &entry;

    return nullptr;
}

std::vector<std::pair<long long, long long>> TemplateManager::getBarSampleLUT (const grid::GridParams& params)
{
    // Parameters that describe no grid are answered at once and not cached.
    if (! params.isValid())
        return {};

    if (auto* entry = findCacheEntry (params))
        return entry->grid->getBarTable();

    gridCache.push_back ({ params, std::make_shared<grid::Grid> (params), {} });
    return gridCache.back().grid->getBarTable();
}

std::vector<grid::ScaledSection> TemplateManager::getScaledSections (const std::string& id, const grid::GridParams& params)
{
    const auto it = templates.find (id);

    // An unknown id or invalid params return empty before any grid is built or cached.
    if (it == templates.end() || ! params.isValid())
        return {};

    const auto& t = it->second;
    std::vector<std::pair<std::string, int>> sections;
    std::vector<std::optional<std::string>> colours;

    for (const auto& s : t.sections)
    {
        sections.emplace_back (s.label, s.bars);
        // Every section gets the template-wide colour, or none when the template has no visual
        // colour.
        colours.push_back (t.visual && t.visual->color ? t.visual->color : std::nullopt);
    }

    auto* entry = findCacheEntry (params);

    if (entry == nullptr)
    {
        gridCache.push_back ({ params, std::make_shared<grid::Grid> (params), {} });
        entry = &gridCache.back();
    }

    // Scaled sections are cached by template id under each grid, so a second call with the same id
    // and params returns the stored vector.
    if (const auto cached = entry->scaled.find (id); cached != entry->scaled.end())
        return cached->second;

    auto scaled = entry->grid->scaleTemplateSections (sections, params, colours);
    entry->scaled.emplace (id, scaled);
    return scaled;
}

} // namespace orvale::templatev
