#include "browse/spoof_launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

#include "browse/helper_channel.h"
#include "browse/helper_protocol.h"
#include "browse/running_helper.h"
#include "catalogue/list_error.h"

namespace quillo {
namespace {

constexpr int kHelperChannelFd = 3;
constexpr char kHelperName[] = "quillo-browser";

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

}  // namespace

SpoofLauncher::SpoofLauncher(std::string helperPath, std::chrono::milliseconds answerWait,
                             std::chrono::milliseconds runningHelperWait)
    : helperPath_(std::move(helperPath)),
      answerWait_(answerWait),
      runningHelperWait_(runningHelperWait) {}

pid_t SpoofLauncher::navigate(const std::string& target, const std::string& headers) {
    const std::string request = encodeSpoofRequest({target, headers});
    if (std::optional<pid_t> running = spoofInRunningHelper(request, runningHelperWait_))
        return *running;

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
    writeAll(ours.get(), request, deadline);
    ::shutdown(ours.get(), SHUT_WR);

    Answer answer = awaitAnswer(ours.get(), deadline, answerWait_);
    if (answer.ready) return answer.pid;
    // A helper that did not answer in time is not left running; one that answered with an
    // error ends by itself.
    if (answer.timedOut && answer.pid > 0) ::kill(answer.pid, SIGKILL);
    throw helperError(answer.error);
}

}  // namespace quillo
