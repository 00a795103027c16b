/*
 * Sends one POST with libcurl and drives the transfer by hand through a multi handle, so the
 * calling thread regains control every 20 ms to check the caller's abort callback. Each call
 * builds its own easy and multi handles and its header list, and frees them all before returning.
 * Setup limits protocols and redirects and enforces timeouts. writeBody copies response bytes into
 * the Response through a Sink until the size cap is reached. After the loop, the status code and
 * the curl result decide whether a response counts as received.
 */
#include "services/HttpRequest.h"

#include "core/Utf8Text.h"

#include <curl/curl.h>

#include <mutex>

namespace orvale
{
namespace
{
// curl_global_init must not run twice or concurrently, so std::call_once makes the first post on
// any thread do it.
void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once (once, [] { curl_global_init (CURL_GLOBAL_DEFAULT); });
}

// Carries the write callback's target: body points at the Response being filled, and limit is the
// most bytes it may hold.
struct Sink
{
    std::string* body;
    size_t limit;
};

// Keeps what fits and stops the transfer on the first chunk that overflows. Example: limit 64, 60
// bytes held, a 10-byte chunk arrives: room is 4, 4 bytes are appended, 0 is returned, and curl
// ends with CURLE_WRITE_ERROR, which post still counts as received. With limit 0, the first
// non-empty chunk ends it.
size_t writeBody (char* data, size_t size, size_t count, void* user)
{
    auto& sink = *static_cast<Sink*> (user);
    const size_t n = size * count;
    const size_t room = sink.limit > sink.body->size() ? sink.limit - sink.body->size() : 0;
    sink.body->append (data, std::min (n, room));

    // Returning less than was given ends the transfer: what is kept is enough.
    return n <= room ? n : 0;
}
} // namespace

juce::String HttpRequest::Response::bodyText() const
{
    return Utf8Text::fromBytes (body.data(), body.size());
}

// Returns a default Response (received false, status 0) when either handle cannot be created.
HttpRequest::Response HttpRequest::post (const juce::String& url, const std::string& body, const juce::StringArray& headers,
                                         const Options& options, const std::function<bool()>& shouldAbort)
{
    Response response;
    initialiseCurlOnce();

    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();

    if (easy == nullptr || multi == nullptr)
    {
        if (easy != nullptr)
            curl_easy_cleanup (easy);

        if (multi != nullptr)
            curl_multi_cleanup (multi);

        return response;
    }

    curl_slist* headerList = nullptr;

    for (const auto& h : headers)
        headerList = curl_slist_append (headerList, h.toRawUTF8());

    // Lives on this stack frame until the handles are cleaned up, as it must while
    // CURLOPT_WRITEDATA points at it.
    Sink sink { &response.body, options.maxResponseBytes };
    const auto address = url.toStdString();

    curl_easy_setopt (easy, CURLOPT_URL, address.c_str());
    curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // A maxRedirects of 0 turns following off; a negative value is treated as 0.
    curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, options.maxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt (easy, CURLOPT_MAXREDIRS, (long) std::max (0, options.maxRedirects));
    // The size is set before COPYPOSTFIELDS so libcurl copies exactly body.size() bytes, zero
    // bytes included, rather than stopping at the first one.
    curl_easy_setopt (easy, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) body.size());
    curl_easy_setopt (easy, CURLOPT_COPYPOSTFIELDS, body.c_str());
    curl_easy_setopt (easy, CURLOPT_HTTPHEADER, headerList);
    // Both timeouts are forced to at least 1 ms, because 0 means no timeout to libcurl.
    curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT_MS, (long) std::max (1, options.connectTimeoutMs));
    curl_easy_setopt (easy, CURLOPT_TIMEOUT_MS, (long) std::max (1, options.totalTimeoutMs));
    // Stops libcurl from using signals for its timeouts, which matters when it runs off the main
    // thread.
    curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt (easy, CURLOPT_WRITEDATA, &sink);
    curl_multi_add_handle (multi, easy);

    CURLcode result = CURLE_OK;

    for (;;)
    {
        int running = 0;

        // A multi-level failure is recorded as CURLE_FAILED_INIT, so received ends up false.
        if (curl_multi_perform (multi, &running) != CURLM_OK)
        {
            result = CURLE_FAILED_INIT;
            break;
        }

        // Once nothing is running, the finished transfer's own result is read from the message
        // queue.
        if (running == 0)
        {
            int queued = 0;

            while (auto* message = curl_multi_info_read (multi, &queued))
                if (message->msg == CURLMSG_DONE)
                    result = message->data.result;

            break;
        }

        // The abort check runs only between polls, so giving up can take about one poll interval
        // plus one perform call.
        if (shouldAbort && shouldAbort())
        {
            response.aborted = true;
            break;
        }

        // Waits up to 20 ms for socket activity, or returns sooner when there is some.
        curl_multi_poll (multi, nullptr, 0, 20, nullptr);
    }

    // Status stays 0 when no response line arrived, and that alone makes received false.
    long status = 0;
    curl_easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &status);
    response.status = status;

    // A response cut short by the size limit is still a response.
    response.received = ! response.aborted && status > 0 && (result == CURLE_OK || result == CURLE_WRITE_ERROR);

    // The easy handle is removed from the multi handle before either is destroyed.
    curl_multi_remove_handle (multi, easy);
    curl_easy_cleanup (easy);
    curl_multi_cleanup (multi);
    // The header list is freed only after the easy handle that referenced it is gone.
    curl_slist_free_all (headerList);
    return response;
}

} // namespace orvale
