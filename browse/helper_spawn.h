#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace quillo {

// What the helper's standard input, output and error are: Quillo's own, or /dev/null. A helper
// started by a command on a shell outlives it, and must not hold the shell's pipes open (a
// `$(quillo open ...)` would wait for the helper's end).
enum class HelperStreams { Inherited, Detached };

// Starts the browser helper at `path` with `arguments`, in a session of its own so that its
// windows outlive Quillo, and returns its process id. It is Quillo's child: the caller collects
// it. No shell and no PATH: the path is used as given, and a file the kernel cannot run itself
// is refused. No descriptor of Quillo's but the standard streams (when inherited) reaches it.
// Raises QuilloError with the message the user sees when the helper is missing or cannot be
// started; nothing runs then.
pid_t startHelper(const std::string& path, const std::vector<std::string>& arguments = {},
                  HelperStreams streams = HelperStreams::Inherited);

// Ends what the helper `endedHelper`, which has ended but is not collected yet, started and left
// running: WebKit's network process may still be working through what a page asked of it.
void endLeftovers(pid_t endedHelper);

// Waits up to `grace` for the helper `pid`, a child of this process, to end by itself, then
// kills it, and whatever it started that is still running (its process group); collects it
// either way. For a helper that has nothing left to do for this process (its connection has
// closed), so that nothing of it outlives the command that started it.
void endHelper(pid_t pid, std::chrono::milliseconds grace);

// "The browser window could not be opened: <why>", the error of every failed spoof.
std::string helperErrorText(const std::string& why);

// Why a helper ended before it served: from its exit code (see helper_bus.h), or -1 when a
// signal ended it.
std::string helperEndText(int exitCode);

}  // namespace quillo
