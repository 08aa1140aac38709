#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace quillo::test {

// What a loopback test server answers, by request path (the query aside): a page, or a
// redirect. Every answer is uncached and closes the connection. Safe to use from any thread.
class HttpRoutes {
public:
    explicit HttpRoutes(std::string defaultPage) : defaultPage_(std::move(defaultPage)) {}

    // Answers `path` with `html`, under `status` ("404 Not Found") and with `extraHeaders`
    // (whole header lines) if given.
    void addPage(const std::string& path, std::string html, const std::string& status = "200 OK",
                 const std::string& extraHeaders = {});
    // Answers `path` with `status` (301, 302, 303, 307 or 308) to `location`; `extraHeaders`
    // are whole header lines ("Set-Cookie: a=b\r\n") added to the answer.
    void addRedirect(const std::string& path, int status, const std::string& location,
                     const std::string& extraHeaders = {});

    // Answers `path` with what `answer` makes of each request's head: the whole answer (see
    // httpAnswer), or nothing to close the connection unanswered. Called on the server's thread.
    void addHandler(const std::string& path,
                    std::function<std::string(const std::string& head)> answer);

    // The whole answer (status line, head and body) to the request whose head is `head`.
    std::string answerTo(const std::string& head) const;

private:
    std::string defaultPage_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> answers_;
    std::map<std::string, std::function<std::string(const std::string&)>> handlers_;
};

// The raw request heads a server received, in order of arrival, and waiting for them.
class HeadLog {
public:
    void record(std::string head);
    // Waits until at least `count` heads have arrived or `wait` has passed; true in the first
    // case.
    bool waitFor(size_t count, std::chrono::milliseconds wait) const;
    std::vector<std::string> heads() const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<std::string> heads_;
};

// A TCP socket listening on 127.0.0.1 at a port the system picks (put in `port`). Raises
// std::runtime_error when it cannot.
int listenOnLoopback(uint16_t& port);

// "HTTP/1.1 <status>" with the test servers' common head, then `body`.
std::string httpAnswer(const std::string& status, const std::string& body,
                       const std::string& extraHeaders = {});

}  // namespace quillo::test
