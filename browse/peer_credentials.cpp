#include "browse/peer_credentials.h"

#include <dbus/dbus.h>
#include <sys/socket.h>

#include <QDBusConnection>

namespace quillo {

std::optional<pid_t> peerProcess(const QDBusConnection& connection) {
    // Read from the socket itself: libdbus learns the credentials only once the connection has
    // authenticated, after Qt has told of the new connection.
    auto* raw = static_cast<DBusConnection*>(connection.internalPointer());
    int socket = -1;
    if (!raw || !dbus_connection_get_unix_fd(raw, &socket)) return std::nullopt;
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        credentials.pid <= 0)
        return std::nullopt;
    return credentials.pid;
}

}  // namespace quillo
