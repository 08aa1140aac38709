#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillo::test {

// A Unix socket server that takes every connection and reads what comes in, but never answers
// and never closes a connection: a browser helper that hangs. It runs on a thread of the test
// process and stops when the object goes.
class SilentUnixServer {
public:
    // Binds and listens at the address (`length` bytes of it, so an abstract name fits too);
    // raises std::runtime_error when it cannot.
    SilentUnixServer(const sockaddr_un& address, socklen_t length);
    ~SilentUnixServer();
    SilentUnixServer(const SilentUnixServer&) = delete;
    SilentUnixServer& operator=(const SilentUnixServer&) = delete;

    // What each connection sent so far, in order of connection.
    std::vector<std::string> received() const;

private:
    void serve();

    int listener_ = -1;
    int wake_[2] = {-1, -1};
    mutable std::mutex mutex_;
    std::vector<std::string> received_;
    std::thread thread_;
};

}  // namespace quillo::test
