#pragma once

#include <optional>

namespace quillo::commands {

// Answers `--help` and `--version` on standard output, before any window or display is
// needed, and returns the exit status (2, with the usage on standard error, when more words
// follow them); returns nothing for any other command line, which is Qt's to read (-platform
// and the like).
std::optional<int> answerInformationOptions(int argc, char** argv);

// Runs `quillo open ...` and `quillo check ...` without any window of Quillo's, and returns
// their exit status. A first word that is neither a command nor an option is refused (see
// refuseArguments). Returns nothing when there is no command.
std::optional<int> runCommand(int& argc, char** argv);

}  // namespace quillo::commands
