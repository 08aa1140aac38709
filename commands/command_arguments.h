#pragma once

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quillo::commands {

// A subcommand's words split the way GNU programs read them: "--name VALUE" and "--name=VALUE"
// for an option that takes a value, "--name" for one that does not, and "--" ending the
// options. The words stay bytes as given, so a referrer or a description that is not UTF-8
// keeps every byte.
struct CommandArguments {
    std::vector<std::pair<std::string, std::string>> options;  // ("--referer", "x"), in order
    std::vector<std::string> operands;
};

// `error` receives the message for the user when a word is an option not named in `valued`
// or `flags`, a valued option has no value, or a flag is given one.
std::optional<CommandArguments> splitCommandArguments(const std::vector<std::string>& words,
                                                      const std::set<std::string>& valued,
                                                      const std::set<std::string>& flags,
                                                      std::string& error);

// Tells a subcommand's user what is wrong ("quillo <command>: <message>" on standard error) and
// returns the exit status of bad arguments, 2.
int refuseCommand(const char* command, const std::string& message);

// Whether "--help" is among the options.
bool asksForHelp(const CommandArguments& arguments);

}  // namespace quillo::commands
