#include "catalogue/spoof_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string_view>
#include <thread>

#include "base/fd.h"
#include "catalogue/list_error.h"
#include "catalogue/save_steps.h"

namespace quillo {
namespace {

#ifdef QUILLO_TEST_HOOKS
SaveStepObserver saveStepObserver = nullptr;
#endif

constexpr char kEndOfData = 26;  // ends the data on reading, as in spoof_text.cpp

void reached([[maybe_unused]] SaveStep step) {
#ifdef QUILLO_TEST_HOOKS
    if (saveStepObserver) saveStepObserver(step);
#endif
}

// The content hash is taken block by block, so that a file can be hashed as it is read, each
// block while it is still in the cache, and a text in memory gives the same hash.
constexpr size_t kHashBlock = 64 * 1024;

size_t addBlock(size_t hash, std::string_view block) {
    return (hash ^ std::hash<std::string_view>()(block)) * 1099511628211u;
}

size_t hashOf(std::string_view bytes) {
    size_t hash = 0;
    for (size_t at = 0; at < bytes.size(); at += kHashBlock)
        hash = addBlock(hash, bytes.substr(at, kHashBlock));
    return hash;
}

// Reads to the end into `out`, which starts empty. With `hash`, the bytes' hash is taken in
// the same pass, a block at a time.
bool readAll(int fd, std::string& out, size_t* hash = nullptr) {
    char buffer[kHashBlock];
    size_t hashed = 0;
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        out.append(buffer, static_cast<size_t>(n));
        if (!hash) {
            if (n == 0) return true;
            continue;
        }
        for (; out.size() - hashed >= kHashBlock; hashed += kHashBlock)
            *hash = addBlock(*hash, std::string_view(out).substr(hashed, kHashBlock));
        if (n == 0) {
            if (hashed < out.size()) *hash = addBlock(*hash, std::string_view(out).substr(hashed));
            return true;
        }
    }
}

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// A write past the file-size limit raises SIGXFSZ, which would end the process with the
// temporary file left behind. Held back for the save, the write fails with EFBIG instead.
class FileSizeSignalHeld {
public:
    FileSizeSignalHeld() {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGXFSZ);
        pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    ~FileSizeSignalHeld() {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGXFSZ);
        const timespec now{0, 0};
        while (sigtimedwait(&held, nullptr, &now) == SIGXFSZ) {
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }

private:
    sigset_t previous_;
};

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The kernel's protected_symlinks rule, applied whatever the system's setting: a link is
// followed when it is this user's, or its folder is not both sticky and writable by all, or
// the link's owner owns that folder.
bool mayFollow(const struct stat& link, const std::string& folder) {
    if (link.st_uid == ::geteuid()) return true;
    struct stat parent;
    if (::stat(folder.c_str(), &parent) != 0) return false;
    const mode_t shared = S_ISVTX | S_IWOTH;
    return (parent.st_mode & shared) != shared || parent.st_uid == link.st_uid;
}

// Follows symbolic links to the file that holds the text, so that a link stays a link.
// Returns false on a loop, an unreadable link, or a link the kernel's rule would not follow.
bool followLinks(const std::string& path, std::string& file) {
    file = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        if (!mayFollow(st, folderOf(file))) return false;
        std::string link(PATH_MAX, '\0');
        ssize_t n = ::readlink(file.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<size_t>(n) >= link.size()) return false;
        link.resize(static_cast<size_t>(n));
        file = link[0] == '/' ? link : folderOf(file) + "/" + link;
    }
    return false;
}

// The umask is read from /proc/self/status, never by setting it: set even for a moment, it
// would give a file that another thread creates meanwhile the wrong mode. Where that line is
// missing (kernels before 4.7, no /proc) the most private mask is taken: owner only.
mode_t newFileMode() {
    mode_t mask = 077;
    Fd status(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    std::string text;
    if (status.ok() && readAll(status.get(), text)) {
        const size_t at = text.find("\nUmask:");
        if (at != std::string::npos) {
            const char* digits = text.c_str() + at + 7;
            char* end = nullptr;
            const unsigned long value = std::strtoul(digits, &end, 8);
            if (end != digits && value <= 0777) mask = static_cast<mode_t>(value);
        }
    }
    return 0666 & ~mask;
}

bool copyToNewFile(const std::string& from, const std::string& to, mode_t mode) {
    Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.ok()) return false;
    std::string bytes;
    if (!readAll(in.get(), bytes)) return false;
    Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!out.ok()) return false;
    if (!writeAll(out.get(), bytes.data(), bytes.size()) || ::fsync(out.get()) != 0 ||
        !out.close()) {
        ::unlink(to.c_str());
        return false;
    }
    return true;
}

