#include "browse/helper_start.h"

#include <fcntl.h>
#include <glib.h>
#include <signal.h>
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
    const Fd theirs(status[1]);  // the helper's own copy is all it needs

    const std::string statusArgument = "--status-fd=" + std::to_string(kStatusFd);
    std::vector<const gchar*> argv{path.c_str(), kHelperName, statusArgument.c_str()};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    const gint sourceFds[] = {theirs.get()};
    const gint targetFds[] = {kStatusFd};
    GPid pid = 0;
    GError* error = nullptr;
    const GSpawnFlags quiet =
        streams == HelperStreams::Detached
            ? GSpawnFlags(G_SPAWN_STDIN_FROM_DEV_NULL | G_SPAWN_STDOUT_TO_DEV_NULL |
                          G_SPAWN_STDERR_TO_DEV_NULL)
            : GSpawnFlags(0);
    // Without G_SPAWN_DO_NOT_REAP_CHILD, GLib starts it through a short-lived middle child, so
    // it is never left as a zombie of Quillo.
    if (!g_spawn_async_with_pipes_and_fds(
            nullptr, argv.data(), nullptr, GSpawnFlags(G_SPAWN_FILE_AND_ARGV_ZERO | quiet),
            startOwnSession, nullptr, -1, -1, -1, sourceFds, targetFds, 1, &pid, nullptr, nullptr,
            nullptr, &error)) {
        const std::string why = error->message;
        g_error_free(error);
        ::close(status[0]);
        throw QuilloError(helperErrorText("cannot start the browser helper (" + why + ")"));
    }
    return {pid, status[0]};
}

}  // namespace quillo
