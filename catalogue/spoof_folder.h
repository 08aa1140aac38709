#pragma once

#include <chrono>
#include <string>

#include "base/fd.h"

namespace quillo {

// Takes the lock that lets one save at a time check and replace the spoof file in its folder
// (flock on the folder), waiting up to `wait` for a save that holds it. Raises when the wait
// runs out; where the folder cannot be opened or locked, saves go unlocked, as before.
Fd lockSpoofFolder(const std::string& path, std::chrono::milliseconds wait);

// The file a save of `path` replaces: `path` itself, or where its symbolic links lead, so
// that a link stays a link. A link is followed where the kernel's rule for links in shared
// folders (protected_symlinks) would follow it, whatever the system's setting: the link is
// this user's, or its folder is not both sticky and writable by all, or the link's owner owns
// that folder. Another user's link in /tmp, say, is refused. False on that, on a loop, or on
// a link that cannot be read.
bool followSpoofLinks(const std::string& path, std::string& file);

}  // namespace quillo
