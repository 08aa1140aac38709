/*
 * Finds the browser helper's file from the running executable's own folder, and decides whether a
 * given process is that helper. executableFolder feeds helperPathFor, which tries the installed
 * place and then the place beside the executable; browserHelperPath joins the two. isHelperProcess
 * reads /proc to compare a process's program with the resolved helper path, and otherwise checks
 * whether that process is this one's child.
 */
#include "browse/helper_location.h"

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

namespace quillo {
namespace {

constexpr char kHelperName[] = "quillo-browser";

}  // namespace

std::string executableFolder() {
    std::string self(PATH_MAX, '\0');
    // readlink does not end the text with a NUL and silently cuts it at the buffer's size, so a
    // result that fills the whole buffer may be cut and is treated as unreadable.
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size());
    if (n <= 0 || static_cast<size_t>(n) >= self.size()) return {};
    self.resize(static_cast<size_t>(n));
    // Keeps everything before the last slash: "/usr/bin/quillo" gives "/usr/bin".
    return self.substr(0, self.rfind('/'));
}

std::string installedHelperPath(const std::string& executableFolder) {
    // The macro joins the two "/" literals into one string at compile time. Normalising then folds
    // its "..", so "/usr/bin" with "../libexec/quillo" gives "/usr/libexec/quillo/quillo-browser".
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

namespace {

std::string programOf(pid_t pid) {
    std::string program(PATH_MAX, '\0');
    const ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), program.data(),
                                 program.size());
    if (n <= 0 || static_cast<size_t>(n) >= program.size()) return {};
    program.resize(static_cast<size_t>(n));
    // A program file replaced since it started (an upgrade) is still the same place.
    constexpr std::string_view kDeleted = " (deleted)";
    if (program.size() > kDeleted.size() &&
        program.compare(program.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
        program.resize(program.size() - kDeleted.size());
    return program;
}

pid_t parentOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string line((std::istreambuf_iterator<char>(stat)), {});
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    const size_t end = line.rfind(')');
    // A stat file that cannot be opened leaves the line empty, so no ")" is found and -1 comes
    // back; -1 is never this process's id.
    if (end == std::string::npos) return -1;
    char state = 0;
    long parent = -1;
    std::istringstream(line.substr(end + 1)) >> state >> parent;
    return static_cast<pid_t>(parent);
}

}  // namespace

bool isHelperProcess(pid_t pid, const std::string& helperPath) {
    if (pid <= 0) return false;
    std::error_code error;
    // Resolving links lets a helper reached through a symlink match the resolved path /proc
    // reports. The error_code form reports a failure instead of throwing it.
    const std::filesystem::path helper = std::filesystem::weakly_canonical(helperPath, error);
    const std::string program = programOf(pid);
    if (!error && !program.empty() && program == helper.string()) return true;
    return parentOf(pid) == ::getpid();
}

}  // namespace quillo
