#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace orvale
{

/** The tooltips of the parts a view draws itself (captions, figures,
    lights): the view records each part's area as it lays it out and asks
    for the text under the pointer. Message thread only. */
class TooltipRegions
{
public:
    void clear() { regions.clear(); }
    void add (juce::Rectangle<float> area, const juce::String& text)
    {
        if (! area.isEmpty() && text.isNotEmpty())
            regions.push_back ({ area, text });
    }

    /** Another view's parts, as if added after these. */
    void addAll (const TooltipRegions& other) { regions.insert (regions.end(), other.regions.begin(), other.regions.end()); }

    /** The last part added that holds the point: parts drawn later lie on top. */
    juce::String at (juce::Point<float> p) const
    {
        for (auto it = regions.rbegin(); it != regions.rend(); ++it)
            if (it->area.contains (p))
                return it->text;

        return {};
    }

    size_t size() const noexcept { return regions.size(); }

private:
    struct Region
    {
        juce::Rectangle<float> area;
        juce::String text;
    };

    std::vector<Region> regions;
};

} // namespace orvale