// Keeps the current file under the first free backup name. A hard link costs nothing and
// cannot overwrite; where links are not supported the bytes are copied.
std::string keepBackupOf(const std::string& file, mode_t mode) {
    for (int n = 1; n < 1000; ++n) {
        std::string backup = file + ".bak" + (n == 1 ? "" : std::to_string(n));
        if (::link(file.c_str(), backup.c_str()) == 0) return backup;
        if (errno == EEXIST) continue;
        struct stat st;
        if (::lstat(backup.c_str(), &st) == 0) continue;
        if (copyToNewFile(file, backup, mode)) return backup;
        break;
    }
    return {};
}

// Temporary files are named ".<name>.<pid>.XXXXXX" and locked (flock) for the whole save.
// The process id is only a hint for a reader: whether a save still runs is told by the
// lock, since a save in another PID namespace has an id that means nothing here.
std::string temporaryPattern(const std::string& folder, const std::string& name) {
    return folder + "/." + name + "." + std::to_string(::getpid()) + ".XXXXXX";
}

bool isTemporaryName(const std::string& entryName, const std::string& prefix) {
    if (entryName.compare(0, prefix.size(), prefix) != 0) return false;
    const char* digits = entryName.c_str() + prefix.size();
    char* end = nullptr;
    const long pid = std::strtol(digits, &end, 10);
    return end != digits && *end == '.' && std::strlen(end) == 7 && pid > 0;
}

// Creates the temporary file and takes its lock. A sweep may open the file between the two
// and take the lock first (then removes it): that file is given up for a new one. On a file
// system without locks the file goes unlocked, and no sweep there can take its lock either.
Fd createLockedTemporary(const std::string& folder, const std::string& name, std::string& temp) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        temp = temporaryPattern(folder, name);
        Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
        if (!fd.ok()) return fd;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) continue;  // a sweep has it, and removes it
            return fd;
        }
        struct stat st;
        if (::fstat(fd.get(), &st) == 0 && st.st_nlink > 0) return fd;  // not removed meanwhile
    }
    return Fd();
}

// Removes the temporary files left by saves that were killed: those whose lock can be taken.
void removeLeftoverTemporaries(const std::string& folder, const std::string& name) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const std::string prefix = "." + name + ".";
    while (dirent* entry = ::readdir(dir)) {
        const std::string entryName = entry->d_name;
        if (!isTemporaryName(entryName, prefix)) continue;
        Fd leftover(::openat(::dirfd(dir), entryName.c_str(),
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!leftover.ok() || ::flock(leftover.get(), LOCK_EX | LOCK_NB) != 0) continue;
        struct stat opened, named;
        if (::fstat(leftover.get(), &opened) != 0 ||
            ::fstatat(::dirfd(dir), entryName.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(named.st_mode) && opened.st_dev == named.st_dev &&
            opened.st_ino == named.st_ino)
            ::unlinkat(::dirfd(dir), entryName.c_str(), 0);
    }
    ::closedir(dir);
}

SpoofFileIdentity identityOf(const struct stat& st) {
    SpoofFileIdentity identity;
    identity.exists = true;
    identity.type = st.st_mode & S_IFMT;
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    identity.size = st.st_size;
    identity.modified = st.st_mtim;
    identity.changed = st.st_ctim;
    return identity;
}

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

void syncFolder(const std::string& folder) {
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.ok()) ::fsync(dir.get());
}

// The size of the catalogue's text: each entry's line, two separators and CR LF.
size_t spoofFileSize(const Catalogue& catalogue) {
    size_t size = 0;
    catalogue.forEachEntry([&](const std::string& description, const std::string& target,
                               const std::string& referrer) {
        size += description.size() + target.size() + referrer.size() + 4;
    });
    return size;
}

// Compares what a file holds, from its start, with pieces of text given in turn.
class FileMatcher {
public:
    explicit FileMatcher(int fd) : fd_(fd) {}

