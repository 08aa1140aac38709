#pragma once

#include <cstddef>
#include <string>

#include "commands/command_arguments.h"

namespace quillo::commands {

// The help text, on standard output.
void printUsage();

// Tells that `argument` was not expected, with the usage, on standard error; returns the exit
// status of bad arguments, 2. For any word left once Qt has taken its own options; `meant`, when
// given, is what the user most likely meant ("quillo open").
int refuseArguments(const char* argument, const std::string& meant = {});

// What the usage shows of one option in a command's synopsis: "[--file FILE]",
// "[--entry DESCRIPTION]...", "[--compare [--expect-difference | --expect-same]]" (the options
// that go with it inside); empty for an option shown inside another's.
std::string synopsisOf(const CommandWords& command, const OptionWords& option);

// `quillo <command>`, its options and its operands, as lines of at most `width` characters
// that start with `indent` spaces and go on under the first option.
std::string commandSynopsis(const CommandWords& command, size_t indent, size_t width);

// The command's options as --help lists them: a line for each, its help beside its name and
// value, wrapped at `width` under the others' help.
std::string optionList(const CommandWords& command, size_t width);

}  // namespace quillo::commands
