#pragma once

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <optional>
#include <string>

namespace quillo {

// Where a running quillo-browser takes further spoofs, so that pressing "Spoof" again does not
// start WebKit again: a Unix socket in Linux's abstract namespace, named after the user's
// session (XDG_RUNTIME_DIR) and the X display. Binding the name is the claim: one helper holds
// it at a time, and the name goes with that helper's socket, so nothing stale is ever left to
// clean up. Without XDG_RUNTIME_DIR (or DISPLAY) there is no such socket, and every spoof
// starts a helper of its own.
//
// Any local process may connect to an abstract name, or bind a free one: each end therefore
// checks the user at the other (peerIsThisUser). The helper turns other users away unheard;
// Quillo sends a request only to a helper of its own user.

struct WarmSocketAddress {
    sockaddr_un address;
    socklen_t length;  // of the used part of `address`: the abstract name has no terminator
};

// The last part of the socket's name for a display: "display-" followed by the display name,
// every byte outside [A-Za-z0-9._-] replaced by '_' (":0" gives "display-_0").
std::string warmSocketName(const std::string& display);

// The abstract name for this process's XDG_RUNTIME_DIR and DISPLAY,
// "<XDG_RUNTIME_DIR>/quillo/<warmSocketName>" (no file of that name is ever made), or nothing
// when either is unset, XDG_RUNTIME_DIR is not absolute, or the name is too long for a socket
// address.
std::optional<std::string> warmSocketText();

// That name as a socket address.
std::optional<WarmSocketAddress> warmSocketAddress();

// The user id of the process at the other end of a connected Unix socket, as the kernel
// recorded it when the connection was made (SO_PEERCRED); nothing when it cannot be read.
std::optional<uid_t> peerUserId(int fd);

// Whether that user is this process's own (effective) user.
bool peerIsThisUser(int fd);

}  // namespace quillo
