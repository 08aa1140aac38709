#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace quillo {

// Where a running quillo-browser takes further spoofs, so that pressing "Spoof" again does not
// start WebKit again: a Unix socket in "$XDG_RUNTIME_DIR/quillo/", a folder only this user can
// reach, one socket per X display. Without XDG_RUNTIME_DIR (or DISPLAY), or when the folder is
// not safe to use, there is no such socket and every spoof starts a helper of its own.

// The folder under XDG_RUNTIME_DIR.
constexpr char kWarmFolderName[] = "quillo";

// The socket's file name for a display: "display-" followed by the display name, every byte
// outside [A-Za-z0-9._-] replaced by '_' (":0" gives "display-_0").
std::string warmSocketName(const std::string& display);

// Whether `path` is a folder only this user can reach: a directory itself (not a symbolic
// link), owned by this user, with no permission bit for group or others. With
// `createWhenMissing`, a folder that does not exist is made first, with mode 0700.
bool isUserOnlyFolder(const std::string& path, bool createWhenMissing);

// The socket's path for this process's XDG_RUNTIME_DIR and DISPLAY, or nothing when either is
// unset, XDG_RUNTIME_DIR is not absolute, the folder is not user-only (see above), or the path
// is too long for a socket address. `createFolder` makes the folder when it is missing.
std::optional<std::string> warmSocketPath(bool createFolder);

// The user id of the process at the other end of a connected Unix socket, as the kernel
// recorded it when the connection was made (SO_PEERCRED); nothing when it cannot be read.
std::optional<uid_t> peerUserId(int fd);

// Whether that user is this process's own (effective) user.
bool peerIsThisUser(int fd);

}  // namespace quillo
