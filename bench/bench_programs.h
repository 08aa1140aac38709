#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// What the benchmarks share: the clock, and the programs they run to their end.
namespace quillo::bench {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start);

// The quillo program beside this one, as the helper is found beside quillo.
std::string quilloProgram();

// Runs a program to its end (argv[0] is looked up on PATH); its exit status, -1 when it could
// not be run.
int runToEnd(const std::vector<std::string>& words);

// The peak of `pid`'s resident memory so far (VmHWM), in KiB; -1 when unknown.
long peakKibOf(pid_t pid);

// Runs `quillo` with `words` to its end; the peak of its own resident memory in KiB (not its
// helper's, which it collects: the rusage of wait4 would count that one), or -1 when it could
// not be run or failed (exit 1, a failed entry, counts as run). The peak is read as the process
// ends, before its memory goes, where ptrace stops it. `started`, when given, is told its pid
// once it runs.
long peakKibOfQuillo(const std::vector<std::string>& words,
                     const std::function<void(pid_t)>& started = {});

}  // namespace quillo::bench
