#pragma once

#include <string>

namespace quillo::commands {

// `quillo check` (its options: check_options.h): loads each chosen entry of the spoof file in a
// view that is never shown, in one browser helper of its own, and writes the report into its
// folder. argv[1] is "check". Returns 0 when every entry passed (see checkFailure) and the whole
// report was written, 1 otherwise or when the helper could not be started, 2 on bad arguments or
// a spoof file that cannot be used. Never writes the spoof file.
int runCheckCommand(int& argc, char** argv, const std::string& helperPath);

}  // namespace quillo::commands
