/*
 * Paints what lies under a translucent component, and builds a key that changes when that may look
 * different. paint collects the ancestors from the nearest opaque one down to the parent and moves
 * the origin so g works in c's coordinates. paintLevel then recurses down that chain: each level
 * paints itself, then the children that come before the next link, then clips to that link and
 * descends. key walks the same chain upward, hashing each bounds and the opaque ancestor's version
 * property, which backgroundChanged increments.
 */
#include "ui/BeneathPainter.h"

#include "ui/RepaintThrottle.h"

#include <algorithm>
#include <vector>

namespace orvale
{
namespace
{
const juce::Identifier versionProperty ("backgroundVersion");

/** c's ancestors from the nearest opaque one down to its parent. */
std::vector<juce::Component*> ancestorsOf (const juce::Component& c)
{
    std::vector<juce::Component*> chain;

    // The walk stops at the first opaque ancestor, since nothing above it shows through; with
    // none, the chain runs to the top-level component.
    for (auto* p = c.getParentComponent(); p != nullptr; p = p->getParentComponent())
    {
        chain.push_back (p);

        if (p->isOpaque())
            break;
    }

    // The chain is collected bottom-up and reversed, so index 0 is the outermost ancestor that
    // paintLevel starts from.
    std::reverse (chain.begin(), chain.end());
    return chain;
}

void paintLevel (const std::vector<juce::Component*>& chain, std::size_t level, const juce::Component& target, juce::Graphics& g)
{
    auto& component = *chain[level];
    const juce::Component* next = level + 1 < chain.size() ? chain[level + 1] : &target;

    {
        juce::Graphics::ScopedSaveState state (g);
        component.paint (g);
    }

    // Children before the next one down lie beneath it; those after, over it.
    for (auto* child : component.getChildren())
    {
        // Stopping here also leaves next itself out: the recursion below paints next, not
        // paintEntireComponent.
        if (child == next)
            break;

        if (! child->isVisible())
            continue;

        juce::Graphics::ScopedSaveState state (g);

        if (g.reduceClipRegion (child->getBounds()))
        {
            g.setOrigin (child->getPosition());
            child->paintEntireComponent (g, false);
        }
    }

    if (next == &target)
        return;

    juce::Graphics::ScopedSaveState state (g);

    if (g.reduceClipRegion (next->getBounds()))
    {
        g.setOrigin (next->getPosition());
        paintLevel (chain, level + 1, target, g);
    }
}
} // namespace

void BeneathPainter::paint (juce::Component& c, juce::Graphics& g)
{
    const auto chain = ancestorsOf (c);

    if (chain.empty())
        return;

    juce::Graphics::ScopedSaveState state (g);
    // getLocalPoint gives c's origin in the outermost ancestor's space, and negating it makes g's
    // coordinates c's own.
    g.setOrigin (-chain.front()->getLocalPoint (&c, juce::Point<int>()));
    paintLevel (chain, 0, c, g);
}

std::uint64_t BeneathPainter::key (const juce::Component& c)
{
    ContentKey key;

    for (const juce::Component* p = &c; p != nullptr; p = p->getParentComponent())
    {
        const auto b = p->getBounds();
        key.add (b.getX()).add (b.getY()).add (b.getWidth()).add (b.getHeight());

        // p != &c keeps c itself out of this test, so c may call itself opaque, as a card baking
        // this layer does.
        if (p != &c && p->isOpaque())
        {
            key.add ((int) p->getProperties()[versionProperty]);
            break;
        }
    }

    return key.value();
}

void BeneathPainter::backgroundChanged (juce::Component& opaqueBase)
{
    auto& properties = opaqueBase.getProperties();
    properties.set (versionProperty, (int) properties[versionProperty] + 1);
}

} // namespace orvale
