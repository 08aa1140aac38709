#pragma once

#include <optional>

namespace quillo::ui {

// Answers `--help` and `--version` on standard output, before any window or display is
// needed, and returns the exit status; returns nothing for any other command line, which is
// Qt's to read (-platform and the like).
std::optional<int> answerInformationOptions(int argc, char** argv);

// Runs `quillo open ...` and `quillo check ...` without any window of Quillo's, and returns
// their exit status; returns nothing when argv[1] names no command.
std::optional<int> runCommand(int& argc, char** argv);

// The help text, on standard output.
void printUsage();

}  // namespace quillo::ui
