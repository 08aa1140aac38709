#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillo::commands {

// One option of a subcommand, as its parser, `quillo --help` and the manual page all read it.
struct OptionWords {
    std::string name;   // "--file"
    std::string value;  // the value's name in the usage ("FILE"); empty: the option takes none
    // What `--help` says of it, in lower case and without a full stop; the manual page says the
    // same as a sentence, then `manual`.
    std::string help;
    std::string manual = "";  // the manual page's further sentences; may be empty
    bool repeated = false;  // shown as "[--entry DESCRIPTION]...": each one given adds to the rest
    // The option it goes with ("--compare"): it is refused without that one, and the options
    // that go with the same one exclude each other.
    std::string with = "";
};

// A subcommand's words: its name, what follows its options in the usage ("[--] URL"), and its
// options in the order the usage shows them. Every subcommand takes --help besides.
struct CommandWords {
    std::string name;
    std::string operands;
    std::vector<OptionWords> options;
};

// A subcommand's words split the way GNU programs read them: "--name VALUE" and "--name=VALUE"
// for an option that takes a value, "--name" for one that does not, and "--" ending the
// options. The words stay bytes as given, so a referrer or a description that is not UTF-8
// keeps every byte.
struct CommandArguments {
    std::vector<std::pair<std::string, std::string>> options;  // ("--referer", "x"), in order
    std::vector<std::string> operands;
    bool help = false;  // "--help" was among the options (it is not in `options`)
};

// `error` receives the message for the user when a word is an option the command does not
// have (with the options it most likely meant, when one is near), a valued option has no value, a
// flag is given one, or an option is given without the one it goes with or beside one it excludes.
std::optional<CommandArguments> splitCommandArguments(const std::vector<std::string>& words,
                                                      const CommandWords& command,
                                                      std::string& error);

// Of `words`, those that `given` most likely meant ("opne": "open"), ASCII case aside: the
// nearest by edit distance, where at most a third of the letters differ; none when no word is
// that near.
std::vector<std::string> nearestWords(const std::string& given,
                                      const std::vector<std::string>& words);

// "--a", "--a or --b", "--a, --b or --c".
std::string alternatives(const std::vector<std::string>& names);

// Tells a subcommand's user what is wrong ("quillo <command>: <message>" on standard error) and
// returns the exit status of bad arguments, 2.
int refuseCommand(const char* command, const std::string& message);

}  // namespace quillo::commands
