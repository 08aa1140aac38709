#include "browse/running_helper.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>

#include "browse/helper_channel.h"
#include "browse/warm_socket.h"

namespace quillo {

std::optional<pid_t> spoofInRunningHelper(const std::string& request,
                                          std::chrono::milliseconds wait) {
    const std::optional<std::string> path = warmSocketPath(false);
    if (!path) return std::nullopt;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path->c_str(), path->size() + 1);

    // Non-blocking, the connect returns at once: refused (a stale socket), missing, or a full
    // backlog (a helper too busy to take the spoof now) all mean a helper of our own.
    Fd channel(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (channel.get() < 0 ||
        ::connect(channel.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return std::nullopt;
    // The folder is ours, but what listens in it must be too before it gets the request.
    if (!peerIsThisUser(channel.get())) return std::nullopt;

    const Deadline deadline = std::chrono::steady_clock::now() + wait;
    if (!writeAll(channel.get(), request, deadline)) return std::nullopt;
    ::shutdown(channel.get(), SHUT_WR);
    const Answer answer = awaitAnswer(channel.get(), deadline, wait);
    if (!answer.ready || answer.pid <= 0) return std::nullopt;
    return answer.pid;
}

}  // namespace quillo
