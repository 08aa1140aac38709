#include "browse/warm_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace quillo {
namespace {

constexpr char kSocketPrefix[] = "display-";
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kGroupOrOtherBits = 0077;

bool isPortableNameByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

std::string warmSocketName(const std::string& display) {
    std::string name = kSocketPrefix;
    for (char c : display) name += isPortableNameByte(c) ? c : '_';
    return name;
}

bool isUserOnlyFolder(const std::string& path, bool createWhenMissing) {
    // mkdir honours the umask, which may only take bits away: chmod sets exactly 0700 on the
    // folder made here (and never on one that was there before).
    if (createWhenMissing && ::mkdir(path.c_str(), kFolderMode) == 0)
        ::chmod(path.c_str(), kFolderMode);
    struct stat folder;
    if (::lstat(path.c_str(), &folder) != 0) return false;
    return S_ISDIR(folder.st_mode) && folder.st_uid == ::geteuid() &&
           (folder.st_mode & kGroupOrOtherBits) == 0;
}

std::optional<std::string> warmSocketPath(bool createFolder) {
    const std::string runtime = environment("XDG_RUNTIME_DIR");
    const std::string display = environment("DISPLAY");
    if (runtime.empty() || runtime.front() != '/' || display.empty()) return std::nullopt;

    const std::string folder = runtime + "/" + kWarmFolderName;
    const std::string path = folder + "/" + warmSocketName(display);
    if (path.size() >= sizeof(sockaddr_un{}.sun_path)) return std::nullopt;
    if (!isUserOnlyFolder(folder, createFolder)) return std::nullopt;
    return path;
}

std::optional<uid_t> peerUserId(int fd) {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer)
        return std::nullopt;
    // A socket that was never connected reports no process and the overflow ids; it is nobody.
    if (peer.pid == 0) return std::nullopt;
    return peer.uid;
}

bool peerIsThisUser(int fd) {
    const std::optional<uid_t> peer = peerUserId(fd);
    return peer && *peer == ::geteuid();
}

}  // namespace quillo
