#include "commands/own_display.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <set>

#include "base/fd.h"
#include "base/fd_io.h"

namespace quillo::commands {
namespace {

constexpr char kXvfb[] = "Xvfb";
// A display's folder: its cookie, and a lock its check holds while it runs, so that a later check
// can tell the folder of one that was killed (SIGKILL, or the machine's power) and remove it.
constexpr char kFolderPrefix[] = "quillo-display-";
constexpr char kAuthorityName[] = "Xauthority";
constexpr char kLockName[] = "lock";
constexpr char kNewLockName[] = "lock.new";
// A folder with no lock yet is being made, unless it is older than this: then it is one that a
// check killed while it made it left, or one from before folders had locks.
constexpr std::time_t kMakingSeconds = 60;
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

// The names in the folder `folder`, or none when it cannot be read.
std::optional<std::set<std::string>> namesIn(int folder) {
    const int copy = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0) return std::nullopt;
    DIR* entries = ::fdopendir(copy);
    if (!entries) {
        ::close(copy);
        return std::nullopt;
    }
    std::set<std::string> names;
    while (const dirent* entry = ::readdir(entries))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.insert(entry->d_name);
    ::closedir(entries);
    return names;
}

// Whether the display folder `folder` (open) belongs to no running check: its lock is held by
// none, or it has none and is older than kMakingSeconds.
bool leftByAnEndedCheck(int folder, const struct stat& made) {
    Fd lock(::openat(folder, kLockName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!lock.ok()) return errno == ENOENT && std::time(nullptr) - made.st_mtime > kMakingSeconds;
    return ::flock(lock.get(), LOCK_EX | LOCK_NB) == 0;
}

// Removes from `base` the display folders that checks of this user left when they were killed.
// Only a real folder of this user's, holding nothing but a display's files, is touched; a link
// is never followed.
void removeFoldersOfEndedChecks(const std::string& base) {
    Fd top(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!top.ok()) return;
    const std::optional<std::set<std::string>> names = namesIn(top.get());
    if (!names) return;
    const std::set<std::string> displayFiles = {kAuthorityName, kLockName, kNewLockName};
    for (const std::string& name : *names) {
        if (name.rfind(kFolderPrefix, 0) != 0) continue;
        Fd folder(
            ::openat(top.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat made;
        if (!folder.ok() || ::fstat(folder.get(), &made) != 0 || made.st_uid != ::geteuid())
            continue;
        const std::optional<std::set<std::string>> inside = namesIn(folder.get());
        if (!inside || !std::includes(displayFiles.begin(), displayFiles.end(), inside->begin(),
                                      inside->end()))
            continue;
        if (!leftByAnEndedCheck(folder.get(), made)) continue;
        for (const std::string& file : *inside) ::unlinkat(folder.get(), file.c_str(), 0);
        ::unlinkat(top.get(), name.c_str(), AT_REMOVEDIR);
    }
}

// Removes the display folder `folder` this check made, with what it holds.
void removeFolder(const std::string& folder) {
    for (const char* file : {kAuthorityName, kLockName, kNewLockName})
        ::unlink((folder + "/" + file).c_str());
    ::rmdir(folder.c_str());
}

// Takes the lock of the new display folder `folder`: made under another name and locked first,
// so that a lock of that name is always held, by its check, from the moment it is there.
Fd lockFolder(const std::string& folder) {
    const std::string made = folder + "/" + kNewLockName;
    Fd lock(::open(made.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock.ok() || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0 ||
        ::rename(made.c_str(), (folder + "/" + kLockName).c_str()) != 0) {
        ::unlink(made.c_str());
        return Fd();
    }
    return lock;
}

}  // namespace

std::unique_ptr<OwnDisplay> OwnDisplay::start(std::string& error) {
    g_autofree char* program = g_find_program_in_path(kXvfb);
    if (!program) {
        error =
            "there is no display, and no Xvfb to make one (install the package xvfb, or run "
            "under a display)";
        return nullptr;
    }
    const std::string base = g_get_tmp_dir();
    removeFoldersOfEndedChecks(base);
    std::string folder = base + "/" + kFolderPrefix + "XXXXXX";
    if (!::mkdtemp(folder.data())) {
        error =
            std::string("cannot make a folder for a display of its own: ") + std::strerror(errno);
        return nullptr;
    }
    Fd lock = lockFolder(folder);
    const std::string authority = folder + "/" + kAuthorityName;
    std::string cookie(kCookieBytes, '\0');
    const bool written =
        ::getrandom(cookie.data(), cookie.size(), 0) == static_cast<ssize_t>(cookie.size()) && [&] {
            Fd file(::open(authority.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           0600));
            return file.ok() && writeAll(file.get(), authorityRecord(cookie)) && file.close();
        }();
    int ends[2];
    if (!lock.ok() || !written || ::pipe2(ends, O_CLOEXEC) != 0) {
        error = std::string("cannot make a display of its own: ") + std::strerror(errno);
        removeFolder(folder);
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
        ::execl(program, kXvfb, "-displayfd", "3", "-auth", authority.c_str(), "-nolisten", "tcp",
                "-noreset", "-screen", "0", "1280x1024x24", static_cast<char*>(nullptr));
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
        removeFolder(folder);
        error = "cannot start a display of its own (Xvfb did not start)";
        return nullptr;
    }
    const std::string name = ":" + number;
    ::setenv("DISPLAY", name.c_str(), 1);
    ::setenv("XAUTHORITY", authority.c_str(), 1);
    return std::unique_ptr<OwnDisplay>(new OwnDisplay(pid, name, folder, std::move(lock)));
}

OwnDisplay::~OwnDisplay() {
    ::kill(pid_, SIGTERM);
    if (!endedWithin(pid_, kEndWaitMs)) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    removeFolder(folder_);
}

}  // namespace quillo::commands
