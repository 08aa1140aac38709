#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/http_routes.h"

namespace quillo::test {

// A certificate made for the test alone: self-signed, for the address 127.0.0.1, valid from an
// hour ago for a day. Both parts in PEM.
struct LoopbackIdentity {
    std::string certificatePem;
    std::string keyPem;
};
LoopbackIdentity makeLoopbackIdentity();

// An HTTPS server on 127.0.0.1 (GnuTLS, each connection on a thread of its own). Like
// LoopbackHttpServer it records the raw heads of the requests that reach it over TLS and
// answers from its routes; a client that refuses the certificate never gets that far, and is
// counted in refusedHandshakes(). It stops when the object goes.
class LoopbackTlsServer {
public:
    explicit LoopbackTlsServer(const LoopbackIdentity& identity,
                               std::string page =
                                   "<html><head><title>Quillo test page over "
                                   "TLS</title></head></html>");
    ~LoopbackTlsServer();
    LoopbackTlsServer(const LoopbackTlsServer&) = delete;
    LoopbackTlsServer& operator=(const LoopbackTlsServer&) = delete;

    HttpRoutes& routes() { return routes_; }
    uint16_t port() const { return port_; }
    // "https://127.0.0.1:<port>" + pathAndQuery.
    std::string url(const std::string& pathAndQuery) const;

    bool waitForRequests(size_t count, std::chrono::milliseconds wait) const {
        return log_.waitFor(count, wait);
    }
    std::vector<std::string> heads() const { return log_.heads(); }
    int refusedHandshakes() const { return refused_; }

private:
    void acceptConnections();
    void serve(int fd);

    HttpRoutes routes_;
    HeadLog log_;
    struct Credentials;
    Credentials* credentials_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::atomic<int> refused_{0};
    std::mutex mutex_;
    std::vector<int> open_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

}  // namespace quillo::test
