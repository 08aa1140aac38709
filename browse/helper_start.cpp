#include "browse/helper_start.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "catalogue/list_error.h"
#include "catalogue/unique_fd.h"

namespace quillo {
namespace {

constexpr int kStatusFd = 3;
constexpr char kHelperName[] = "quillo-browser";

// Whether the kernel itself can run the file: a program ("\x7f" "ELF") or a script naming
// its interpreter ("#!"). The helper is never run through a shell, and any other file gets a
// message that says so.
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
    if (path.find('/') == std::string::npos)
        throw QuilloError(helperErrorText("the browser helper " + path + " was not found"));
    if (::access(path.c_str(), F_OK) != 0)
        throw QuilloError(helperErrorText("the browser helper " + path + " is missing"));
    if (::access(path.c_str(), X_OK) != 0)
        throw QuilloError(helperErrorText("the browser helper " + path + " is not executable"));
    if (!kernelCanRun(path))
        throw QuilloError(helperErrorText("the browser helper " + path + " is not a program"));
}

}  // namespace

std::string helperErrorText(const std::string& why) {
    return "The browser window could not be opened: " + why;
}

StartedHelper startHelper(const std::string& path, const std::vector<std::string>& arguments,
                          HelperStreams streams) {
    checkRunnable(path);
    int status[2];
    if (::pipe2(status, O_CLOEXEC) != 0)
        throw QuilloError(
            helperErrorText(std::string("no pipe for the helper (") + std::strerror(errno) + ")"));
    Fd ours(status[0]);
    // The helper's own copy is all it needs; never the number it gets there, which a copy onto
    // itself would leave closed at the exec.
    const Fd theirs(status[1] == kStatusFd ? ::fcntl(status[1], F_DUPFD_CLOEXEC, kStatusFd + 1)
                                           : status[1]);
    if (status[1] == kStatusFd) ::close(status[1]);

    std::string statusArgument = "--status-fd=" + std::to_string(kStatusFd);
    std::vector<char*> argv{const_cast<char*>(kHelperName), statusArgument.data()};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // posix_spawn, not a fork: Quillo waits only until the helper runs, however much memory
    // Quillo has mapped (a fork copies its page tables, twice with GLib's detaching middle
    // child: 10 to 80 ms of a frozen window). The helper gets a session of its own, so that it
    // outlives Quillo and is not stopped with Quillo's terminal, and no descriptor of Quillo's
    // but the status pipe and, unless detached, its standard ones.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, theirs.get(), kStatusFd);
    posix_spawn_file_actions_addclosefrom_np(&files, kStatusFd + 1);
    if (streams == HelperStreams::Detached)
        for (int fd = 0; fd <= 2; ++fd)
            posix_spawn_file_actions_addopen(&files, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                             0);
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
    return {pid, ours.release()};
}

}  // namespace quillo
