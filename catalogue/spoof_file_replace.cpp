#include "catalogue/spoof_file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "base/fd.h"
#include "base/fd_io.h"
#include "base/file_replace.h"
#include "catalogue/list_error.h"
#include "catalogue/save_steps.h"
#include "catalogue/spoof_folder.h"

namespace quillo {
namespace {

// The temporary file of a save over an existing file is made private, then given that file's
// mode before the text goes in; a new spoof file is made with the mode the umask gives.
constexpr mode_t kPrivateMode = 0600;
constexpr mode_t kNewFileMode = 0666;
// A save gives up a temporary file that a sweep took the lock of, and tries a new one.
constexpr int kTemporaryTries = 10;
constexpr int kMostBackups = 1000;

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

}  // namespace

std::string writeSpoofFile(const std::string& path, const std::string& text, bool keepBackup,
                           SpoofFileIdentity* newFile) {
    std::string file;
    if (!followSpoofLinks(path, file)) throw cannotCreateFile(path);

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
    reachedSaveStep(SaveStep::TemporaryCreated);

    if (exists) {
        ::fchmod(temp->fd(), old.st_mode & 07777);
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
            (void)::fchown(temp->fd(), old.st_uid, old.st_gid);
    }
    const bool written = temp->write(text);
    if (written) reachedSaveStep(SaveStep::TextWritten);
    if (!written || !temp->flush()) throw streamWriteError();
    reachedSaveStep(SaveStep::Flushed);

    std::string backup;
    if (keepBackup && exists) {
        backup = keepBackupOf(folder.get(), file, name, old.st_mode & 07777);
        if (backup.empty())
            throw QuilloError("Cannot keep a backup of " + path + ", so it was not replaced");
        reachedSaveStep(SaveStep::BackupKept);
    }
    if (!temp->rename()) throw cannotCreateFile(path);
    reachedSaveStep(SaveStep::Renamed);
    // Taken after the rename, which sets the file's status change time.
    struct stat st;
    if (newFile && ::fstat(lock.get(), &st) == 0) {
        *newFile = spoofFileIdentityOf(st);
        newFile->hashKnown = true;
        newFile->contentHash = spoofTextHash(text);
    } else if (newFile) {
        *newFile = SpoofFileIdentity();
        newFile->exists = true;  // a file is there; whose bytes are not known
    }
    if (const Fd entries = openEntries(folder.get()); entries.ok()) ::fsync(entries.get());
    reachedSaveStep(SaveStep::FolderFlushed);
    return backup;
}

}  // namespace quillo
