/*
 * Starts programs as children for the benchmarks and measures them: wall time on the steady clock,
 * the plain exit status of a fork and exec, and quillo's own peak resident memory, read from /proc
 * while ptrace holds it at its exit.
 */
#include "bench/bench_programs.h"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/child_processes.h"

namespace quillo::bench {

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The path comes from /proc/self/exe; when that link cannot be read, the bare name "quillo" is
// returned instead.
std::string quilloProgram() {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "quillo";
    const std::string path(self, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/')) + "/quillo";
}

int runToEnd(const std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    return child > 0 ? quillo::test::waitForExit(child, std::chrono::minutes(10)) : -1;
}

long peakKibOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // The line reads "VmHWM:", then spaces, the number and "kB"; atol skips the spaces and stops
    // at the unit.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

long peakKibOfQuillo(const std::vector<std::string>& words,
                     const std::function<void(pid_t)>& started) {
    std::vector<std::string> all{quilloProgram()};
    all.insert(all.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (const std::string& word : all) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    // The child stops itself before exec so that the parent can set the trace options first;
    // PTRACE_O_TRACEEXIT then stops it again while it exits, with its memory still in place.
    if (child == 0) {
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::raise(SIGSTOP);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (child < 0) return -1;
    int status = 0;
    ::waitpid(child, &status, 0);  // its SIGSTOP
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_TRACEEXEC);
    ::ptrace(PTRACE_CONT, child, nullptr, nullptr);
    if (started) started(child);
    long peak = -1;
    while (::waitpid(child, &status, 0) == child && WIFSTOPPED(status)) {
        // The event code sits above the stop status. A code of 0 is an ordinary signal stop, which
        // is passed on so that quillo still gets its signals, while exec and exit stops resume
        // with no signal.
        const int event = status >> 16;
        int signal = 0;
        if (event == PTRACE_EVENT_EXIT)
            peak = peakKibOf(child);
        else if (event == 0)
            signal = WSTOPSIG(status);  // a signal of its own, handed on
        ::ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) <= 1 ? peak : -1;
}

}  // namespace quillo::bench
