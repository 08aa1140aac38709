#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/http_routes.h"

namespace quillo::test {

// An HTTP server on 127.0.0.1 and a port the system picks, run on a thread of the test
// process. It records the raw head bytes of every request (request line and header lines, up
// to and including the blank line) and answers each with a small HTML page or a redirect,
// uncached, then closes the connection. It stops when the object goes.
class LoopbackHttpServer {
public:
    static const char kDefaultPage[];

    // Raises std::runtime_error when it cannot listen. `page` answers every path that has no
    // page of its own.
    explicit LoopbackHttpServer(std::string page = kDefaultPage);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // Answers requests for `path` (the query aside) with `html` from now on (see
    // HttpRoutes::addPage).
    void addPage(const std::string& path, std::string html, const std::string& status = "200 OK",
                 const std::string& extraHeaders = {});
    // Answers requests for `path` from their heads from now on (see HttpRoutes::addHandler).
    void addHandler(const std::string& path,
                    std::function<std::string(const std::string& head)> answer) {
        routes_.addHandler(path, std::move(answer));
    }
    // Answers requests for `path` with a redirect from now on (see HttpRoutes::addRedirect).
    void addRedirect(const std::string& path, int status, const std::string& location,
                     const std::string& extraHeaders = {});

    uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>" + pathAndQuery (which starts with '/').
    std::string url(const std::string& pathAndQuery) const;

    // Waits until at least `count` requests have arrived or `wait` has passed; true in the
    // first case.
    bool waitForRequests(size_t count, std::chrono::milliseconds wait) const;
    // The heads recorded so far, in order of arrival.
    std::vector<std::string> heads() const;

private:
    struct Connection;
    void serve();
    bool readFrom(Connection& connection);  // false once the connection is done with

    HttpRoutes routes_;
    HeadLog log_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::thread thread_;
};

}  // namespace quillo::test
