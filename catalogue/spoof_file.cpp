#include "catalogue/spoof_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <string_view>
#include <thread>

#include "base/fd.h"
#include "base/fd_io.h"
#include "base/file_replace.h"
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

// Hashes a text as it is read: each whole block once it is there, the rest at the end.
class TextHash {
public:
    void add(std::string_view bytes) {
        for (; bytes.size() - hashed_ >= kHashBlock; hashed_ += kHashBlock)
            hash_ = addBlock(hash_, bytes.substr(hashed_, kHashBlock));
    }
    size_t finish(std::string_view bytes) {
        add(bytes);
        if (hashed_ < bytes.size()) hash_ = addBlock(hash_, bytes.substr(hashed_));
        hashed_ = bytes.size();
        return hash_;
    }

private:
    size_t hash_ = 0;
    size_t hashed_ = 0;
};

size_t hashOf(std::string_view bytes) { return TextHash().finish(bytes); }

// The temporary file of a save over an existing file is made private, then given that file's
// mode before the text goes in; a new spoof file is made with the mode the umask gives.
constexpr mode_t kPrivateMode = 0600;
constexpr mode_t kNewFileMode = 0666;
// A save gives up a temporary file that a sweep took the lock of, and tries a new one.
constexpr int kTemporaryTries = 10;
constexpr int kMostBackups = 1000;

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

// Opens the folder `folder` (a descriptor, possibly O_PATH) for reading its entries.
Fd openEntries(int folder) { return Fd(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)); }

bool copyToNewFile(int folder, const std::string& from, const std::string& to, mode_t mode) {
    Fd in(::openat(folder, from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.ok()) return false;
    std::string bytes;
    if (!readAll(in.get(), bytes)) return false;
    Fd out(::openat(folder, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!out.ok()) return false;
    if (!writeAll(out.get(), bytes) || ::fsync(out.get()) != 0 || !out.close()) {
        ::unlinkat(folder, to.c_str(), 0);
        return false;
    }
    return true;
}

// Keeps the current file `file` (named `name` in `folder`) under the first free backup name,
// which it returns. A hard link costs nothing and cannot overwrite; where links are not
// supported the bytes are copied.
std::string keepBackupOf(int folder, const std::string& file, const std::string& name,
                         mode_t mode) {
    for (int n = 1; n < kMostBackups; ++n) {
        const std::string suffix = ".bak" + (n == 1 ? "" : std::to_string(n));
        const std::string backup = name + suffix;
        if (::linkat(folder, name.c_str(), folder, backup.c_str(), 0) == 0) return file + suffix;
        if (errno == EEXIST) continue;
        struct stat st;
        if (::fstatat(folder, backup.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
        if (copyToNewFile(folder, name, backup, mode)) return file + suffix;
        break;
    }
    return {};
}

// Makes the temporary file and takes its lock (flock), which it holds for the whole save:
// whether a save still runs is told by the lock. A sweep may open the file between the two and
// take the lock first (then removes it): that file is given up for a new one. On a file system
// without locks the file goes unlocked, and no sweep there can take its lock either.
std::optional<FileReplacement> createLockedTemporary(int folder, const std::string& name,
                                                     mode_t mode) {
    for (int attempt = 0; attempt < kTemporaryTries; ++attempt) {
        std::optional<FileReplacement> temp = FileReplacement::create(folder, name, mode);
        if (!temp) return temp;
        if (::flock(temp->fd(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) continue;  // a sweep has it, and removes it
            return temp;
        }
        struct stat st;
        if (::fstat(temp->fd(), &st) == 0 && st.st_nlink > 0) return temp;  // not removed meanwhile
    }
    return std::nullopt;
}

// Removes the temporary files left by saves that were killed: those whose lock can be taken.
void removeLeftoverTemporaries(int folder, const std::string& name) {
    Fd entries = openEntries(folder);
    DIR* dir = entries.ok() ? ::fdopendir(entries.get()) : nullptr;
    if (!dir) return;
    entries.release();  // the folder's stream owns it now
    while (dirent* entry = ::readdir(dir)) {
        const std::string entryName = entry->d_name;
        if (!isTemporaryNameOf(entryName, name)) continue;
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
        const ssize_t n = readSome(fd_, buffer_, sizeof buffer_);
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
    TextHash hash;
    try {
        data.reserve(static_cast<size_t>(st.st_size));
        readWhole = readAll(fd.get(), data, [&](std::string_view read) { hash.add(read); });
    } catch (const std::bad_alloc&) {
        return LoadOutcome::Incomplete;
    }
    fd.close();
    if (readWhole) {
        found.hashKnown = true;
        found.contentHash = hash.finish(data);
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

    // Held for the whole save, so that every step of it is in this one folder.
    Fd folder(::open(folderOf(file).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.ok()) throw cannotCreateFile(path);
    const std::string name = nameOf(file);
    removeLeftoverTemporaries(folder.get(), name);
    std::optional<FileReplacement> temp =
        createLockedTemporary(folder.get(), name, exists ? kPrivateMode : kNewFileMode);
    if (!temp) throw cannotCreateFile(path);
    // The lock belongs to the open file, so this copy of the descriptor holds it until the
    // rename is done, after the write's own descriptor is closed.
    Fd lock(::fcntl(temp->fd(), F_DUPFD_CLOEXEC, 0));
    if (!lock.ok()) throw cannotCreateFile(path);
    reached(SaveStep::TemporaryCreated);

    if (exists) {
        ::fchmod(temp->fd(), old.st_mode & 07777);
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
            (void)::fchown(temp->fd(), old.st_uid, old.st_gid);
    }
    const bool written = temp->write(text);
    if (written) reached(SaveStep::TextWritten);
    if (!written || !temp->flush()) throw streamWriteError();
    reached(SaveStep::Flushed);

    std::string backup;
    if (keepBackup && exists) {
        backup = keepBackupOf(folder.get(), file, name, old.st_mode & 07777);
        if (backup.empty())
            throw QuilloError("Cannot keep a backup of " + path + ", so it was not replaced");
        reached(SaveStep::BackupKept);
    }
    if (!temp->rename()) throw cannotCreateFile(path);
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
    if (const Fd entries = openEntries(folder.get()); entries.ok()) ::fsync(entries.get());
    reached(SaveStep::FolderFlushed);
    return backup;
}

}  // namespace quillo
