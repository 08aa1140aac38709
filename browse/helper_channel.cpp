/*
 * Carries bytes to and from a browser helper over one descriptor, bounded by a steady-clock
 * deadline. writeAll and readUntil use nonblocking send and recv, fall back to write and read on
 * non-sockets, and poll between tries. awaitAnswer reads through readUntil up to the first READY
 * or ERROR line.
 */
#include "browse/helper_channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

namespace quillo {
namespace {

// Caps awaitAnswer's read, so a peer that never sends an answer line ends as TooLong instead of
// growing the buffer.
constexpr size_t kMaxAnswerBytes = 64 * 1024;

int millisecondsLeft(Deadline deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // A past deadline yields 0 rather than a negative count. duration_cast truncates, so under 1
    // ms left also counts as expired.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits until `fd` is ready for `events`; false once the deadline has passed.
bool waitFor(int fd, short events, Deadline deadline) {
    const int left = millisecondsLeft(deadline);
    if (left == 0) return false;
    pollfd p{fd, events, 0};
    ::poll(&p, 1, left);  // whatever it says, the caller tries again
    return true;
}

// The first whole line that answers: "READY <n>" or "ERROR <text>".
std::optional<std::string> answerLine(const std::string& bytes) {
    size_t start = 0;
    // Only newline-terminated lines count: "READY 12" without its newline keeps the read going.
    // Lines with other prefixes before it are skipped.
    for (size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = bytes.substr(start, end - start);
        if (line.rfind("READY ", 0) == 0 || line.rfind("ERROR ", 0) == 0) return line;
    }
    return std::nullopt;
}

}  // namespace

bool writeAll(int fd, const std::string& bytes, Deadline deadline) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n =
            ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        // On a pipe or file, send fails with ENOTSOCK and plain write takes over.
        if (n < 0 && errno == ENOTSOCK) n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd, POLLOUT, deadline)) return false;
            continue;
        }
        if (n <= 0) return false;  // the other side went away
        done += static_cast<size_t>(n);
    }
    return true;
}

ReadEnd readUntil(int fd, Deadline deadline, size_t limit, std::string& bytes,
                  const std::function<bool(const std::string&)>& enough) {
    char buffer[16 * 1024];
    while (!enough(bytes)) {
        if (!waitFor(fd, POLLIN, deadline)) return ReadEnd::TimedOut;
        ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && errno == ENOTSOCK) n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n < 0) return ReadEnd::Failed;
        if (n == 0) return ReadEnd::Closed;
        bytes.append(buffer, static_cast<size_t>(n));
        // The check runs after appending, so `bytes` may pass `limit` by up to one 16 KiB buffer
        // before TooLong.
        if (bytes.size() > limit) return ReadEnd::TooLong;
    }
    return ReadEnd::Enough;
}

Answer awaitAnswer(int fd, Deadline deadline, std::chrono::milliseconds wait) {
    std::string received;
    const ReadEnd end =
        readUntil(fd, deadline, kMaxAnswerBytes, received,
                  [](const std::string& bytes) { return answerLine(bytes).has_value(); });
    Answer answer;
    if (const std::optional<std::string> line = answerLine(received)) {
        // "READY " and "ERROR " are both six bytes, so the offset 6 skips exactly the prefix.
        // "READY 4321" gives pid 4321.
        answer.ready = line->rfind("READY ", 0) == 0;
        if (answer.ready)
            answer.pid = static_cast<pid_t>(std::atol(line->c_str() + 6));
        else
            answer.error = line->substr(6);
    } else if (end == ReadEnd::TimedOut) {
        answer.error = "the browser helper did not answer within " +
                       (wait.count() < 1000 ? std::to_string(wait.count()) + " ms"
                                            : std::to_string(wait.count() / 1000) + " seconds");
        answer.timedOut = true;
    } else {
        answer.error = "the browser helper stopped before opening its window";
    }
    return answer;
}

}  // namespace quillo
