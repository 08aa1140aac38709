/*
 * Works out where a browser helper is reached, from environment variables alone. helperDisplay
 * picks the display, and helperBusName turns that display into a well-known bus name.
 * usableRuntimeFolder vets XDG_RUNTIME_DIR through lstat.
 */
#include "browse/helper_bus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace quillo {
namespace {

constexpr char kNamePrefix[] = "org.quillo.Browser.";
// The bus allows 255 bytes in a name; a display name long enough to pass this is hashed.
constexpr size_t kMaxElement = 128;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool isNameByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

std::optional<HelperDisplay> helperDisplay() {
    const std::string backend = environment("GDK_BACKEND");
    const std::string wayland = environment("WAYLAND_DISPLAY");
    const std::string x = environment("DISPLAY");
    // rfind at position 0 is a prefix test: GDK_BACKEND="x11,wayland" puts X first, while
    // "wayland,x11" does not.
    const bool xFirst = backend.rfind("x11", 0) == 0;
    if (!wayland.empty() && !xFirst) return HelperDisplay{true, wayland};
    if (!x.empty()) return HelperDisplay{false, x};
    return std::nullopt;
}

std::string helperBusName(const HelperDisplay& display) {
    std::string element = display.wayland ? "Wayland_" : "X";
    // Each byte outside A-Z, a-z and 0-9 becomes one '_', so DISPLAY=":0" gives "X_0".
    for (char c : display.name) element += isNameByte(c) ? c : '_';
    if (element.size() > kMaxElement) {
        char hash[2 * sizeof(size_t) + 1];
        std::snprintf(hash, sizeof hash, "%zx", std::hash<std::string>{}(display.name));
        // Keeps the first 64 bytes and appends std::hash of the display name in hex. Two long
        // names sharing that prefix still differ unless their hashes collide.
        element = element.substr(0, kMaxElement / 2) + "_" + hash;
    }
    return kNamePrefix + element;
}

std::optional<std::string> usableRuntimeFolder() {
    const std::string folder = environment("XDG_RUNTIME_DIR");
    struct stat status {};
    if (folder.empty() || folder.front() != '/' || ::lstat(folder.c_str(), &status) != 0)
        return std::nullopt;
    // The 077 mask rejects any group or other permission bit, even read-only ones.
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() || (status.st_mode & 077) != 0)
        return std::nullopt;
    return folder;
}

}  // namespace quillo
