#include "tests/support/xvfb_display.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "tests/support/child_processes.h"

namespace quillo::test {
namespace {

constexpr char kProgram[] = "Xvfb";
constexpr char kScreen[] = "1280x1024x24";

// The display number Xvfb writes on `fd` ("<n>\n"); empty when it did not come in time.
std::string readDisplayNumber(int fd, std::chrono::milliseconds wait) {
    const std::string number = readLineWithin(fd, wait);
    const bool digits = number.find_first_not_of("0123456789") == std::string::npos;
    return digits && number.size() <= 9 ? number : std::string();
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
