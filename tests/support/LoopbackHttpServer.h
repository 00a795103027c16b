#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantor::test
{

/** An HTTP/1.1 server on 127.0.0.1 (a port the system picks) with a thread of
    its own, for clients that must really connect. It records every request
    and answers from a script: each request takes the next scripted answer,
    or a plain 200 when the script is empty. One connection at a time. */
class LoopbackHttpServer
{
public:
    struct Request
    {
        std::string method, path, version;
        /** Header names in lower case. */
        std::map<std::string, std::string> headers;
        std::string body;
    };

    struct Answer
    {
        int status = 200;
        std::string body = "{\"status\":1}";
        /** Waits this long before answering. */
        int delayMs = 0;
        /** Reads the request, then never answers (until the client leaves or
            the server stops). */
        bool hang = false;
        /** Reads the request, then closes the connection without a word. */
        bool close = false;
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer();

    int port() const noexcept { return boundPort; }
    std::string url (const std::string& path = "/i/v0/e/") const;

    void script (const Answer& answer);
    std::vector<Request> requests() const;
    size_t requestCount() const;
    /** Waits until at least n requests arrived (false after timeoutMs). */
    bool waitForRequests (size_t n, int timeoutMs) const;
    /** Connections taken (a request may never complete on one). */
    size_t connectionCount() const;

private:
    void run();
    void serve (int client);
    Answer nextAnswer();

    int listener = -1, boundPort = 0;
    int wakePipe[2] { -1, -1 };
    std::thread thread;
    mutable std::mutex mutex;
    mutable std::condition_variable arrived;
    std::deque<Answer> answers;
    std::vector<Request> received;
    size_t connections = 0;
    bool stopping = false;
};

} // namespace vantor::test
