#pragma once

#include <sys/types.h>

#include <optional>

class QDBusConnection;

namespace quillo {

// The process at the other end of a private D-Bus connection, as the kernel told it when the
// connection was made (the socket's peer credentials); nothing when they are not known. Qt does
// not offer them; the socket is libdbus's, under QtDBus.
std::optional<pid_t> peerProcess(const QDBusConnection& connection);

}  // namespace quillo
