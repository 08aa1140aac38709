/*
 * Builds the name and address of the abstract Unix socket that a running helper and Quillo both
 * use, from XDG_RUNTIME_DIR and DISPLAY, and checks who is at the other end of a connected socket.
 * warmSocketText joins and bounds the name, warmSocketAddress lays it into a sockaddr_un after a
 * leading NUL, and peerIsThisUser compares the SO_PEERCRED uid with the effective uid.
 */
#include "browse/warm_socket.h"

#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace quillo {
namespace {

constexpr char kSocketPrefix[] = "display-";
constexpr char kNameFolder[] = "/quillo/";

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

std::optional<std::string> warmSocketText() {
    const std::string runtime = environment("XDG_RUNTIME_DIR");
    const std::string display = environment("DISPLAY");
    // A relative or empty runtime folder gives no name at all, so every process falls back to
    // starting its own helper.
    if (runtime.empty() || runtime.front() != '/' || display.empty()) return std::nullopt;
    const std::string name = runtime + kNameFolder + warmSocketName(display);
    // The address holds a NUL first, then the name.
    if (name.size() + 1 > sizeof(sockaddr_un{}.sun_path)) return std::nullopt;
    return name;
}

std::optional<WarmSocketAddress> warmSocketAddress() {
    const std::optional<std::string> name = warmSocketText();
    if (!name) return std::nullopt;
    WarmSocketAddress socket{};
    socket.address.sun_family = AF_UNIX;
    // sun_path[0] stays zero from the value-initialised struct; that leading NUL is what puts the
    // name in the abstract namespace.
    std::memcpy(socket.address.sun_path + 1, name->data(), name->size());
    // The length counts the family field, the leading NUL and the name, with no terminator: a
    // 30-byte name gives offsetof(sun_path) + 31.
    socket.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name->size());
    return socket;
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
    // An unreadable or unconnected peer counts as another user, so it is turned away.
    return peer && *peer == ::geteuid();
}

}  // namespace quillo
