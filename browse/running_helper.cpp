#include "browse/running_helper.h"

#include <sys/socket.h>
#include <sys/un.h>

#include "browse/helper_channel.h"
#include "browse/warm_socket.h"
#include "catalogue/unique_fd.h"

namespace quillo {

std::optional<pid_t> spoofInRunningHelper(const std::string& request,
                                          std::chrono::milliseconds wait) {
    const std::optional<WarmSocketAddress> warm = warmSocketAddress();
    if (!warm) return std::nullopt;

    // Non-blocking, the connect returns at once: refused (no helper holds the name) or a full
    // backlog (a helper too busy to take the spoof now) both mean a helper of our own.
    Fd channel(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (channel.get() < 0 ||
        ::connect(channel.get(), reinterpret_cast<const sockaddr*>(&warm->address), warm->length) !=
            0)
        return std::nullopt;
    // Anyone may hold an abstract name: the request goes only to a helper of this user.
    if (!peerIsThisUser(channel.get())) return std::nullopt;

    const Deadline deadline = std::chrono::steady_clock::now() + wait;
    if (!writeAll(channel.get(), request, deadline)) return std::nullopt;
    ::shutdown(channel.get(), SHUT_WR);
    const Answer answer = awaitAnswer(channel.get(), deadline, wait);
    if (!answer.ready || answer.pid <= 0) return std::nullopt;
    return answer.pid;
}

}  // namespace quillo
