/*
 * Reads the first program argument to handle quillo's command-line uses before Qt sees the
 * arguments: the open and check subcommands, --help, -h and --version. A bare word that is no
 * command is refused, with the nearest command suggested. Anything else returns no status, leaving
 * the arguments to the caller.
 */
#include "commands/command_line.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "browse/helper_location.h"
#include "commands/check_command.h"
#include "commands/command_arguments.h"
#include "commands/open_command.h"
#include "commands/usage.h"

namespace quillo::commands {
namespace {

void printVersion() {
    const std::string helper = browserHelperPath();
    // X_OK asks whether the helper exists and may be run; lacking either shows as "(missing)", and
    // the path is printed in both cases.
    const bool usable = ::access(helper.c_str(), X_OK) == 0;
    std::printf("quillo %s\nbrowser helper: %s%s\n", QUILLO_VERSION, helper.c_str(),
                usable ? "" : " (missing)");
}

}  // namespace

std::optional<int> runCommand(int& argc, char** argv) {
    // With no word after the program name there is no command, so the caller goes on as usual.
    if (argc < 2) return std::nullopt;
    if (std::strcmp(argv[1], "open") == 0) return runOpenCommand(argc, argv, browserHelperPath());
    if (std::strcmp(argv[1], "check") == 0) return runCheckCommand(argc, argv, browserHelperPath());
    // A word that is neither a command nor an option (Qt's own start with '-').
    if (argv[1][0] != '-') {
        // A near miss such as "chek" suggests "quillo check"; with no near word the suggestion is
        // empty.
        const std::vector<std::string> meant = nearestWords(argv[1], {"open", "check"});
        return refuseArguments(argv[1], meant.empty() ? "" : "quillo " + meant.front());
    }
    return std::nullopt;
}

std::optional<int> answerInformationOptions(int argc, char** argv) {
    if (argc < 2) return std::nullopt;
    const bool help = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0;
    const bool version = std::strcmp(argv[1], "--version") == 0;
    if (!help && !version) return std::nullopt;
    // Only a lone information option is answered; the first extra word is the one refused.
    if (argc > 2) return refuseArguments(argv[2]);
    if (help)
        printUsage();
    else
        printVersion();
    return 0;
}

}  // namespace quillo::commands
