#include "browse/helper_spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/fd.h"
#include "base/quillo_error.h"
#include "browse/helper_bus.h"

namespace quillo {
namespace {

constexpr char kHelperName[] = "quillo-browser";

// Whether the kernel itself can run the file: a program ("\x7f" "ELF") or a script naming
// its interpreter ("#!"). The helper is never run through a shell.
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

void checkRunnable(const std::string& path) {
    const char* fault = path.find('/') == std::string::npos ? " was not found"
                        : ::access(path.c_str(), F_OK) != 0 ? " is missing"
                        : ::access(path.c_str(), X_OK) != 0 ? " is not executable"
                        : !kernelCanRun(path)               ? " is not a program"
                                                            : nullptr;
    if (fault) throw QuilloError(helperErrorText("the browser helper " + path + fault));
}

// Whether the process of `pidfd` ended within `wait`.
bool endsWithin(int pidfd, std::chrono::milliseconds wait) {
    pollfd ended{pidfd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&ended, 1, static_cast<int>(wait.count()));
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

}  // namespace

void endLeftovers(pid_t endedHelper) {
    // The helper leads a session of its own, so its process group is its pid; it has not been
    // collected yet, so that number names nobody else.
    ::kill(-endedHelper, SIGKILL);
}

void endHelper(pid_t pid, std::chrono::milliseconds grace) {
    Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!pidfd.ok()) return;  // already collected
    if (!endsWithin(pidfd.get(), grace)) {
        ::syscall(SYS_pidfd_send_signal, pidfd.get(), SIGKILL, nullptr, 0);
        endsWithin(pidfd.get(), grace);
    }
    endLeftovers(pid);
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG);
}

std::string helperErrorText(const std::string& why) {
    return "The browser window could not be opened: " + why;
}

std::string helperEndText(int exitCode) {
    switch (exitCode) {
        case kHelperExitNoDisplay:
            return "Cannot open the display";
        case kHelperExitNoBus:
            return "Cannot serve on the session bus";
        case kHelperExitNoPeer:
            return "Cannot reach Quillo";
        default:
            return "the browser helper stopped before opening its window";
    }
}

pid_t startHelper(const std::string& path, const std::vector<std::string>& arguments,
                  HelperStreams streams) {
    checkRunnable(path);
    std::vector<char*> argv{const_cast<char*>(kHelperName)};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // posix_spawn, not a fork: Quillo waits only until the helper runs, however much memory
    // Quillo has mapped (a fork copies its page tables: 10 to 80 ms of a frozen window). The
    // helper gets a session of its own, so that it outlives Quillo and is not stopped with
    // Quillo's terminal, default signal handling, and no descriptor beyond the standard ones.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addclosefrom_np(&files, 3);
    if (streams == HelperStreams::Detached)
        for (int fd = 0; fd <= 2; ++fd)
            posix_spawn_file_actions_addopen(&files, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, path.c_str(), &files, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    if (failed != 0)
        throw QuilloError(helperErrorText(std::string("cannot start the browser helper (") +
                                          std::strerror(failed) + ")"));
    return pid;
}

}  // namespace quillo
