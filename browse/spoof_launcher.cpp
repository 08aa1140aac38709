#include "browse/spoof_launcher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "browse/helper_protocol.h"
#include "catalogue/list_error.h"

namespace quillo {
namespace {

constexpr int kHelperChannelFd = 3;
constexpr char kHelperName[] = "quillo-browser";

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

QuilloError helperError(const std::string& why) {
    return QuilloError("The browser window could not be opened: " + why);
}

// Only async-signal-safe calls between fork and exec (the UI process has other threads), so
// numbers are written out by hand.
void appendDecimal(char* line, size_t& n, unsigned value) {
    char digits[12];
    int d = 0;
    do {
        digits[d++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value && d < 11);
    while (d > 0) line[n++] = digits[--d];
}

[[noreturn]] void writeErrorAndExit(int channel, const char* text, int error) {
    char line[128] = "ERROR ";
    size_t n = 6;
    for (const char* p = text; *p && n < sizeof line - 16; ++p) line[n++] = *p;
    appendDecimal(line, n, static_cast<unsigned>(error));
    line[n++] = '\n';
    (void)!::write(channel, line, n);
    ::_exit(127);
}

std::chrono::milliseconds timeLeft(std::chrono::steady_clock::time_point deadline) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                 std::chrono::steady_clock::now());
}

// Writes the request, giving up at the deadline: a helper that stops reading must not hold
// Quillo up.
void writeAll(int fd, const std::string& bytes, std::chrono::steady_clock::time_point deadline) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n =
            ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const auto left = timeLeft(deadline);
            if (left.count() <= 0) return;
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, static_cast<int>(left.count()));
            continue;
        }
        if (n <= 0) return;  // the helper went away; its answer (or silence) says why
        done += static_cast<size_t>(n);
    }
}

struct Answer {
    pid_t pid = -1;
    bool ready = false;
    bool timedOut = false;
    std::string error;
};

// Reads answer lines until READY, ERROR, the end of the channel, or the deadline.
Answer awaitAnswer(int fd, std::chrono::steady_clock::time_point deadline,
                   std::chrono::milliseconds wait) {
    Answer answer;
    std::string pending;
    for (;;) {
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line.rfind("PID ", 0) == 0) {
                answer.pid = static_cast<pid_t>(std::atol(line.c_str() + 4));
            } else if (line.rfind("READY ", 0) == 0) {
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
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            answer.error = "the browser helper stopped before opening its window";
            return answer;
        }
        if (pending.size() < 64 * 1024) pending.append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace

std::string helperBesideExecutable() {
    std::string self(PATH_MAX, '\0');
    ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size());
    if (n <= 0 || static_cast<size_t>(n) >= self.size()) return kHelperName;
    self.resize(static_cast<size_t>(n));
    return self.substr(0, self.rfind('/') + 1) + kHelperName;
}

SpoofLauncher::SpoofLauncher(std::string helperPath, std::chrono::milliseconds answerWait)
    : helperPath_(std::move(helperPath)), answerWait_(answerWait) {}

pid_t SpoofLauncher::navigate(const std::string& target, const std::string& headers) {
    if (helperPath_.find('/') == std::string::npos)
        throw helperError("the browser helper " + helperPath_ + " was not found");
    if (::access(helperPath_.c_str(), F_OK) != 0)
        throw helperError("the browser helper " + helperPath_ + " is missing");
    if (::access(helperPath_.c_str(), X_OK) != 0)
        throw helperError("the browser helper " + helperPath_ + " is not executable");

    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        throw helperError(std::string("no channel to the helper (") + std::strerror(errno) + ")");
    Fd ours(pair[0]);
    Fd theirs(pair[1]);

    // Everything the child needs is prepared before the fork.
    const std::string fdArgument = "--launch-fd=" + std::to_string(kHelperChannelFd);
    char* const argv[] = {const_cast<char*>(kHelperName), const_cast<char*>(fdArgument.c_str()),
                          nullptr};
    const char* path = helperPath_.c_str();
    const int channel = theirs.get();

    pid_t middle = ::fork();
    if (middle < 0) throw helperError(std::string("fork failed (") + std::strerror(errno) + ")");
    if (middle == 0) {
        // The helper is started by a short-lived child in a new session, so it belongs to no
        // one here and is never left as a zombie of Quillo.
        ::setsid();
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        pid_t helper = ::fork();
        if (helper < 0) writeErrorAndExit(channel, "fork failed: errno ", errno);
        if (helper == 0) {
            // dup2 onto itself would keep close-on-exec, so that case clears the flag instead.
            if (channel == kHelperChannelFd ? ::fcntl(channel, F_SETFD, 0) < 0
                                            : ::dup2(channel, kHelperChannelFd) < 0)
                writeErrorAndExit(channel, "cannot pass the channel: errno ", errno);
            // The helper outlives Quillo: it keeps none of Quillo's other descriptors open.
            ::close_range(kHelperChannelFd + 1, ~0u, 0);
            ::execv(path, argv);
            writeErrorAndExit(kHelperChannelFd, "cannot start the browser helper: errno ", errno);
        }
        char line[32] = "PID ";
        size_t n = 4;
        appendDecimal(line, n, static_cast<unsigned>(helper));
        line[n++] = '\n';
        (void)!::write(channel, line, n);
        ::_exit(0);
    }
    theirs.reset();
    while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }

    const auto deadline = std::chrono::steady_clock::now() + answerWait_;
    writeAll(ours.get(), encodeSpoofRequest({target, headers}), deadline);
    ::shutdown(ours.get(), SHUT_WR);

    Answer answer = awaitAnswer(ours.get(), deadline, answerWait_);
    if (answer.ready) return answer.pid;
    // A helper that did not answer in time is not left running; one that answered with an
    // error ends by itself.
    if (answer.timedOut && answer.pid > 0) ::kill(answer.pid, SIGKILL);
    throw helperError(answer.error);
}

}  // namespace quillo
