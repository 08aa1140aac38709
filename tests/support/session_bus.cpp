/*
 * Starts a private dbus-daemon as a child of the test process and learns its address through a
 * pipe. The constructor writes a temporary configuration file, forks, and in the child execs
 * dbus-daemon, which prints its address on the pipe's write end. The parent reads one line within
 * the wait and then removes the file. sharedSessionBus creates one such bus per process at its
 * first call and exports its address, so later connections and started programs use it.
 */
#include "tests/support/session_bus.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "tests/support/child_processes.h"

namespace quillo::test {
namespace {

// The session bus's own rules, without its service folders: nothing is started on demand (a
// desktop portal, the accessibility bus), so a test meets only the programs it starts itself.
constexpr char kConfiguration[] =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
    "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
    "<auth>EXTERNAL</auth>"
    "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
    "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";

// mkstemp replaces the X's with a unique suffix and creates the file. The path is returned for
// --config-file, and the caller unlinks it once the daemon has read it.
std::string writeConfiguration() {
    char path[] = "/tmp/quillo-test-bus-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    const std::string text = kConfiguration;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!written) throw std::runtime_error("cannot write the bus configuration");
    return path;
}

}  // namespace

SessionBus::SessionBus(std::chrono::milliseconds startWait) {
    int pipeFds[2];
    // O_CLOEXEC keeps both ends out of any program this process runs. The child clears it on the
    // write end only, so dbus-daemon inherits just that one.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    // The daemon is given the write end's descriptor number, for example --print-address=5, and
    // writes its address there.
    const std::string printAddress = "--print-address=" + std::to_string(pipeFds[1]);
    const std::string configuration = writeConfiguration();
    const std::string configArgument = "--config-file=" + configuration;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::fcntl(pipeFds[1], F_SETFD, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::execlp("dbus-daemon", "dbus-daemon", configArgument.c_str(), "--nofork", "--nopidfile",
                 "--nosyslog", printAddress.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // The parent's write end is already closed, so no writer remains once the child has gone. The
    // read happens only when fork succeeded, and an empty address means none arrived in time.
    if (pid_ > 0) address_ = readLineWithin(pipeFds[0], startWait);
    ::close(pipeFds[0]);
    ::unlink(configuration.c_str());  // read at the start
    // A fork failure is raised only after the pipe and the configuration file have been released.
    if (pid_ < 0) throw std::runtime_error("fork failed");
    // A throwing constructor runs no destructor, so the started daemon is ended here before
    // raising.
    if (address_.empty()) {
        endChild(pid_);
        throw std::runtime_error("dbus-daemon did not start");
    }
}

SessionBus::~SessionBus() {
    if (pid_ > 0) endChild(pid_);
}

void SessionBus::exportToEnvironment() const {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

SessionBus& sharedSessionBus() {
    // A function-local static is initialised once, thread-safely, and lives until the process
    // exits, so every test in the process shares one bus and one export.
    static const std::unique_ptr<SessionBus> bus = [] {
        auto started = std::make_unique<SessionBus>();
        started->exportToEnvironment();
        return started;
    }();
    return *bus;
}

}  // namespace quillo::test
