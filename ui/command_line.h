#pragma once

#include <optional>

namespace quillo::ui {

// Answers `--help` and `--version` on standard output, before any window or display is
// needed, and returns the exit status; returns nothing for any other command line, which is
// Qt's to read (-platform and the like).
std::optional<int> answerInformationOptions(int argc, char** argv);

}  // namespace quillo::ui
