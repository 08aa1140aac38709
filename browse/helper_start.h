#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace quillo {

// A browser helper just started, and the read end of its status pipe (see
// quillo_browser/main.cpp): one line comes back there, "READY" or "ERROR <why>", or nothing
// when the helper ends first. The caller closes the descriptor.
struct StartedHelper {
    pid_t pid;
    int statusFd;
};

// What the helper's standard input, output and error are: Quillo's own, or /dev/null. A helper
// started by a command on a shell outlives it, and must not hold the shell's pipes open (a
// `$(quillo open ...)` would wait for the helper's end).
enum class HelperStreams { Inherited, Detached };

// Starts the helper at `path` with `arguments` after its own "--status-fd=3", in a session of
// its own so that its windows outlive Quillo. It is Quillo's child: the caller collects it
// when it ends (see child_reaper.h). No shell and no PATH: the path is
// used as given, and a file the kernel cannot run itself is refused. No descriptor of Quillo's
// but the status pipe (and the standard streams, when inherited) reaches it. Raises QuilloError
// with the message the user sees when the helper is missing or cannot be started; nothing runs
// then.
StartedHelper startHelper(const std::string& path, const std::vector<std::string>& arguments = {},
                          HelperStreams streams = HelperStreams::Inherited);

// "The browser window could not be opened: <why>", the error of every failed spoof.
std::string helperErrorText(const std::string& why);

}  // namespace quillo
