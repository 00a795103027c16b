/*
 * Runs a small HTTP/1.1 server on a background thread. run accepts one connection at a time and
 * hands it to serve. serve parses the request line, headers and Content-Length body, records the
 * request and wakes waiters. It then answers from the front of the scripted queue. The mutex
 * guards the script, the received requests and the connection count, which test threads read. One
 * byte written to the wake pipe ends every poll, so the destructor can join the thread.
 */
#include "LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>

namespace vantor::test
{
namespace
{
std::string lower (std::string s)
{
    std::transform (s.begin(), s.end(), s.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return s;
}

std::string trim (const std::string& s)
{
    const auto a = s.find_first_not_of (" \t");
    const auto b = s.find_last_not_of (" \t\r");
    // Trailing carriage returns are stripped along with spaces and tabs. A blank string yields an
    // empty one.
    return a == std::string::npos ? std::string() : s.substr (a, b - a + 1);
}

bool sendAll (int fd, const std::string& data)
{
    size_t sent = 0;

    while (sent < data.size())
    {
        // MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE in the test
        // process.
        const auto n = ::send (fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);

        if (n <= 0)
            return false;

        sent += (size_t) n;
    }

    return true;
}

const char* reasonFor (int status)
{
    switch (status)
    {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        // Any code not listed gets the generic reason "Status".
        default: return "Status";
    }
}
} // namespace

LoopbackHttpServer::LoopbackHttpServer()
{
    listener = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    // Port 0 lets the system choose; getsockname reads the chosen port back into address.
    address.sin_port = 0;
    socklen_t length = sizeof (address);

    if (listener < 0 || ::bind (listener, (sockaddr*) &address, sizeof (address)) != 0 || ::listen (listener, 8) != 0
        || ::getsockname (listener, (sockaddr*) &address, &length) != 0 || ::pipe (wakePipe) != 0)
        throw std::runtime_error ("loopback server: no socket");

    boundPort = ntohs (address.sin_port);
    // The thread starts only after the port is known and the wake pipe exists.
    thread = std::thread ([this] { run(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    {
        const std::lock_guard<std::mutex> guard (mutex);
        stopping = true;
    }

    // The byte is never read, so the pipe stays readable. The wait in run, in readMore and in a
    // delayed answer all return at once.
    [[maybe_unused]] const auto n = ::write (wakePipe[1], "x", 1);
    thread.join();
    ::close (listener);
    ::close (wakePipe[0]);
    ::close (wakePipe[1]);
}

std::string LoopbackHttpServer::url (const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string (boundPort) + path;
}

void LoopbackHttpServer::script (const Answer& answer)
{
    const std::lock_guard<std::mutex> guard (mutex);
    answers.push_back (answer);
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const
{
    const std::lock_guard<std::mutex> guard (mutex);
    // Returns a copy taken under the lock, so callers never share the vector with the server
    // thread.
    return received;
}

size_t LoopbackHttpServer::requestCount() const
{
    const std::lock_guard<std::mutex> guard (mutex);
    return received.size();
}

size_t LoopbackHttpServer::connectionCount() const
{
    const std::lock_guard<std::mutex> guard (mutex);
    return connections;
}

bool LoopbackHttpServer::waitForRequests (size_t n, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock (mutex);
    // The predicate guards against spurious wakeups. The result is false if fewer than n requests
    // arrived in time.
    return arrived.wait_for (lock, std::chrono::milliseconds (timeoutMs), [&] { return received.size() >= n; });
}

LoopbackHttpServer::Answer LoopbackHttpServer::nextAnswer()
{
    const std::lock_guard<std::mutex> guard (mutex);

    // An empty script yields a default Answer: 200 with the default JSON body.
    if (answers.empty())
        return {};

    auto a = answers.front();
    answers.pop_front();
    return a;
}

void LoopbackHttpServer::run()
{
    for (;;)
    {
        pollfd fds[2] { { listener, POLLIN, 0 }, { wakePipe[0], POLLIN, 0 } };

        // A failed poll, for example one interrupted by a signal, is simply retried.
        if (::poll (fds, 2, -1) < 0)
            continue;

        // Checked before accept, so a stop request wins even when a client is also waiting.
        if (fds[1].revents != 0)
            return;

        const int client = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);

        if (client < 0)
            continue;

        {
            const std::lock_guard<std::mutex> guard (mutex);
            ++connections;
        }

        // serve runs on this thread, so the next client is accepted only after this one is closed.
        serve (client);
        ::close (client);
    }
}

void LoopbackHttpServer::serve (int client)
{
    // Reads until the predicate holds, the peer leaves or the server stops.
    std::string data;
    auto readMore = [&] () -> bool
    {
        pollfd fds[2] { { client, POLLIN, 0 }, { wakePipe[0], POLLIN, 0 } };

        // Gives up after 5 s without data, on a socket error, or once the wake pipe is readable.
        if (::poll (fds, 2, 5000) <= 0 || fds[1].revents != 0)
            return false;

        char buffer[4096];
        const auto n = ::recv (client, buffer, sizeof (buffer), 0);

        if (n <= 0)
            return false;

        data.append (buffer, (size_t) n);
        return true;
    };

    while (data.find ("\r\n\r\n") == std::string::npos)
        if (! readMore())
            return;

    Request request;
    const auto headerEnd = data.find ("\r\n\r\n");
    const auto head = data.substr (0, headerEnd);
    size_t lineStart = 0;
    bool first = true;

    // The <= also handles the last line, which has no trailing CRLF. Setting lineStart to lineEnd
    // + 2 then moves past the end.
    while (lineStart <= head.size())
    {
        auto lineEnd = head.find ("\r\n", lineStart);

        if (lineEnd == std::string::npos)
            lineEnd = head.size();

        const auto line = head.substr (lineStart, lineEnd - lineStart);

        if (first)
        {
            // Split at the first and last space. "GET /a b HTTP/1.1" gives method GET, path "/a
            // b", version HTTP/1.1. With only one space the path is empty.
            const auto a = line.find (' '), b = line.rfind (' ');
            request.method = line.substr (0, a);
            request.path = a == b ? std::string() : line.substr (a + 1, b - a - 1);
            request.version = line.substr (b + 1);
            first = false;
        }
        else if (const auto colon = line.find (':'); colon != std::string::npos)
        {
            // Names are trimmed and lower-cased. A repeated header keeps its last value.
            request.headers[lower (trim (line.substr (0, colon)))] = trim (line.substr (colon + 1));
        }

        lineStart = lineEnd + 2;
    }

    size_t length = 0;

    if (const auto it = request.headers.find ("content-length"); it != request.headers.end())
        length = (size_t) std::stoul (it->second);

    if (const auto it = request.headers.find ("expect"); it != request.headers.end() && lower (it->second) == "100-continue")
        sendAll (client, "HTTP/1.1 100 Continue\r\n\r\n");

    // Removes the headers and the blank line, leaving only body bytes already received.
    data.erase (0, headerEnd + 4);

    while (data.size() < length)
        if (! readMore())
            break;

    // If reading stopped early, the body holds only what arrived, because substr stops at the end
    // of the data.
    request.body = data.substr (0, length);
    // The answer is taken before the request is recorded. A test woken by waitForRequests
    // therefore finds that answer already used.
    const auto answer = nextAnswer();

    {
        const std::lock_guard<std::mutex> guard (mutex);
        received.push_back (request);
    }

    // Notified after the lock is released, so woken waiters can take it at once.
    arrived.notify_all();

    // Returns without sending anything; run then closes the socket.
    if (answer.close)
        return;

    if (answer.hang)
    {
        // Until the client gives up or the server stops.
        while (readMore())
        {
        }

        return;
    }

    if (answer.delayMs > 0)
    {
        pollfd wake { wakePipe[0], POLLIN, 0 };
        ::poll (&wake, 1, answer.delayMs);
    }

    // Connection: close matches run closing the socket right after serve returns.
    sendAll (client, "HTTP/1.1 " + std::to_string (answer.status) + " " + reasonFor (answer.status) + "\r\nContent-Type: application/json\r\n"
                         + "Content-Length: " + std::to_string (answer.body.size()) + "\r\nConnection: close\r\n\r\n" + answer.body);
}

} // namespace vantor::test
