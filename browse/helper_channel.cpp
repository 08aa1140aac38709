#include "browse/helper_channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace quillo {
namespace {

constexpr size_t kMaxAnswerBytes = 64 * 1024;

std::chrono::milliseconds timeLeft(Deadline deadline) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                 std::chrono::steady_clock::now());
}

bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

}  // namespace

bool writeAll(int fd, const std::string& bytes, Deadline deadline) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n =
            ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && wouldBlock(errno)) {
            const auto left = timeLeft(deadline);
            if (left.count() <= 0) return false;
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, static_cast<int>(left.count()));
            continue;
        }
        if (n <= 0) return false;  // the helper went away; its answer (or silence) says why
        done += static_cast<size_t>(n);
    }
    return true;
}

Answer awaitAnswer(int fd, Deadline deadline, std::chrono::milliseconds wait) {
    Answer answer;
    std::string pending;
    for (;;) {
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line.rfind("READY ", 0) == 0) {
                answer.pid = static_cast<pid_t>(std::atol(line.c_str() + 6));
                answer.ready = true;
                return answer;
            } else if (line.rfind("ERROR ", 0) == 0) {
                answer.error = line.substr(6);
                return answer;
            }
        }
        const auto left = timeLeft(deadline);
        if (left.count() <= 0) {
            answer.error = "the browser helper did not answer within " +
                           (wait.count() < 1000 ? std::to_string(wait.count()) + " ms"
                                                : std::to_string(wait.count() / 1000) + " seconds");
            answer.timedOut = true;
            return answer;
        }
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) continue;
        char buffer[512];
        ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || wouldBlock(errno))) continue;
        if (n <= 0) {
            answer.error = "the browser helper stopped before opening its window";
            return answer;
        }
        if (pending.size() < kMaxAnswerBytes) pending.append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace quillo