    // Whether the file's next bytes are `piece`, and all before it matched too.
    bool match(std::string_view piece) {
        while (same_ && !piece.empty()) {
            if (at_ == held_ && !refill()) return same_ = false;
            const size_t n = std::min(piece.size(), held_ - at_);
            same_ = std::memcmp(buffer_ + at_, piece.data(), n) == 0;
            at_ += n;
            piece.remove_prefix(n);
        }
        return same_;
    }
    // Whether everything matched and the file holds nothing more.
    bool matchedWhole() { return same_ && at_ == held_ && !refill(); }

private:
    bool refill() {
        ssize_t n;
        do n = ::read(fd_, buffer_, sizeof buffer_);
        while (n < 0 && errno == EINTR);
        held_ = n > 0 ? static_cast<size_t>(n) : 0;
        at_ = 0;
        return n > 0;
    }

    int fd_;
    char buffer_[kHashBlock];
    size_t held_ = 0;
    size_t at_ = 0;
    bool same_ = true;
};

}  // namespace

#ifdef QUILLO_TEST_HOOKS
void setSaveStepObserver(SaveStepObserver observer) { saveStepObserver = observer; }
#endif

SpoofFileIdentity spoofFileIdentity(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? identityOf(st) : SpoofFileIdentity();
}

bool sameSpoofFile(const SpoofFileIdentity& a, const SpoofFileIdentity& b) {
    if (a.exists != b.exists || a.type != b.type || a.device != b.device || a.inode != b.inode)
        return false;
    return !S_ISREG(a.type) ||
           (a.size == b.size && sameTime(a.modified, b.modified) && sameTime(a.changed, b.changed));
}

bool spoofFileHolds(const std::string& path, const Catalogue& catalogue) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // Most changes change the size, which is known without reading.
    if (static_cast<size_t>(st.st_size) != spoofFileSize(catalogue)) return false;
    // The text is compared as it would be made, without making it.
    FileMatcher file(fd.get());
    catalogue.forEachEntry([&](const std::string& description, const std::string& target,
                               const std::string& referrer) {
        (void)(file.match(description) && file.match(";") && file.match(target) &&
               file.match(";") && file.match(referrer) && file.match("\r\n"));
    });
    return file.matchedWhole();
}

Fd lockSpoofFolder(const std::string& path, std::chrono::milliseconds wait) {
    Fd folder(::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.ok()) return folder;
    bool waiting = false;
    std::chrono::steady_clock::time_point deadline;
    while (::flock(folder.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return Fd();  // a file system without locks
        if (!waiting) {
            waiting = true;
            reached(SaveStep::WaitingForLock);
            deadline = std::chrono::steady_clock::now() + wait;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            throw QuilloError("Another program is saving " + path +
                              ". Nothing was written; close again to save.");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    reached(SaveStep::Locked);
    return folder;
}

LoadOutcome loadSpoofFile(const std::string& path, const std::function<void(SpoofLine&&)>& append,
                          SpoofFileIdentity* read) {
    SpoofFileIdentity unused;
    SpoofFileIdentity& found = read ? *read : unused;
    found = SpoofFileIdentity();
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        // Only a name that is not there at all counts as missing; anything else that stops
        // stat (a loop of links, no permission on the way) is a file we could not read.
        return errno == ENOENT || errno == ENOTDIR ? LoadOutcome::Missing : LoadOutcome::Incomplete;
    }
    if (S_ISDIR(st.st_mode)) {
        found = identityOf(st);
        return LoadOutcome::Missing;
    }

    // O_NONBLOCK so that a FIFO of that name cannot hang the start; it is then refused below.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        found = identityOf(st);
        return LoadOutcome::Incomplete;
    }
    found = identityOf(st);

    std::string data;
    bool readWhole;
    size_t hash = 0;
    try {
        data.reserve(static_cast<size_t>(st.st_size));
        readWhole = readAll(fd.get(), data, &hash);
    } catch (const std::bad_alloc&) {
        return LoadOutcome::Incomplete;
    }
    fd.close();
    if (readWhole) {
        found.hashKnown = true;
        found.contentHash = hash;
    }
    // A read that failed part-way appends only the lines it read to their end.
    if (!readWhole) {
        size_t lastEnd = data.rfind('\r');
        data.resize(lastEnd == std::string::npos ? 0 : lastEnd + 1);
    }

    try {
        forEachSpoofLine(data, append);
    } catch (const std::exception&) {
        return LoadOutcome::Incomplete;
    }
    if (!readWhole) return LoadOutcome::Incomplete;
    const size_t endOfData = data.find(kEndOfData);
    return endOfData != std::string::npos && endOfData + 1 < data.size() ? LoadOutcome::Shortened
                                                                         : LoadOutcome::Complete;
}

std::string spoofFileText(const Catalogue& catalogue, StrictList& scratch) {
    scratch.clear();
    catalogue.forEachEntry([&](const std::string& description, const std::string& target,
                               const std::string& referrer) {
        scratch.append(joinSpoofLine(description, target, referrer));
    });
    // The text is made from the catalogue again, in one string of its size.
    std::string text;
    text.reserve(spoofFileSize(catalogue));
    catalogue.forEachEntry([&](const std::string& description, const std::string& target,
                               const std::string& referrer) {
        text.append(description).append(1, ';').append(target).append(1, ';').append(referrer);
        text.append("\r\n");
    });
    return text;
}

bool spoofFileChangedSince(const std::string& path, const SpoofFileIdentity& known) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const SpoofFileIdentity now = identityOf(st);
    // The status change time moves with every write, and no program can set it back.
    if (sameSpoofFile(now, known)) return false;
    if (!known.exists || st.st_size != known.size) return true;
    // The bytes decide where they are known: a file only touched, or saved again unchanged,
    // has lost nothing.
    if (!known.hashKnown) return true;
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    std::string bytes;
    try {
        bytes.reserve(static_cast<size_t>(st.st_size));  // one allocation, no copies
    } catch (const std::bad_alloc&) {
        return true;
    }
    if (!fd.ok() || !readAll(fd.get(), bytes)) return true;
    return hashOf(bytes) != known.contentHash;
}

