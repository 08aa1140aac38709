#include "tests/support/files.h"

#include <dirent.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace quillo::test {

TempFolder::TempFolder() {
    char name[] = "/tmp/quillo-test-XXXXXX";
    if (!::mkdtemp(name)) throw std::runtime_error("mkdtemp failed");
    path_ = name;
}

TempFolder::~TempFolder() {
    ::chmod(path_.c_str(), 0700);
    std::string command = "rm -rf '" + path_ + "'";
    (void)!std::system(command.c_str());
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string runUnprivileged(const std::string& folder, const std::function<std::string()>& action) {
    constexpr uid_t kNobody = 65534;
    const bool root = ::geteuid() == 0;
    if (root && ::chown(folder.c_str(), kNobody, kNobody) != 0) return "chown failed";
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return "pipe failed";
    pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        std::string result;
        if (root &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            result = "could not drop privileges";
        } else {
            try {
                result = action();
            } catch (const std::exception& e) {
                result = std::string("exception: ") + e.what();
            }
        }
        (void)!::write(pipeFds[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string result;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) result.append(buffer, n);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (root) (void)!::chown(folder.c_str(), 0, 0);
    return result;
}

namespace {

// How long a child is waited for: an upper bound for a slow, busy machine, never a measure.
constexpr std::chrono::seconds kChildWait(60);

// Polls `child` with waitpid(`options` | WNOHANG) until it reports or the bound passes.
bool waitForChild(pid_t child, int options, int& status) {
    const auto deadline = std::chrono::steady_clock::now() + kChildWait;
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t got = ::waitpid(child, &status, options | WNOHANG);
        if (got == child) return true;
        if (got < 0) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace

bool waitUntilStopped(pid_t child) {
    int status = 0;
    return waitForChild(child, WUNTRACED, status) && WIFSTOPPED(status);
}

bool waitUntilEnded(pid_t child) {
    int status = 0;
    if (waitForChild(child, 0, status)) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return false;
}

}  // namespace quillo::test
