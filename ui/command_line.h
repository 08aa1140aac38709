#pragma once

#include <optional>

namespace quillo::ui {

// Answers `--help` and `--version` on standard output, before any window or display is
// needed, and returns the exit status (2, with the usage on standard error, when more words
// follow them); returns nothing for any other command line, which is Qt's to read (-platform
// and the like).
std::optional<int> answerInformationOptions(int argc, char** argv);

// Runs `quillo open ...` and `quillo check ...` without any window of Quillo's, and returns
// their exit status. A first word that is neither a command nor an option is refused (see
// refuseArguments). Returns nothing when there is no command.
std::optional<int> runCommand(int& argc, char** argv);

// The help text, on standard output.
void printUsage();

// Tells that `argument` was not expected, with the usage, on standard error; returns the exit
// status of bad arguments, 2. For any word left once Qt has taken its own options.
int refuseArguments(const char* argument);

}  // namespace quillo::ui
