/*
 * Forks weston on its headless backend with XDG_RUNTIME_DIR set to a fresh scratch folder, and the
 * constructor does not return until the compositor's socket appears there. While it polls, it also
 * checks whether the child has already exited. On either failure, stop ends any child and removes
 * the folder before the exception is thrown. exportToEnvironment points this process at the same
 * folder and socket name. stop runs again from the destructor, and resetting the pid keeps that
 * second call from signalling anything.
 */
#include "tests/support/headless_weston.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "tests/support/child_processes.h"
#include "tests/support/wait_until.h"

namespace quillo::test {
namespace {

constexpr char kSocketName[] = "wayland-quillo";

}  // namespace

HeadlessWeston::HeadlessWeston(std::chrono::milliseconds startWait) {
    char scratch[] = "/tmp/quillo-weston-XXXXXX";
    if (!::mkdtemp(scratch)) throw std::runtime_error("no scratch folder for weston");
    folder_ = scratch;
    // The expected path is the runtime folder plus the socket name passed to weston, because the
    // child runs with XDG_RUNTIME_DIR set to folder_.
    socket_ = folder_ + "/" + kSocketName;

    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("cannot start weston");
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // weston goes with the test, however that ends
        ::setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
        const std::string log = "--log=" + folder_ + "/weston.log";
        const std::string socketOption = std::string("--socket=") + kSocketName;
        ::execlp("weston", "weston", "--backend=headless-backend.so", "--no-config",
                 "--idle-time=0", socketOption.c_str(), log.c_str(), nullptr);
        ::_exit(127);
    }
    bool ended = false;
    const bool listening = waitUntil(
        [&] {
            struct stat info {};
            if (::stat(socket_.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) return true;
            // With a zero wait, waitForExit does a single non-blocking check. When it reaps weston
            // here, pid_ is cleared below so stop never signals a pid that has already been
            // reaped.
            ended = waitForExit(pid_, std::chrono::milliseconds(0)) != -1;
            return ended;
        },
        startWait);
    if (ended) pid_ = -1;
    if (!listening || ended) {
        stop();
        throw std::runtime_error(
            "weston did not start (is it installed? try: weston --backend=headless-backend.so)");
    }
}

HeadlessWeston::~HeadlessWeston() { stop(); }

void HeadlessWeston::exportToEnvironment() const {
    // As in a desktop session: the socket's name, in XDG_RUNTIME_DIR (WebKit's sandbox looks
    // for it there).
    ::setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    ::setenv("WAYLAND_DISPLAY", kSocketName, 1);
    ::unsetenv("DISPLAY");
}

void HeadlessWeston::stop() {
    if (pid_ > 0) endChild(pid_);
    pid_ = -1;
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

}  // namespace quillo::test
