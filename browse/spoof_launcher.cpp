#include "browse/spoof_launcher.h"

#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

#include "browse/helper_channel.h"
#include "browse/helper_protocol.h"
#include "browse/running_helper.h"
#include "browse/warm_socket.h"
#include "catalogue/list_error.h"
#include "catalogue/unique_fd.h"

namespace quillo {
namespace {

constexpr int kHelperChannelFd = 3;
constexpr char kHelperName[] = "quillo-browser";

QuilloError helperError(const std::string& why) {
    return QuilloError("The browser window could not be opened: " + why);
}

// Whether the kernel itself can run the file: a program ("\x7f" "ELF") or a script naming
// its interpreter ("#!"). GLib would hand any other executable file to /bin/sh, and the helper
// is never run through a shell.
bool kernelCanRun(const std::string& path) {
    char start[4] = {};
    Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    const ssize_t n = file.ok() ? ::read(file.get(), start, sizeof start) : -1;
    return (n == 4 && std::memcmp(start,
                                  "\x7f"
                                  "ELF",
                                  4) == 0) ||
           (n >= 2 && start[0] == '#' && start[1] == '!');
}

// Runs in the helper's process before its exec: a session of its own, so that the helper
// outlives Quillo and is not stopped with Quillo's terminal.
void startOwnSession(gpointer) {
    ::setsid();
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Starts the helper with `channel` as its descriptor 3 and no other descriptor of Quillo's. No
// shell, no PATH: the path is used as given. Without G_SPAWN_DO_NOT_REAP_CHILD, GLib starts it
// through a short-lived middle child, so it is never left as a zombie of Quillo.
pid_t spawnHelper(const std::string& path, int channel) {
    const std::string fdArgument = "--launch-fd=" + std::to_string(kHelperChannelFd);
    const gchar* argv[] = {path.c_str(), kHelperName, fdArgument.c_str(), nullptr};
    const gint sourceFds[] = {channel};
    const gint targetFds[] = {kHelperChannelFd};
    GPid pid = 0;
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes_and_fds(nullptr, argv, nullptr, G_SPAWN_FILE_AND_ARGV_ZERO,
                                          startOwnSession, nullptr, -1, -1, -1, sourceFds,
                                          targetFds, 1, &pid, nullptr, nullptr, nullptr, &error)) {
        const std::string why = error->message;
        g_error_free(error);
        throw helperError("cannot start the browser helper (" + why + ")");
    }
    return pid;
}

}  // namespace

SpoofLauncher::SpoofLauncher(std::string helperPath, std::chrono::milliseconds answerWait,
                             std::chrono::milliseconds runningHelperWait)
    : helperPath_(std::move(helperPath)),
      answerWait_(answerWait),
      runningHelperWait_(runningHelperWait) {}

pid_t SpoofLauncher::navigate(const std::string& target, const std::string& headers) {
    return launch(encodeSpoofRequest({target, headers}));
}

pid_t SpoofLauncher::prestart() {
    if (!warmSocketAddress())
        throw helperError("no session runtime folder or display to keep a browser helper ready for");
    return launch(std::string(kWarmUpRequest));
}

pid_t SpoofLauncher::launch(const std::string& request) {
    if (std::optional<pid_t> running = spoofInRunningHelper(request, runningHelperWait_))
        return *running;

    if (helperPath_.find('/') == std::string::npos)
        throw helperError("the browser helper " + helperPath_ + " was not found");
    if (::access(helperPath_.c_str(), F_OK) != 0)
        throw helperError("the browser helper " + helperPath_ + " is missing");
    if (::access(helperPath_.c_str(), X_OK) != 0)
        throw helperError("the browser helper " + helperPath_ + " is not executable");
    if (!kernelCanRun(helperPath_))
        throw helperError("the browser helper " + helperPath_ + " is not a program");

    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        throw helperError(std::string("no channel to the helper (") + std::strerror(errno) + ")");
    Fd ours(pair[0]);
    Fd theirs(pair[1]);
    const pid_t helper = spawnHelper(helperPath_, theirs.get());
    theirs.reset();

    const auto deadline = std::chrono::steady_clock::now() + answerWait_;
    writeAll(ours.get(), request, deadline);
    ::shutdown(ours.get(), SHUT_WR);

    Answer answer = awaitAnswer(ours.get(), deadline, answerWait_);
    if (answer.ready) return answer.pid;
    // A helper that did not answer in time is not left running; one that answered with an
    // error ends by itself.
    if (answer.timedOut) ::kill(helper, SIGKILL);
    throw helperError(answer.error);
}

}  // namespace quillo
