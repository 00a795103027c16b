/*
 * Keeps one project's tempo, template id and markers in a ValueTree: a root with bpm and
 * templateId properties and one markers child holding a marker child each. Every edit after
 * construction is recorded by the undo manager, apart from properties set on a marker before it is
 * attached. applyJson replaces all of it from JSON in a new transaction, clamping the tempo and
 * bounding text and marker count.
 */
#include "ProjectState.h"

namespace orvale
{

namespace
{
const juce::Identifier rootType ("orvaleProject"), markersType ("markers"), markerType ("marker");
const juce::Identifier bpmId ("bpm"), templateIdId ("templateId"), idId ("id"), barId ("bar"), labelId ("label"),
    noteId ("note");

// Cuts text to its first maxTextLength characters, so a 5000-character label keeps 4096; shorter
// text is returned as is.
juce::String bounded (const juce::String& text)
{
    return text.length() > ProjectState::maxTextLength ? text.substring (0, ProjectState::maxTextLength) : text;
}

juce::String newMarkerId()
{
    return juce::Uuid().toString(); // 32 lower-case hex digits
}
} // namespace

ProjectState::ProjectState()
    : state (createDefaultState())
{
}

juce::ValueTree ProjectState::createDefaultState()
{
    juce::ValueTree root (rootType);
    root.setProperty (bpmId, 120.0, nullptr);
    root.setProperty (templateIdId, juce::String(), nullptr);
    root.appendChild (juce::ValueTree (markersType), nullptr);
    return root;
}

double ProjectState::getBpm() const
{
    // A tree without the property reads as 120, the same default the constructor sets.
    return state.hasProperty (bpmId) ? (double) state.getProperty (bpmId) : 120.0;
}

void ProjectState::setBpm (double bpm)
{
    // A NaN from a damaged file must not slip past the clamp.
    const double value = std::isfinite (bpm) ? juce::jlimit (minBpm, maxBpm, bpm) : 120.0;
    state.setProperty (bpmId, value, &undoManager);
}

juce::String ProjectState::getTemplateId() const
{
    return state.getProperty (templateIdId).toString();
}

void ProjectState::setTemplateId (const juce::String& templateId)
{
    state.setProperty (templateIdId, templateId, &undoManager);
}

// Returns the markers child, creating and appending it through the undo manager when absent, so
// undoing that step takes the node away again.
juce::ValueTree ProjectState::ensureMarkersNode()
{
    auto markers = state.getChildWithName (markersType);

    if (! markers.isValid())
    {
        markers = juce::ValueTree (markersType);
        state.appendChild (markers, &undoManager);
    }

    return markers;
}

juce::ValueTree ProjectState::getMarkersNode() const
{
    return state.getChildWithName (markersType);
}

juce::ValueTree ProjectState::addMarker (double bar, const juce::String& label, const juce::String& note)
{
    juce::ValueTree marker (markerType);
    // The marker's own properties are set without undo while it is still detached; only the append
    // below is recorded, so one undo removes the whole marker.
    marker.setProperty (idId, newMarkerId(), nullptr);
    marker.setProperty (barId, bar, nullptr);
    marker.setProperty (labelId, label, nullptr);
    marker.setProperty (noteId, note, nullptr);
    ensureMarkersNode().appendChild (marker, &undoManager);
    return marker;
}

bool ProjectState::removeMarker (const juce::ValueTree& marker)
{
    auto markers = getMarkersNode();

    // Only a marker that is a child of this project's markers node is removed; a detached or
    // foreign tree, or one already removed, gives false.
    if (! markers.isValid() || ! marker.isValid() || marker.getParent() != markers)
        return false;

    markers.removeChild (marker, &undoManager);
    return true;
}

void ProjectState::clearMarkers()
{
    auto markers = ensureMarkersNode();

    // Removing from the last index down keeps the indices still to visit valid as the children
    // shift.
    for (int i = markers.getNumChildren(); --i >= 0;)
        markers.removeChild (i, &undoManager);
}

juce::var ProjectState::toJson() const
{
    auto* root = new juce::DynamicObject();
    root->setProperty ("bpm", getBpm());
    root->setProperty ("template_id", getTemplateId());

    juce::Array<juce::var> list;
    const auto markers = getMarkersNode();

    for (int i = 0; i < markers.getNumChildren(); ++i)
    {
        const auto m = markers.getChild (i);
        auto* obj = new juce::DynamicObject();
        obj->setProperty ("id", m.getProperty (idId).toString());
        obj->setProperty ("bar", m.hasProperty (barId) ? (double) m.getProperty (barId) : 0.0);
        obj->setProperty ("label", m.getProperty (labelId).toString());
        obj->setProperty ("note", m.getProperty (noteId).toString());
        list.add (juce::var (obj));
    }

    root->setProperty ("markers", list);
    return juce::var (root);
}

juce::Result ProjectState::applyJson (const juce::var& json)
{
    // juce::var counts arrays as objects too.
    if (! json.isObject() || json.isArray())
        return juce::Result::fail ("Project JSON must be an object");

    if (json.getDynamicObject() == nullptr)
        return juce::Result::fail ("Invalid project data");

    // Each restore is its own transaction, so the undo manager's limits can
    // drop old ones instead of one transaction growing for the whole session.
    undoManager.beginNewTransaction();

    const auto bpm = json.getProperty ("bpm", {});
    // A missing bpm gives 120; any value goes through setBpm, which clamps to 40...240 and maps a
    // non-finite one to 120, so 300 becomes 240.
    setBpm (bpm.isVoid() ? 120.0 : (double) bpm);
    setTemplateId (bounded (json.getProperty ("template_id", {}).toString()));
    // Markers are cleared even when the JSON has no markers array, leaving the project with none.
    clearMarkers();

    if (const auto* list = json.getProperty ("markers", {}).getArray())
    {
        int added = 0;

        for (const auto& element : *list)
        {
            // Non-object elements are skipped without counting; once maxMarkers are added the rest
            // are passed over, so 10002 objects keep the first 10000.
            if (! element.isObject() || added >= maxMarkers)
                continue;

            const auto barValue = element.getProperty ("bar", {});
            const double bar = barValue.isVoid() ? 0.0 : (double) barValue;
            auto marker = addMarker (std::isfinite (bar) ? bar : 0.0,
                                     bounded (element.getProperty ("label", {}).toString()),
                                     bounded (element.getProperty ("note", {}).toString()));

            // An id in the JSON replaces the freshly generated one, cut to maxTextLength; without
            // it the marker keeps its new UUID.
            if (element.hasProperty ("id"))
                marker.setProperty (idId, bounded (element.getProperty ("id", {}).toString()), &undoManager);

            ++added;
        }
    }

    return juce::Result::ok();
}

} // namespace orvale