std::string writeSpoofFile(const std::string& path, const std::string& text, bool keepBackup,
                           SpoofFileIdentity* newFile) {
    std::string file;
    if (!followLinks(path, file)) throw cannotCreateFile(path);

    struct stat old;
    const bool exists = ::stat(file.c_str(), &old) == 0;
    if (exists) {
        if (!S_ISREG(old.st_mode)) throw cannotCreateFile(path);
        // The rename below would replace even a read-only file: refuse one we may not write.
        Fd probe(::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        if (!probe.ok()) throw cannotCreateFile(path);
    }

    const std::string folder = folderOf(file);
    removeLeftoverTemporaries(folder, nameOf(file));
    std::string temp;
    Fd fd = createLockedTemporary(folder, nameOf(file), temp);
    if (!fd.ok()) throw cannotCreateFile(path);
    // The lock belongs to the open file, so this copy of the descriptor holds it until the
    // rename is done, after the write's own descriptor is closed.
    Fd lock(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
    if (!lock.ok()) {
        ::unlink(temp.c_str());
        throw cannotCreateFile(path);
    }
    reached(SaveStep::TemporaryCreated);

    // Both the temporary file and a copied backup write a whole file.
    FileSizeSignalHeld held;
    if (exists) {
        ::fchmod(fd.get(), old.st_mode & 07777);
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
            (void)::fchown(fd.get(), old.st_uid, old.st_gid);
    } else {
        ::fchmod(fd.get(), newFileMode());
    }
    bool written = writeAll(fd.get(), text.data(), text.size());
    if (written) reached(SaveStep::TextWritten);
    written = written && ::fsync(fd.get()) == 0;
    written = fd.close() && written;
    if (!written) {
        ::unlink(temp.c_str());
        throw streamWriteError();
    }
    reached(SaveStep::Flushed);

    std::string backup;
    if (keepBackup && exists) {
        backup = keepBackupOf(file, old.st_mode & 07777);
        if (backup.empty()) {
            ::unlink(temp.c_str());
            throw QuilloError("Cannot keep a backup of " + path + ", so it was not replaced");
        }
        reached(SaveStep::BackupKept);
    }
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        ::unlink(temp.c_str());
        throw cannotCreateFile(path);
    }
    reached(SaveStep::Renamed);
    // Taken after the rename, which sets the file's status change time.
    struct stat st;
    if (newFile && ::fstat(lock.get(), &st) == 0) {
        *newFile = identityOf(st);
        newFile->hashKnown = true;
        newFile->contentHash = hashOf(text);
    } else if (newFile) {
        *newFile = SpoofFileIdentity();
        newFile->exists = true;  // a file is there; whose bytes are not known
    }
    syncFolder(folder);
    reached(SaveStep::FolderFlushed);
    return backup;
}

}  // namespace quillo
