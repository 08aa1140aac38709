/*
 * Runs a Unix stream socket server on its own thread that accepts connections and records what
 * each one sends, never replying. The constructor binds, listens and makes a wake pipe before
 * starting serve. serve polls the wake pipe, the listener and each watched connection. The
 * destructor writes to the wake pipe to stop the loop, then joins the thread. received_ is shared
 * between serve and received() under mutex_.
 */
#include "tests/support/silent_unix_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace quillo::test {
namespace {

// Beyond 32 connections, further clients stay in the listen backlog and are not accepted.
constexpr size_t kMaxConnections = 32;

}  // namespace

SilentUnixServer::SilentUnixServer(const sockaddr_un& address, socklen_t length) {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0 ||
        ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 16) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
        // The pipe is made last, so on any failure only the listener can be open.
        if (listener_ >= 0) ::close(listener_);
        throw std::runtime_error("cannot listen on the Unix socket");
    }
    thread_ = std::thread([this] { serve(); });
}

SilentUnixServer::~SilentUnixServer() {
    (void)!::write(wake_[1], "x", 1);
    thread_.join();
    ::close(wake_[0]);
    ::close(wake_[1]);
    ::close(listener_);
}

std::vector<std::string> SilentUnixServer::received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

void SilentUnixServer::serve() {
    struct Connection {
        int fd;
        bool ended;  // it has sent all it will; it stays open, no longer watched
    };
    std::vector<Connection> connections;
    for (;;) {
        // Slots 0 and 1 are the wake pipe and the listener, and connection i sits at i + 2. An
        // ended connection gets fd -1, which poll skips, so the slots still line up with
        // received_.
        std::vector<pollfd> watched{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        for (const Connection& c : connections) watched.push_back({c.ended ? -1 : c.fd, POLLIN, 0});
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Any event on the wake pipe stops the loop before anything more is read or accepted.
        if (watched[0].revents) break;
        for (size_t i = 0; i < connections.size(); ++i) {
            if (!watched[i + 2].revents) continue;
            char buffer[4096];
            // MSG_DONTWAIT keeps a spurious readiness from blocking the thread. EINTR or EAGAIN
            // just waits for the next poll.
            ssize_t n = ::recv(connections[i].fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            // Zero means the peer closed its end, and a negative result is an error. Either way
            // the connection stops being watched, but its fd stays open until the loop ends.
            if (n <= 0) {
                connections[i].ended = true;
                continue;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            // received_ holds one string per accepted connection in accept order, so index i
            // matches connections[i].
            received_[i].append(buffer, static_cast<size_t>(n));
        }
        if ((watched[1].revents & POLLIN) && connections.size() < kMaxConnections) {
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                connections.push_back({fd, false});
                std::lock_guard<std::mutex> lock(mutex_);
                // The string is added right after its connection, so both vectors keep the same
                // length.
                received_.emplace_back();
            }
        }
    }
    // Connections are closed only here, after the wake, so a client never sees the server hang up
    // while it runs.
    for (const Connection& c : connections) ::close(c.fd);
}

}  // namespace quillo::test
