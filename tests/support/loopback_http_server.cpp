/*
 * Runs a one-thread HTTP/1.x server for tests. The constructor opens a loopback listener and a
 * wake pipe, then starts serve on its own thread. serve polls the pipe, the listener and each open
 * connection. readFrom gathers a connection's bytes until the blank line that ends the head, asks
 * routes_ for the answer, records the head in log_, sends the answer and drops the connection. The
 * destructor writes to the pipe so that serve ends, and joins the thread before closing the
 * descriptors serve polls.
 */
#include "tests/support/loopback_http_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace quillo::test {

const char LoopbackHttpServer::kDefaultPage[] =
    "<!DOCTYPE html><html><head><title>Quillo test page</title></head>"
    "<body><p>Hello from the loopback server.</p></body></html>";

namespace {

constexpr size_t kMaxHeadBytes = 1024 * 1024;  // room for a target and a referrer of 100 KB each
// Any connection accepted while this many are open is closed straight away.
constexpr size_t kMaxConnections = 64;
constexpr char kHeadEnd[] = "\r\n\r\n";

// Loops because send may write only part of the bytes. EINTR retries, and an error or a zero write
// gives up silently. MSG_NOSIGNAL makes a closed peer an error instead of a SIGPIPE.
void sendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

}  // namespace

// One client socket and the bytes read from it so far, kept until its head is complete.
struct LoopbackHttpServer::Connection {
    int fd;
    std::string received;
};

LoopbackHttpServer::LoopbackHttpServer(std::string page) : routes_(std::move(page)) {
    listener_ = listenOnLoopback(port_);
    // The pipe lets the destructor wake the thread blocked in poll. If the pipe cannot be made,
    // the listener is closed before the throw.
    if (::pipe2(wake_, O_CLOEXEC) != 0) {
        ::close(listener_);
        throw std::runtime_error("pipe2 failed");
    }
    thread_ = std::thread([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    (void)!::write(wake_[1], "x", 1);
    thread_.join();
    ::close(wake_[0]);
    ::close(wake_[1]);
    ::close(listener_);
}

std::string LoopbackHttpServer::url(const std::string& pathAndQuery) const {
    return "http://127.0.0.1:" + std::to_string(port_) + pathAndQuery;
}

bool LoopbackHttpServer::waitForRequests(size_t count, std::chrono::milliseconds wait) const {
    return log_.waitFor(count, wait);
}

std::vector<std::string> LoopbackHttpServer::heads() const { return log_.heads(); }

void LoopbackHttpServer::addPage(const std::string& path, std::string html,
                                 const std::string& status, const std::string& extraHeaders) {
    routes_.addPage(path, std::move(html), status, extraHeaders);
}

void LoopbackHttpServer::addRedirect(const std::string& path, int status,
                                     const std::string& location, const std::string& extraHeaders) {
    routes_.addRedirect(path, status, location, extraHeaders);
}

bool LoopbackHttpServer::readFrom(Connection& connection) {
    char buffer[4096];
    ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, 0);
    // EINTR keeps the connection for the next poll, while 0 (the peer closed) or another error
    // ends it.
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) return false;
    connection.received.append(buffer, static_cast<size_t>(n));
    size_t end = connection.received.find(kHeadEnd);
    if (end == std::string::npos) {
        // With no blank line yet, the connection waits for more bytes up to 1 MiB; past that it
        // gets a 431 and is closed.
        if (connection.received.size() <= kMaxHeadBytes) return true;
        sendAll(connection.fd, httpAnswer("431 Request Header Fields Too Large", ""));
        return false;
    }
    // end + 4 keeps the closing CRLF CRLF in the recorded head, and any bytes after it are
    // ignored.
    std::string head = connection.received.substr(0, end + 4);
    const std::string answer = routes_.answerTo(head);
    log_.record(std::move(head));
    sendAll(connection.fd, answer);
    // Each connection carries one request: after its answer it is always closed.
    return false;
}

void LoopbackHttpServer::serve() {
    std::vector<Connection> connections;
    for (;;) {
        // The pipe sits at index 0 and the listener at 1, so connection i is watched at i + 2. The
        // set is rebuilt on each turn because connections come and go.
        std::vector<pollfd> watched{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        for (const Connection& c : connections) watched.push_back({c.fd, POLLIN, 0});
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Any event on the pipe, which only the destructor writes, ends serving.
        if (watched[0].revents) break;
        // Connections first: accepting may add to the vector the indexes below refer to.
        for (size_t i = connections.size(); i-- > 0;) {
            // Walking from the end lets erase remove entry i without shifting the entries not yet
            // visited.
            if (!watched[i + 2].revents) continue;
            if (!readFrom(connections[i])) {
                ::close(connections[i].fd);
                connections.erase(connections.begin() + static_cast<long>(i));
            }
        }
        if (watched[1].revents & POLLIN) {
            // A failed accept4 is ignored, and the listener is polled again on the next turn.
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0 && connections.size() < kMaxConnections)
                connections.push_back({fd, {}});
            else if (fd >= 0)
                ::close(fd);
        }
    }
    // Connections still open when serving stops are closed here; the listener and the pipe are
    // left for the destructor.
    for (const Connection& c : connections) ::close(c.fd);
}

}  // namespace quillo::test
