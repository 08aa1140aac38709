#include "browse/helper_location.h"

#include <unistd.h>

#include <climits>
#include <filesystem>

namespace quillo {
namespace {

constexpr char kHelperName[] = "quillo-browser";

}  // namespace

std::string executableFolder() {
    std::string self(PATH_MAX, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size());
    if (n <= 0 || static_cast<size_t>(n) >= self.size()) return {};
    self.resize(static_cast<size_t>(n));
    return self.substr(0, self.rfind('/'));
}

std::string installedHelperPath(const std::string& executableFolder) {
    const std::filesystem::path path =
        executableFolder + "/" QUILLO_HELPER_FROM_BINDIR "/" + kHelperName;
    return path.lexically_normal().string();
}

std::string helperBesideExecutablePath(const std::string& executableFolder) {
    return executableFolder + "/" + kHelperName;
}

std::string helperPathFor(const std::string& executableFolder) {
    // Without its own path the program cannot know where the helper is; the bare name makes
    // the launcher refuse rather than search.
    if (executableFolder.empty()) return kHelperName;
    for (const std::string& path :
         {installedHelperPath(executableFolder), helperBesideExecutablePath(executableFolder)})
        if (::access(path.c_str(), X_OK) == 0) return path;
    return installedHelperPath(executableFolder);
}

std::string browserHelperPath() { return helperPathFor(executableFolder()); }

}  // namespace quillo
