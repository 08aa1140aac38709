#pragma once

#include <sys/types.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

namespace quillo::test {

// Makes this process the reaper of its orphaned descendants, so that a program started in a
// session of its own (the browser helper, and the processes it starts) becomes this process's
// child when its parent goes: the test can then end it and collect its exit status even where
// the system's init does not reap.
void adoptOrphans();

// The children of a process (read from /proc), zombies included.
std::vector<pid_t> childrenOf(pid_t parent);
std::vector<pid_t> childrenOfThisProcess();
// Its children, their children, and so on.
std::vector<pid_t> descendantsOf(pid_t ancestor);

// Of `pids`, the one that started first (-1 when there is none). Unlike the order of process
// ids, which start again from low numbers once they reach the system's limit, the start times
// tell.
pid_t oldestOf(const std::vector<pid_t>& pids);

// The command name of a process (its first 15 bytes, as the kernel keeps it); empty once gone.
std::string processName(pid_t pid);

// The one-letter state of `pid` as the kernel reports it ('R', 'S', 'Z', ...), or 0 when it
// does not exist.
char processState(pid_t pid);

// Whether `pid` runs: not ended, or ended but not yet reaped (a zombie counts as ended).
bool isRunning(pid_t pid);

// Waits until the child `pid` ends by itself and reaps it. Returns its exit status (128 + the
// signal when a signal ended it), or -1 when it was still running after `wait`.
int waitForExit(pid_t pid, std::chrono::milliseconds wait);

// The line (without its line feed) that a program this process started writes on `fd`, the
// read end of a pipe; empty when no whole line came within `wait`.
std::string readLineWithin(int fd, std::chrono::milliseconds wait);

// Waits, with a generous bound, until the child `child` stops itself (SIGSTOP) or ends. True
// when it stopped; a child that does neither in time is left as it is.
bool waitUntilStopped(pid_t child);

// Waits, with a generous bound, until the child `child` ends, and reaps it; true when it ended
// with status 0. A child still running at the bound is killed.
bool waitUntilEnded(pid_t child);

// Ends one process, best a child (see adoptOrphans): SIGTERM, then SIGKILL once `grace` has
// passed, then reaps it. Returns true when it went on SIGTERM alone.
bool endChild(pid_t pid, std::chrono::milliseconds grace = std::chrono::seconds(5));

// Ends every child of this process except those in `keep`, the same way as endChild, until
// none is left (a process that goes may leave orphans of its own behind, which come here).
void endChildrenExcept(const std::set<pid_t>& keep,
                       std::chrono::milliseconds grace = std::chrono::seconds(5));

}  // namespace quillo::test
