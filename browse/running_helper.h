#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

namespace quillo {

// Hands an encoded spoof request to the quillo-browser that already runs for this user on this
// display, through its socket (see warm_socket.h). Returns that helper's process id once it has
// answered "READY n" within `wait`; nothing in every other case (no folder or socket, nobody
// listening, a listener of another user, an error answer, silence), and the caller then starts
// a helper of its own. Never waits longer than `wait`.
std::optional<pid_t> spoofInRunningHelper(const std::string& request,
                                          std::chrono::milliseconds wait);

}  // namespace quillo
