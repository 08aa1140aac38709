/*
 * Lets one save at a time run in a folder by taking an exclusive flock on the folder itself, and
 * resolves the spoof path through its symbolic links before a save replaces the file.
 * lockSpoofFolder returns the open folder, whose descriptor holds the lock. followSpoofLinks
 * rewrites `file` one hop at a time and checks each link against the shared-folder rule in
 * mayFollow.
 */
#include "catalogue/spoof_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <thread>

#include "base/file_replace.h"
#include "base/quillo_error.h"
#include "catalogue/save_steps.h"

namespace quillo {
namespace {

// As many links as the kernel follows in one path.
constexpr int kMostLinks = 40;

// A link owned by the effective user is always followed. Otherwise the folder must not be both
// sticky and writable by others, or else the link's owner must own the folder. A folder that
// cannot be stat-ed refuses the link.
bool mayFollow(const struct stat& link, const std::string& folder) {
    if (link.st_uid == ::geteuid()) return true;
    struct stat parent;
    if (::stat(folder.c_str(), &parent) != 0) return false;
    const mode_t shared = S_ISVTX | S_IWOTH;
    return (parent.st_mode & shared) != shared || parent.st_uid == link.st_uid;
}

}  // namespace

Fd lockSpoofFolder(const std::string& path, std::chrono::milliseconds wait) {
    Fd folder(::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.ok()) return folder;
    bool waiting = false;
    std::chrono::steady_clock::time_point deadline;
    while (::flock(folder.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        // EWOULDBLOCK means another save holds the lock. Any other error returns an empty Fd, and
        // the save goes on unlocked.
        if (errno != EWOULDBLOCK) return Fd();  // a file system without locks
        if (!waiting) {
            waiting = true;
            reachedSaveStep(SaveStep::WaitingForLock);
            // The deadline starts at the first refusal, so a lock taken at once never reads the
            // clock.
            deadline = std::chrono::steady_clock::now() + wait;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            throw QuilloError("Another program is saving " + path +
                              ". Nothing was written; close again to save.");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    reachedSaveStep(SaveStep::Locked);
    return folder;
}

bool followSpoofLinks(const std::string& path, std::string& file) {
    file = path;
    for (int hops = 0; hops < kMostLinks; ++hops) {
        struct stat st;
        if (::lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        if (!mayFollow(st, folderOf(file))) return false;
        // A target of PATH_MAX bytes or more, or an empty one, is refused rather than cut short.
        std::string link(PATH_MAX, '\0');
        ssize_t n = ::readlink(file.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<size_t>(n) >= link.size()) return false;
        link.resize(static_cast<size_t>(n));
        // A relative target is joined to the link's own folder, not to the working directory.
        file = link[0] == '/' ? link : folderOf(file) + "/" + link;
    }
    // After kMostLinks links in a row the chain is taken for a loop.
    return false;
}

}  // namespace quillo
