#pragma once

#include <sys/types.h>

#include <string>

namespace quillo {

// Where the quillo-browser helper is looked for, given the folder of the running executable:
// first its installed place (QUILLO_HELPER_FROM_BINDIR, e.g. ../libexec/quillo, relative to
// the folder quillo is installed in), then beside the executable, as in the build tree.
// Never the working directory or PATH.
std::string installedHelperPath(const std::string& executableFolder);
std::string helperBesideExecutablePath(const std::string& executableFolder);

// The helper for an executable in `executableFolder`: the first of the two places that holds
// an executable file; when neither does, the installed place, so that the launcher's error
// names where the helper belongs.
std::string helperPathFor(const std::string& executableFolder);

// The folder of the running executable (/proc/self/exe); empty when it cannot be read.
std::string executableFolder();

// helperPathFor the folder of the running executable.
std::string browserHelperPath();

// Whether the running process `pid` is the helper at `helperPath`: its program (/proc/PID/exe)
// is that file, or, for a helper given as a script that runs the program, it is a child of this
// process (a helper this process started). A process of the user's that only took the helper's
// name is neither.
bool isHelperProcess(pid_t pid, const std::string& helperPath);

}  // namespace quillo
