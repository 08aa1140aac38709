/*
 * Opens the report folder once and keeps its descriptor, so that each later write, unnamed file
 * and identity check works on that folder and not on whatever its path names later. Opening makes
 * the folder when it is missing, then refuses a link, a folder of another effective user, or one
 * that group or others may write to. Writes go through replaceFile and replaceFileInPieces
 * relative to the held descriptor, with mode 0600. Failures come back as messages built from
 * strerror.
 */
#include "commands/report_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/file_replace.h"

namespace quillo::commands {
namespace {

// Applies only when mkdir makes the folder; an existing folder keeps its own mode and is judged by
// the group and other write check in open.
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

std::string why(int error) { return std::strerror(error); }

// Makes the missing folders above `path`, as `mkdir -p` would.
void makeParents(const std::string& path) {
    // The search starts at 1, so the leading '/' of an absolute path yields no empty prefix:
    // "/a/b/c" makes "/a", then "/a/b", never "/a/b/c" itself. Failures are ignored here; the
    // mkdir in open reports what matters, and 0777 is narrowed by the umask.
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0777);
}

}  // namespace

std::optional<ReportFolder> ReportFolder::open(const std::string& given, std::string& error) {
    const std::string named = "the report folder " + given;
    // A trailing '/' would make the kernel follow a link in the folder's place.
    std::string path = given;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    makeParents(path);
    // EEXIST is accepted because whatever already has that name is judged by the open and fstat
    // checks that follow.
    if (::mkdir(path.c_str(), kFolderMode) != 0 && errno != EEXIST) {
        error = "cannot make " + named + " (" + why(errno) + ")";
        return std::nullopt;
    }
    // O_NOFOLLOW: a link in the folder's place is refused, not followed.
    Fd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!folder.ok()) {
        // errno is saved before lstat, which may overwrite it.
        const int fault = errno;
        struct stat link {};
        error = ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)
                    ? named + " is a symbolic link; give the folder itself"
                    : "cannot use " + named + " (" + why(fault) + ")";
        return std::nullopt;
    }
    if (::fstat(folder.get(), &status) != 0) {
        error = "cannot use " + named + " (" + why(errno) + ")";
        return std::nullopt;
    }
    // Compared with the effective user, the one whose rights the writes use.
    if (status.st_uid != ::geteuid()) {
        error = named + " belongs to another user; give a folder of your own";
        return std::nullopt;
    }
    if (status.st_mode & (S_IWGRP | S_IWOTH)) {
        error = named + " may be written by other users; give a folder only you can write to";
        return std::nullopt;
    }
    // Keeps `given` untrimmed, so that filePath shows the path exactly as the user typed it.
    return ReportFolder(std::move(folder), given);
}

std::string ReportFolder::writeInPieces(const std::string& name,
                                        const std::function<bool(const PutBytes&)>& write) const {
    const std::optional<ReplaceFailure> failure =
        replaceFileInPieces(folder_.get(), name, write, kFileMode);
    return failure ? "cannot write " + filePath(name) + " (" + why(failure->error) + ")"
                   : std::string();
}

Fd ReportFolder::unnamedFile() const {
    // O_TMPFILE with "." makes the file inside the held folder; a failure gives an Fd that is not
    // open.
    return Fd(::openat(folder_.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, kFileMode));
}

bool ReportFolder::isFolder(int other) const {
    struct stat mine {};
    struct stat theirs {};
    // Same device and inode means the same folder; if either fstat fails the answer is false.
    return ::fstat(folder_.get(), &mine) == 0 && ::fstat(other, &theirs) == 0 &&
           mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
}

std::string ReportFolder::write(const std::string& name, std::string_view bytes) const {
    const std::optional<ReplaceFailure> failure =
        replaceFile(folder_.get(), name, bytes, kFileMode);
    return failure ? "cannot write " + filePath(name) + " (" + why(failure->error) + ")"
                   : std::string();
}

}  // namespace quillo::commands
