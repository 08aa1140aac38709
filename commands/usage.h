#pragma once

namespace quillo::commands {

// The help text, on standard output.
void printUsage();

// Tells that `argument` was not expected, with the usage, on standard error; returns the exit
// status of bad arguments, 2. For any word left once Qt has taken its own options.
int refuseArguments(const char* argument);

}  // namespace quillo::commands
