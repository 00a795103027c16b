/*
 * Turns a rack session into a JSON object and back. serialise writes every field, with nested
 * customStandard and sidePanel objects, and adds an activeView string derived from the reference
 * flag and the expanded id. parse refuses the whole text when it is empty, too long, not a JSON
 * object, has none of the session keys, or has a version outside 0..version. Otherwise it starts
 * from `current` and overwrites each field with its clamped stored value, using the helpers below
 * to read numbers.
 */
#include "rack/RackSessionCodec.h"

#include "core/SafeJson.h"

#include <cmath>

namespace orvale
{
namespace
{
/** A number from outside, read as a double and clamped before it becomes an
    int; anything else gives the fallback. */
int clampedInt (const juce::var& v, int fallback, int lo, int hi)
{
    // Booleans count as numbers (true is 1); strings, objects and missing properties give the
    // fallback.
    if (! (v.isInt() || v.isInt64() || v.isDouble() || v.isBool()))
        return fallback;

    const double d = (double) v;

    if (! std::isfinite (d))
        return fallback;

    // Example: 2.6 with range 0..2 clamps to 2.0. For rounding, 1.5 gives 2 and -0.5 gives -1,
    // because llround rounds halves away from zero.
    return (int) std::llround (juce::jlimit ((double) lo, (double) hi, d));
}

void readSidePanel (const juce::DynamicObject& side, MetersSidePanel::State& state)
{
    if (side.hasProperty ("isOpen"))
        state.isOpen = (bool) side.getProperty ("isOpen");

    if (side.hasProperty ("isCollapsed"))
        state.isCollapsed = (bool) side.getProperty ("isCollapsed");

    if (side.hasProperty ("widthPreset"))
        state.widthPreset = (MetersSidePanel::WidthPreset) clampedInt (side.getProperty ("widthPreset"), (int) state.widthPreset, 0, 2);

    const int presetWidth = MetersSidePanel::widthForPreset (state.widthPreset);
    // When widthPx is missing, it takes the width of the preset just read.
    state.widthPx = side.hasProperty ("widthPx") ? clampedInt (side.getProperty ("widthPx"), presetWidth, 0, 100000) : presetWidth;

    // Anything narrower than the collapsed strip is the strip.
    if (state.widthPx < 41)
        state.widthPx = 40;

    if (side.hasProperty ("mode"))
        state.mode = clampedInt (side.getProperty ("mode"), 0, -1000, 1000) > 0 ? MetersSidePanel::SidePanelMetersView::Detailed
                                                                               : MetersSidePanel::SidePanelMetersView::Dashboard;

    if (side.getProperty ("widgetOrder").isString())
        state.widgetOrder = side.getProperty ("widgetOrder").toString().substring (0, 1024);
}
/** A number from outside, or NaN when it is none. */
double number (const juce::var& v)
{
    // Booleans and strings are not counted as numbers here, so they become none.
    return (v.isInt() || v.isInt64() || v.isDouble()) ? (double) v : DeliveryStandards::none;
}

DeliveryStandards::Custom readCustomStandard (const juce::var& v, const DeliveryStandards::Custom& current)
{
    // A non-object keeps the current custom standard. An object replaces all four fields, with a
    // missing one becoming none, before clamped() limits them.
    if (! v.isObject())
        return current;

    DeliveryStandards::Custom c;
    c.targetLufs = number (v["targetLufs"]);
    c.toleranceLu = number (v["toleranceLu"]);
    c.truePeakCeilingDbtp = number (v["truePeakCeilingDbtp"]);
    c.maxShortTermLufs = number (v["maxShortTermLufs"]);
    return c.clamped();
}
} // namespace

juce::String RackSessionCodec::serialise (const Session& s)
{
    const bool expanded = s.expandedModuleId >= 0;
    auto* root = new juce::DynamicObject();
    root->setProperty ("version", version);
    root->setProperty ("enabledMask", (int) s.enabledMask);
    root->setProperty ("layout", s.layout);
    root->setProperty ("expandedModuleId", s.expandedModuleId);
    root->setProperty ("expandedOrigin", s.expandedOrigin);
    root->setProperty ("referenceView", s.reference);
    // Reference takes precedence over expanded, and expanded means an id of 0 or more.
    root->setProperty ("activeView", s.reference ? "reference" : (expanded ? "expanded" : "grid"));
    root->setProperty ("targetPresetIndex", s.targetPresetIndex);
    root->setProperty ("rightDockWidthPx", s.rightDockWidthPx);
    root->setProperty ("deliveryStandard", s.deliveryStandard);

    auto* custom = new juce::DynamicObject();
    custom->setProperty ("targetLufs", s.customStandard.targetLufs);
    custom->setProperty ("toleranceLu", s.customStandard.toleranceLu);
    custom->setProperty ("truePeakCeilingDbtp", s.customStandard.truePeakCeilingDbtp);

    // Written only when finite, since JSON has no NaN; when read back, the absent key becomes none
    // through number().
    if (std::isfinite (s.customStandard.maxShortTermLufs))
        custom->setProperty ("maxShortTermLufs", s.customStandard.maxShortTermLufs);

    root->setProperty ("customStandard", juce::var (custom));

    const auto& panel = s.sidePanel;
    auto* side = new juce::DynamicObject();
    side->setProperty ("isOpen", panel.isOpen);
    side->setProperty ("isCollapsed", panel.isCollapsed);
    side->setProperty ("widthPreset", (int) panel.widthPreset);
    side->setProperty ("widthPx", panel.widthPx);
    side->setProperty ("mode", (int) panel.mode);
    side->setProperty ("widgetOrder", panel.widgetOrder);
    root->setProperty ("sidePanel", juce::var (side));

    // Written across several lines (allOnOneLine is false), with up to 15 decimal places for
    // doubles.
    return juce::JSON::toString (juce::var (root), false, 15);
}

std::optional<RackSessionCodec::Session> RackSessionCodec::parse (const juce::String& text, const Session& current)
{
    // The length is checked first, so oversized text is never handed to the JSON parser.
    if (text.isEmpty() || text.length() > maxTextLength)
        return std::nullopt;

    juce::var doc;

    if (SafeJson::parse (text, doc).failed() || ! doc.isObject())
        return std::nullopt;

    auto* obj = doc.getDynamicObject();

    // An object with none of these keys is not taken as a session document.
    if (obj == nullptr || ! (obj->hasProperty ("enabledMask") || obj->hasProperty ("layout") || obj->hasProperty ("sidePanel")
                             || obj->hasProperty ("activeView") || obj->hasProperty ("referenceView")))
        return std::nullopt;

    if (obj->hasProperty ("version"))
    {
        const auto& v = obj->getProperty ("version");
        // A non-numeric version reads as -1 and is refused, and so is any version above 4. A
        // missing version is accepted.
        const double d = (v.isInt() || v.isInt64() || v.isDouble()) ? (double) v : -1.0;

        if (! (d >= 0.0 && d <= version))
            return std::nullopt;
    }

    // Starting from current means fields the document lacks keep their values.
    Session s = current;

    if (auto* side = obj->getProperty ("sidePanel").getDynamicObject())
        readSidePanel (*side, s.sidePanel);

    s.enabledMask = (std::uint8_t) clampedInt (obj->getProperty ("enabledMask"), current.enabledMask, 0, 255);
    s.rightDockWidthPx = clampedInt (obj->getProperty ("rightDockWidthPx"), current.rightDockWidthPx, 156, 2400);
    // Unlike the numbers, a missing or non-string layout becomes empty rather than keeping
    // current's, and reference likewise becomes false.
    s.layout = obj->getProperty ("layout").isString() ? obj->getProperty ("layout").toString() : juce::String();
    s.reference = (obj->getProperty ("referenceView").isBool() && (bool) obj->getProperty ("referenceView"))
                  || (obj->getProperty ("activeView").isString() && obj->getProperty ("activeView").toString().equalsIgnoreCase ("reference"));
    s.targetPresetIndex = clampedInt (obj->getProperty ("targetPresetIndex"), current.targetPresetIndex, 0, 4);
    // A missing expanded id reads as -1, meaning nothing is expanded. Ids are clamped to -1..7 and
    // the origin to 0..2.
    s.expandedModuleId = clampedInt (obj->getProperty ("expandedModuleId"), -1, -1, 7);
    s.expandedOrigin = clampedInt (obj->getProperty ("expandedOrigin"), 0, 0, 2);

    // A standard this version does not know is no choice at all.
    if (obj->getProperty ("deliveryStandard").isString())
    {
        // A missing or non-string deliveryStandard leaves current's choice in place.
        const auto id = obj->getProperty ("deliveryStandard").toString();
        s.deliveryStandard = id.isEmpty() || DeliveryStandards::find (id) ? id : juce::String();
    }

    s.customStandard = readCustomStandard (obj->getProperty ("customStandard"), current.customStandard);
    return s;
}

} // namespace orvale
