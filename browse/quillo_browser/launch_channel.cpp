#include "browse/quillo_browser/launch_channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace quillo {

ReceivedRequest receiveRequest(int fd, size_t limit, std::chrono::milliseconds wait) {
    ReceivedRequest received;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    char buffer[16 * 1024];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            received.problem = "The request did not come in time";
            return received;
        }
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) {
            received.problem = "The request could not be read";
            return received;
        }
        if (ready <= 0) continue;
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            received.problem = "The request could not be read";
            return received;
        }
        if (n == 0) return received;
        if (received.bytes.size() + static_cast<size_t>(n) > limit) {
            received.problem = "The request is too long";
            return received;
        }
        received.bytes.append(buffer, static_cast<size_t>(n));
    }
}

void sendAnswer(int fd, const std::string& line) {
    const std::string bytes = line + '\n';
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == ENOTSOCK) n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

}  // namespace quillo
