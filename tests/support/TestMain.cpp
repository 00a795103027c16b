#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

namespace
{
/** Every test process runs with its own HOME, temporary and XDG folders, so
    nothing a test does touches a real user's preferences, logs or caches. */
juce::File makePrivateHome()
{
    auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("vantor-test-home-" + juce::String (juce::Time::currentTimeMillis())
                                   + "-" + juce::String (juce::Random::getSystemRandom().nextInt (1 << 30)));
    home.createDirectory();

    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    for (auto [name, sub] : { std::pair { "TMPDIR", "tmp" },
                              std::pair { "XDG_CONFIG_HOME", ".config" },
                              std::pair { "XDG_DATA_HOME", ".local/share" },
                              std::pair { "XDG_CACHE_HOME", ".cache" } })
    {
        auto dir = home.getChildFile (sub);
        dir.createDirectory();
        ::setenv (name, dir.getFullPathName().toRawUTF8(), 1);
    }

    return home;
}
} // namespace

// LeakSanitizer reads its options from here, so a plain run of the test binary
// gets the same suppressions as a run through CTest.
extern "C" const char* __lsan_default_options()
{
    return "suppressions=" VANTOR_LSAN_SUPPRESSIONS;
}

#if defined (VANTOR_TSAN_SUPPRESSIONS)
// The race detector's options, for the same reason.
extern "C" const char* __tsan_default_options()
{
    return "suppressions=" VANTOR_TSAN_SUPPRESSIONS " second_deadlock_stack=1";
}
#endif

int main (int argc, char** argv)
{
    const auto home = makePrivateHome();

    // The network tests talk to servers on 127.0.0.1 only; a proxy from the
    // environment would send them elsewhere.
    for (auto* name : { "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY" })
        ::unsetenv (name);

    ::setenv ("no_proxy", "*", 1);
    ::setenv ("NO_PROXY", "*", 1);

    ::testing::InitGoogleTest (&argc, argv);

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    home.deleteRecursively();
    return result;
}
