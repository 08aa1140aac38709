#include "tests/support/child_processes.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/wait_until.h"

namespace quillo::test {
namespace {

// Rounds of endChildrenExcept: each may free orphans that the next one collects.
constexpr int kMaxEndRounds = 8;

// The fields of /proc/<pid>/stat after the command name (which may hold spaces and
// parentheses, so they start after its last ')'): "<state> <parent pid> ..."; empty when the
// process does not exist.
std::string statFields(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return {};
    size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return {};
    return line.substr(close + 2);
}

pid_t parentOf(pid_t pid) {
    const std::string fields = statFields(pid);
    return fields.size() > 2 ? static_cast<pid_t>(std::atol(fields.c_str() + 2)) : -1;
}

// True once `pid` has ended; reaps it when it is our child. A process that is not (where no
// reaper was set up) counts as ended when it is gone or a zombie.
bool gone(pid_t pid) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return true;
    if (r == 0 || errno != ECHILD) return false;
    const char state = processState(pid);
    return state == 0 || state == 'Z';
}

bool waitGone(pid_t pid, std::chrono::milliseconds wait) {
    return waitUntil([&] { return gone(pid); }, wait);
}

// Asks waitpid(`child`, `options` | WNOHANG) until it reports on the child (true, with its
// `status`), fails, or `wait` has passed.
bool waitpidWithin(pid_t child, int options, int& status, std::chrono::milliseconds wait) {
    bool reported = false;
    waitUntil(
        [&] {
            const pid_t got = ::waitpid(child, &status, options | WNOHANG);
            reported = got == child;
            return got != 0 && !(got < 0 && errno == EINTR);
        },
        wait);
    return reported;
}

// When `pid` started, in clock ticks since boot (0 when it does not exist): the 20th field
// after the command name (the 22nd of the line).
unsigned long long startTicks(pid_t pid) {
    std::istringstream fields(statFields(pid));
    std::string field;
    int read = 0;
    while (read < 20 && fields >> field) ++read;
    return read == 20 ? std::strtoull(field.c_str(), nullptr, 10) : 0;
}

}  // namespace

pid_t oldestOf(const std::vector<pid_t>& pids) {
    const auto first = std::min_element(
        pids.begin(), pids.end(), [](pid_t a, pid_t b) { return startTicks(a) < startTicks(b); });
    return first == pids.end() ? -1 : *first;
}

std::string processName(pid_t pid) {
    std::string name;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), name);
    return name;
}

char processState(pid_t pid) {
    const std::string fields = statFields(pid);
    return fields.empty() ? 0 : fields[0];
}

void adoptOrphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0); }

std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> children;
    DIR* proc = ::opendir("/proc");
    if (!proc) return children;
    while (dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        if (parentOf(static_cast<pid_t>(pid)) == parent)
            children.push_back(static_cast<pid_t>(pid));
    }
    ::closedir(proc);
    return children;
}

std::vector<pid_t> childrenOfThisProcess() { return childrenOf(::getpid()); }

std::vector<pid_t> descendantsOf(pid_t ancestor) {
    std::vector<pid_t> found = childrenOf(ancestor);
    for (size_t i = 0; i < found.size(); ++i) {
        std::vector<pid_t> more = childrenOf(found[i]);
        found.insert(found.end(), more.begin(), more.end());
    }
    return found;
}

int waitForExit(pid_t pid, std::chrono::milliseconds wait) {
    int status = 0;
    if (!waitpidWithin(pid, 0, status, wait)) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string readLineWithin(int fd, std::chrono::milliseconds wait) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {};
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) return {};
        if (ready <= 0) continue;
        char c;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {};
        if (c == '\n') return line;
        line += c;
    }
}

bool waitUntilStopped(pid_t child) {
    int status = 0;
    return waitpidWithin(child, WUNTRACED, status, kTestWait) && WIFSTOPPED(status);
}

bool waitUntilEnded(pid_t child) {
    const int exitStatus = waitForExit(child, kTestWait);
    if (exitStatus == -1) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    return exitStatus == 0;
}

bool endChild(pid_t pid, std::chrono::milliseconds grace) {
    if (pid <= 0 || gone(pid)) return true;
    ::kill(pid, SIGTERM);
    if (waitGone(pid, grace)) return true;
    ::kill(pid, SIGKILL);
    waitGone(pid, grace);
    return false;
}

void endChildrenExcept(const std::set<pid_t>& keep, std::chrono::milliseconds grace) {
    for (int round = 0; round < kMaxEndRounds; ++round) {
        bool any = false;
        for (pid_t child : childrenOfThisProcess()) {
            if (keep.count(child)) continue;
            any = true;
            endChild(child, grace);
        }
        if (!any) return;
    }
}

bool isRunning(pid_t pid) {
    const char state = processState(pid);
    return state != 0 && state != 'Z';
}

}  // namespace quillo::test
