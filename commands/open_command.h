#pragma once

#include <string>

namespace quillo::commands {

// `quillo open` (its options: open_options.h): opens one spoof window from a shell, by the
// Spoof button's rules, and returns once the window is open: 0, 1 when the helper could not
// open it, 2 on bad arguments (each with its message on standard error). argv[1] is "open". It
// needs no main window and never touches spoofs.txt.
int runOpenCommand(int& argc, char** argv, const std::string& helperPath);

}  // namespace quillo::commands
