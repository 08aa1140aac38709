#include "commands/own_display.h"

#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/fd.h"
#include "base/fd_io.h"

namespace quillo::commands {
namespace {

constexpr char kXvfb[] = "Xvfb";
constexpr char kCookieName[] = "MIT-MAGIC-COOKIE-1";
constexpr size_t kCookieBytes = 16;
// The display's file descriptor in the child, where Xvfb writes its number once it serves.
constexpr int kDisplayFd = 3;
constexpr int kStartWaitMs = 10000;
constexpr int kEndWaitMs = 5000;

void appendCounted(std::string& to, const std::string& bytes) {
    to += static_cast<char>((bytes.size() >> 8) & 0xff);
    to += static_cast<char>(bytes.size() & 0xff);
    to += bytes;
}

// One Xauthority record that any address and display number take (FamilyWild, no number): the
// display's number is not known until Xvfb has chosen it.
std::string authorityRecord(const std::string& cookie) {
    std::string record;
    record += '\xff';
    record += '\xff';
    appendCounted(record, "");  // address
    appendCounted(record, "");  // display number
    appendCounted(record, kCookieName);
    appendCounted(record, cookie);
    return record;
}

// Waits up to `ms` for `fd` to be readable; false when it was not.
bool readableWithin(int fd, int ms) {
    pollfd ready{fd, POLLIN, 0};
    int n;
    do {
        n = ::poll(&ready, 1, ms);
    } while (n < 0 && errno == EINTR);
    return n > 0;
}

bool endedWithin(pid_t pid, int ms) {
    for (int waited = 0; waited < ms; waited += 10) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return true;
        ::usleep(10 * 1000);
    }
    return false;
}

}  // namespace

std::unique_ptr<OwnDisplay> OwnDisplay::start(std::string& error) {
    g_autofree char* program = g_find_program_in_path(kXvfb);
    if (!program) {
        error = "there is no display, and no Xvfb to make one (install the package xvfb, or run "
                "under a display)";
        return nullptr;
    }
    const std::string base = g_get_tmp_dir();
    std::string folder = base + "/quillo-display-XXXXXX";
    if (!::mkdtemp(folder.data())) {
        error = std::string("cannot make a folder for a display of its own: ") + std::strerror(errno);
        return nullptr;
    }
    const std::string authority = folder + "/Xauthority";
    std::string cookie(kCookieBytes, '\0');
    const bool written = ::getrandom(cookie.data(), cookie.size(), 0) ==
                             static_cast<ssize_t>(cookie.size()) &&
                         [&] {
                             Fd file(::open(authority.c_str(),
                                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                            0600));
                             return file.ok() && writeAll(file.get(), authorityRecord(cookie)) &&
                                    file.close();
                         }();
    int ends[2];
    if (!written || ::pipe2(ends, O_CLOEXEC) != 0) {
        error = std::string("cannot make a display of its own: ") + std::strerror(errno);
        ::unlink(authority.c_str());
        ::rmdir(folder.c_str());
        return nullptr;
    }
    Fd reading(ends[0]), writing(ends[1]);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Ended with the check, however the check ends (SIGTERM, so that it removes its socket and
        // lock file); and not started for one already gone.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(127);
        // Out of the terminal's process group: a Ctrl+C is the check's to handle, and the
        // check ends the display once its helper is gone.
        ::setpgid(0, 0);
        ::dup2(writing.get(), kDisplayFd);  // dup2 leaves close-on-exec off
        const int nothing = ::open("/dev/null", O_RDWR);
        for (int fd = 0; fd <= 2; ++fd) ::dup2(nothing, fd);
        ::execl(program, kXvfb, "-displayfd", "3", "-auth", authority.c_str(), "-nolisten",
                "tcp", "-noreset", "-screen", "0", "1280x1024x24", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    writing.reset();
    std::string number;
    char digit = 0;
    while (readableWithin(reading.get(), kStartWaitMs) && ::read(reading.get(), &digit, 1) == 1 &&
           digit != '\n')
        number += digit;
    if (pid < 0 || number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ::unlink(authority.c_str());
        ::rmdir(folder.c_str());
        error = "cannot start a display of its own (Xvfb did not start)";
        return nullptr;
    }
    const std::string name = ":" + number;
    ::setenv("DISPLAY", name.c_str(), 1);
    ::setenv("XAUTHORITY", authority.c_str(), 1);
    return std::unique_ptr<OwnDisplay>(new OwnDisplay(pid, name, folder));
}

OwnDisplay::~OwnDisplay() {
    ::kill(pid_, SIGTERM);
    if (!endedWithin(pid_, kEndWaitMs)) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    ::unlink((folder_ + "/Xauthority").c_str());
    ::rmdir(folder_.c_str());
}

}  // namespace quillo::commands
