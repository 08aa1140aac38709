#include "base/fd_io.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace quillo {
namespace {

constexpr size_t kReadBlock = 64 * 1024;

// SIGXFSZ held back while a write runs, so that a write past the file-size limit fails with
// EFBIG; a signal it raised meanwhile is taken off before the old mask comes back.
class FileSizeSignalHeld {
public:
    FileSizeSignalHeld() {
        sigemptyset(&held_);
        sigaddset(&held_, SIGXFSZ);
        pthread_sigmask(SIG_BLOCK, &held_, &previous_);
    }
    ~FileSizeSignalHeld() {
        const int error = errno;
        const timespec now{0, 0};
        while (sigtimedwait(&held_, nullptr, &now) == SIGXFSZ) {
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
        errno = error;
    }
    FileSizeSignalHeld(const FileSizeSignalHeld&) = delete;
    FileSizeSignalHeld& operator=(const FileSizeSignalHeld&) = delete;

private:
    sigset_t held_;
    sigset_t previous_;
};

}  // namespace

bool writeAll(int fd, std::string_view bytes) {
    FileSizeSignalHeld held;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = EIO;  // nothing taken and no error: it would never end
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

ssize_t readSome(int fd, char* buffer, size_t size) {
    ssize_t n;
    do n = ::read(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    return n;
}

bool readAll(int fd, std::string& out, const std::function<void(std::string_view)>& grew) {
    char buffer[kReadBlock];
    for (;;) {
        const ssize_t n = readSome(fd, buffer, sizeof buffer);
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buffer, static_cast<size_t>(n));
        if (grew) grew(out);
    }
}

}  // namespace quillo
