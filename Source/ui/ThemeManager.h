#pragma once

#include "UIThemeTokens.h"

#include <juce_events/juce_events.h>

namespace orvale
{

/** The process-wide current theme. Any thread may read it; listeners are
    told on the message thread, asynchronously, after a change. */
class ThemeManager
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void themeManagerChanged() = 0;
    };

    static ThemeManager& instance();

    Theme getTheme() const;
    const ThemeTokens& getTokens() const;

    /** Stores the theme; when it changed and notify is set, posts a
        notification. */
    void setTheme (Theme theme, bool notify);

    /** Posts a notification unconditionally. */
    void notifyListeners();

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    ~ThemeManager();

private:
    ThemeManager() = default;
    void callListeners();

    mutable juce::CriticalSection lock;
    Theme theme = Theme::ProDark;
    juce::ListenerList<Listener> listeners;
    // Lets posted notifications notice that the manager is gone at exit.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};

/** The current theme's tokens, as every view paints with them. */
inline const ThemeTokens& tokens() { return ThemeManager::instance().getTokens(); }

} // namespace orvale
