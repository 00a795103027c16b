#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <limits>
#include <type_traits>

namespace orvale
{

/** A hash (FNV-1a) of what a view is about to draw: the points, values and
    strings its paint reads. Two equal keys mean the same pixels, so the view
    need not be painted again. */
class ContentKey
{
public:
    ContentKey& addBytes (const void* data, std::size_t size) noexcept
    {
        const auto* bytes = static_cast<const unsigned char*> (data);

        for (std::size_t i = 0; i < size; ++i)
            hash = (hash ^ bytes[i]) * 1099511628211ull;

        return *this;
    }

    template <typename T>
    ContentKey& add (const T& value) noexcept
    {
        static_assert (std::is_trivially_copyable_v<T>);

        // Every NaN draws alike whatever its bits; -0 and +0 too.
        if constexpr (std::is_floating_point_v<T>)
        {
            const T v = value != value ? std::numeric_limits<T>::quiet_NaN() : (value == T() ? T() : value);
            return addBytes (&v, sizeof (T));
        }
        else
        {
            return addBytes (&value, sizeof (T));
        }
    }

    template <typename T>
    ContentKey& addRange (const T* first, std::size_t count) noexcept
    {
        for (std::size_t i = 0; i < count; ++i)
            add (first[i]);

        return *this;
    }

    ContentKey& add (const juce::String& text) noexcept { return addBytes (text.toRawUTF8(), text.getNumBytesAsUTF8()).add ('\0'); }

    std::uint64_t value() const noexcept { return hash; }

private:
    std::uint64_t hash = 1469598103934665603ull;
};

/** The views' repaint rule: repaint a component that is showing and has an
    area at most once per 0.9 of a frame at the given rate, whoever asks.
    Message thread only. */
class RepaintThrottle
{
public:
    explicit RepaintThrottle (double framesPerSecond = 60.0) noexcept { setFrameRate (framesPerSecond); }

    void setFrameRate (double framesPerSecond) noexcept
    {
        frameIntervalMs = 1000.0 / std::max (1.0, framesPerSecond);
        lastRepaintMs = -1.0;
    }

    /** Lets the next request repaint at once, whatever its content. */
    void forceNext() noexcept
    {
        lastRepaintMs = -1.0;
        hasKey = false;
        heldBack = false;
    }

    /** Repaints the component, or only `area` of it when one is given. */
    void request (juce::Component& component, juce::Rectangle<int> area = {})
    {
        rateLimited = false;

        if (component.getWidth() <= 0 || component.getHeight() <= 0 || ! isOnScreen (component))
            return;

        const double now = juce::Time::getMillisecondCounterHiRes();

        if (lastRepaintMs < 0.0 || now - lastRepaintMs >= 0.9 * frameIntervalMs)
        {
            lastRepaintMs = now;

            if (area.isEmpty())
                component.repaint();
            else
                component.repaint (area);
        }
        else
        {
            rateLimited = true;
        }
    }

    /** As request(), and only when the content differs from what was last
        repainted: a view fed silence, or a stopped transport, costs nothing.
        A request the rate holds back keeps the older key, so the change is
        still painted by the next one. True when the content differed. */
    bool request (juce::Component& component, std::uint64_t contentKey, juce::Rectangle<int> area = {})
    {
        if (hasKey && contentKey == paintedKey)
            return false;

        const double before = lastRepaintMs;
        request (component, area);
        heldBack = rateLimited;

        // Off screen nothing is painted and nothing need be: JUCE paints a
        // component anew when it is shown.
        if (lastRepaintMs != before)
        {
            paintedKey = contentKey;
            hasKey = true;
        }

        return true;
    }

    /** True when the last request's change was held back by the rate: the
        view must ask again, or the change is never painted. A component off
        screen is not held back. */
    bool isHeldBack() const noexcept { return heldBack; }

    /** True when the last repaint asked for showed this content. */
    bool shows (std::uint64_t contentKey) const noexcept { return hasKey && contentKey == paintedKey; }

private:
    /** Component::isShowing() asks the window system whether the window is
        minimised, a round trip to the X server on every call; the answer
        is taken again at most twice a second. */
    bool isOnScreen (juce::Component& component)
    {
        for (auto* c = &component; c != nullptr; c = c->getParentComponent())
            if (! c->isVisible())
                return false;

        const double now = juce::Time::getMillisecondCounterHiRes();

        if (minimisedCheckedMs < 0.0 || now - minimisedCheckedMs >= 500.0)
        {
            minimisedCheckedMs = now;
            showing = component.isShowing();
        }

        return showing;
    }

    double minimisedCheckedMs = -1.0;
    bool showing = false;
    double frameIntervalMs = 1000.0 / 60.0;
    double lastRepaintMs = -1.0;
    std::uint64_t paintedKey = 0;
    bool hasKey = false, heldBack = false, rateLimited = false;
};

} // namespace orvale
