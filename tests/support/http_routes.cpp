/*
 * Serves canned HTTP answers to the loopback test servers by request path, and opens their
 * listening socket. addPage and addRedirect build a whole answer up front with httpAnswer and
 * store it under the path, while addHandler stores a callback instead. answerTo takes the target
 * from a request head and drops the query. It then prefers a handler, then a stored answer, then
 * the default page under 200 OK. One mutex guards both maps, so a test can add routes while a
 * server thread answers.
 */
#include "tests/support/http_routes.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/support/http_head.h"

namespace quillo::test {
namespace {

// Gives the reason phrase for the redirect codes addRedirect names; any other status, such as 304,
// gets the generic "Redirect".
std::string reasonOf(int status) {
    switch (status) {
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
    }
    return "Redirect";
}

}  // namespace

int listenOnLoopback(uint16_t& port) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose the port, and getsockname below reads back the one it picked.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // If any step fails, the socket is closed before the throw, so no descriptor is left open.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    // sin_port is in network byte order; ntohs turns it into the number that goes into a URL.
    port = ntohs(address.sin_port);
    return listener;
}

std::string httpAnswer(const std::string& status, const std::string& body,
                       const std::string& extraHeaders) {
    // Content-Length counts the body's bytes, for example 5 for "hello", so the client knows where
    // the body ends. extraHeaders must end in CRLF, because the Connection line follows it
    // directly.
    return "HTTP/1.1 " + status +
           "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n" +
           extraHeaders + "Connection: close\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

void HttpRoutes::addPage(const std::string& path, std::string html, const std::string& status,
                         const std::string& extraHeaders) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A later call for the same path replaces the earlier answer.
    answers_[path] = httpAnswer(status, html, extraHeaders);
}

void HttpRoutes::addRedirect(const std::string& path, int status, const std::string& location,
                             const std::string& extraHeaders) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A redirect has an empty body, so Content-Length is 0, and its Location line comes before the
    // caller's lines. For example, 302 to /b gives "302 Found" with "Location: /b".
    answers_[path] = httpAnswer(std::to_string(status) + " " + reasonOf(status), "",
                                "Location: " + location + "\r\n" + extraHeaders);
}

void HttpRoutes::addHandler(const std::string& path,
                            std::function<std::string(const std::string& head)> answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    handlers_[path] = std::move(answer);
}

std::string HttpRoutes::answerTo(const std::string& head) const {
    const std::string target = requestTarget(head);
    // When there is no '?', find returns npos and substr keeps the whole target, while "/p?q"
    // becomes "/p". An ill-formed request line gives an empty target, so the path is "".
    const std::string path = target.substr(0, target.find('?'));
    std::unique_lock<std::mutex> lock(mutex_);
    if (auto handler = handlers_.find(path); handler != handlers_.end()) {
        // The handler is copied and the lock dropped before the call. A handler may therefore add
        // routes itself without deadlocking on mutex_.
        const auto answer = handler->second;
        lock.unlock();
        return answer(head);
    }
    auto answer = answers_.find(path);
    // Still under the lock: a path with neither a handler nor a page gets the default page with
    // 200 OK.
    return answer == answers_.end() ? httpAnswer("200 OK", defaultPage_) : answer->second;
}

void HeadLog::record(std::string head) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        heads_.push_back(std::move(head));
    }
    arrived_.notify_all();
}

bool HeadLog::waitFor(size_t count, std::chrono::milliseconds wait) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, wait, [&] { return heads_.size() >= count; });
}

std::vector<std::string> HeadLog::heads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return heads_;
}

}  // namespace quillo::test
