#include "tests/support/xvfb_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "tests/support/child_processes.h"

namespace quillo::test {
namespace {

constexpr char kProgram[] = "Xvfb";
constexpr char kScreen[] = "1280x1024x24";

// Reads the display number Xvfb writes on `fd` ("<n>\n"); empty when it did not come in time.
std::string readDisplayNumber(int fd, std::chrono::milliseconds wait) {
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {};
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) return {};
        if (ready <= 0) continue;
        char c;
        ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {};
        if (c == '\n') return number;
        if (c < '0' || c > '9' || number.size() > 8) return {};
        number += c;
    }
}

}  // namespace

XvfbDisplay::XvfbDisplay(std::chrono::milliseconds startWait) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const std::string fdText = std::to_string(pipeFds[1]);
    const pid_t testProcess = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        ::fcntl(pipeFds[1], F_SETFD, 0);  // only this end goes to Xvfb
        // Xvfb goes with the test process, however that ends; the helpers on its display go
        // with it. Its chatter (probing for a free display) stays out of the test's output.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != testProcess) ::_exit(1);
        const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ::dup2(devNull, 1);
        ::dup2(devNull, 2);
        ::execlp(kProgram, kProgram, "-displayfd", fdText.c_str(), "-nolisten", "tcp", "-screen",
                 "0", kScreen, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    const std::string number = readDisplayNumber(pipeFds[0], startWait);
    ::close(pipeFds[0]);
    if (number.empty()) {
        stop();
        throw std::runtime_error("Xvfb did not start (is it installed? try: Xvfb -displayfd 1)");
    }
    name_ = ":" + number;
}

XvfbDisplay::~XvfbDisplay() { stop(); }

void XvfbDisplay::exportToEnvironment() const {
    ::setenv("DISPLAY", name_.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
}

void XvfbDisplay::stop() {
    if (pid_ > 0) endChild(pid_);
    pid_ = -1;
}

}  // namespace quillo::test
