#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>

namespace orvale
{

/** One HTTP(S) POST, made on the calling (background) thread, that can be
    abandoned at any moment: the transfer is polled every few milliseconds
    and given up as soon as the caller's abort check says so, so an owner that
    is shutting down never waits on a slow or silent server. Only http and
    https are spoken, also across redirects; proxies come from the usual
    environment variables. Nothing here logs the address, the headers or the
    body (they may carry a key). */
class HttpRequest
{
public:
    struct Options
    {
        int connectTimeoutMs = 600;
        /** The whole exchange, connection included. */
        int totalTimeoutMs = 10000;
        int maxRedirects = 1;
        /** Response bytes kept; the transfer stops once this many arrived. */
        size_t maxResponseBytes = 64 * 1024;
    };

    struct Response
    {
        /** A response (status line and headers at least) arrived. */
        bool received = false;
        /** The transfer was given up because the caller asked. */
        bool aborted = false;
        long status = 0;
        std::string body;

        /** The body as text; bytes that are not valid UTF-8 become "?". */
        juce::String bodyText() const;
    };

    static Response post (const juce::String& url, const std::string& body, const juce::StringArray& headers, const Options& options,
                          const std::function<bool()>& shouldAbort);

    static bool isSuccessStatus (long status) noexcept { return status >= 200 && status < 300; }
};

} // namespace orvale
