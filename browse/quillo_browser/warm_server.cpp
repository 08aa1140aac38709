#include "browse/quillo_browser/warm_server.h"

#include <glib-unix.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <list>
#include <optional>
#include <string>

#include "browse/helper_channel.h"
#include "browse/helper_protocol.h"
#include "browse/quillo_browser/browser_window.h"
#include "browse/quillo_browser/launch_channel.h"
#include "browse/quillo_browser/spoof_window.h"
#include "browse/warm_socket.h"

namespace quillo {
namespace {

// Connections the kernel holds before the helper takes them; beyond, a launcher's connect
// fails at once and it starts a helper of its own.
constexpr int kBacklog = 16;
// Connections read at the same time; a further one is closed unheard.
constexpr size_t kMaxConnections = 8;
// Bytes read from one connection each time the main loop finds it readable.
constexpr size_t kReadChunk = 64 * 1024;
// A request must be whole within this time of its connection being taken.
constexpr guint kRequestWaitMs = 5000;

}  // namespace

struct WarmConnection {
    WarmServer* server;
    int fd;
    std::string received;
    guint readSource;
    guint timeoutSource;
};

struct WarmServer {
    int listener;
    guint acceptSource;
    std::list<WarmConnection*> connections;
    bool beforeFirstWindow;
};

namespace {

void closeConnection(WarmConnection* c, const std::string& answer) {
    if (!answer.empty()) sendAnswer(c->fd, answer);
    // Removing the source being dispatched is allowed; GLib then skips its own removal.
    g_source_remove(c->readSource);
    g_source_remove(c->timeoutSource);
    ::close(c->fd);
    c->server->connections.remove(c);
    delete c;
}

// True once the launcher has closed its end, which it does when it stops waiting.
bool launcherHasGone(int fd) {
    pollfd p{fd, 0, 0};  // POLLHUP is reported whatever is asked for
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR));
}

void answerRequest(WarmConnection* c) {
    const std::string ready = "READY " + std::to_string(::getpid());
    // The last window has closed and the helper is on its way out; the launcher starts another.
    if (openBrowserWindows() == 0 && !c->server->beforeFirstWindow)
        return closeConnection(c, "ERROR The browser helper is closing");
    if (c->received == kWarmUpRequest) return closeConnection(c, ready);
    const std::optional<Spoof> spoof = decodeSpoof(c->received);
    if (!spoof) return closeConnection(c, "ERROR The request is not valid");
    // A launcher that stopped waiting has started a helper of its own: a window here as well
    // would open the spoof twice.
    if (launcherHasGone(c->fd)) return closeConnection(c, "");
    openSpoofWindow(*spoof);
    c->server->beforeFirstWindow = false;
    closeConnection(c, ready);
}

// Main-loop handlers, named after what they handle.

gboolean connectionReadable(gint fd, GIOCondition, gpointer data) {
    auto* c = static_cast<WarmConnection*>(data);
    char buffer[kReadChunk];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
        return G_SOURCE_CONTINUE;
    if (n < 0) {
        closeConnection(c, "ERROR The request could not be read");
    } else if (n == 0) {
        answerRequest(c);  // the launcher has sent everything
    } else if (c->received.size() + static_cast<size_t>(n) > kMaxRequestBytes) {
        closeConnection(c, "ERROR The request is too long");
    } else {
        c->received.append(buffer, static_cast<size_t>(n));
        return G_SOURCE_CONTINUE;
    }
    return G_SOURCE_REMOVE;
}

gboolean connectionTimeout(gpointer data) {
    closeConnection(static_cast<WarmConnection*>(data), "ERROR The request did not come in time");
    return G_SOURCE_REMOVE;
}

// Closes the listener, which frees the name. Connections already taken are served on.
void stopListening(WarmServer* server) {
    if (server->listener < 0) return;
    if (server->acceptSource) g_source_remove(server->acceptSource);
    server->acceptSource = 0;
    ::close(server->listener);
    server->listener = -1;
}

gboolean listenerReadable(gint fd, GIOCondition, gpointer data) {
    auto* server = static_cast<WarmServer*>(data);
    const int connection = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (connection < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED)
            return G_SOURCE_CONTINUE;
        // Out of descriptors or worse: the listener would stay readable and spin the loop, and
        // left open it would take launchers into its backlog unanswered. So this helper stops
        // listening: launchers are refused at once and start helpers of their own.
        server->acceptSource = 0;
        stopListening(server);
        return G_SOURCE_REMOVE;
    }
    if (!peerIsThisUser(connection) || server->connections.size() >= kMaxConnections) {
        ::close(connection);
        return G_SOURCE_CONTINUE;
    }
    auto* c = new WarmConnection{server, connection, {}, 0, 0};
    c->readSource = g_unix_fd_add(connection, G_IO_IN, connectionReadable, c);
    c->timeoutSource = g_timeout_add(kRequestWaitMs, connectionTimeout, c);
    server->connections.push_back(c);
    return G_SOURCE_CONTINUE;
}

}  // namespace

WarmServer* startWarmServer(bool beforeFirstWindow) {
    const std::optional<WarmSocketAddress> warm = warmSocketAddress();
    if (!warm) return nullptr;
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0) return nullptr;
    // A name in use (EADDRINUSE) is another helper's, or about to be: that one serves.
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&warm->address), warm->length) != 0 ||
        ::listen(listener, kBacklog) != 0) {
        ::close(listener);
        return nullptr;
    }
    auto* server = new WarmServer{listener, 0, {}, beforeFirstWindow};
    server->acceptSource = g_unix_fd_add(listener, G_IO_IN, listenerReadable, server);
    return server;
}

void stopWarmServer(WarmServer* server) {
    if (!server) return;
    stopListening(server);
    while (!server->connections.empty()) closeConnection(server->connections.front(), "");
    delete server;
}

}  // namespace quillo
