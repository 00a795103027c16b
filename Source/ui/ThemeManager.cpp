/*
 * Keeps the current theme behind a lock and announces a change by posting a call to the message
 * thread. A shared flag, cleared by the destructor, makes a call still queued at shutdown do
 * nothing.
 */
#include "ThemeManager.h"

namespace orvale
{

ThemeManager& ThemeManager::instance()
{
    static ThemeManager manager;
    return manager;
}

ThemeManager::~ThemeManager()
{
    *alive = false;
}

Theme ThemeManager::getTheme() const
{
    const juce::ScopedLock sl (lock);
    return theme;
}

const ThemeTokens& ThemeManager::getTokens() const
{
    const juce::ScopedLock sl (lock);
    // The record returned is one of the process-wide constants, so the reference stays valid after
    // the lock is released or the theme changes.
    return getThemeTokens (theme);
}

void ThemeManager::setTheme (Theme newTheme, bool notify)
{
    {
        const juce::ScopedLock sl (lock);

        // An unchanged theme posts nothing, even with notify set.
        if (newTheme == theme)
            return;

        theme = newTheme;
    }

    if (notify)
        notifyListeners();
}

void ThemeManager::notifyListeners()
{
    std::weak_ptr<bool> token = alive;

    juce::MessageManager::callAsync ([this, token]
    {
        if (auto stillAlive = token.lock(); stillAlive != nullptr && *stillAlive)
            callListeners();
    });
}

void ThemeManager::callListeners()
{
    listeners.call ([] (Listener& l) { l.themeManagerChanged(); });
}

void ThemeManager::addListener (Listener* listener)
{
    if (listener == nullptr)
        return;

    const juce::ScopedLock sl (lock);
    listeners.add (listener); // ignores one already present
}

void ThemeManager::removeListener (Listener* listener)
{
    if (listener == nullptr)
        return;

    const juce::ScopedLock sl (lock);
    listeners.remove (listener);
}

} // namespace orvale
