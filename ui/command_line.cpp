/*
 * Answers the information options and dispatches the open command before any window exists. Each
 * entry point returns an exit status when it handled the command line, and nothing when the
 * command line is left for the GUI start-up.
 */
#include "ui/command_line.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "browse/helper_location.h"
#include "ui/open_command.h"

namespace quillo::ui {
namespace {

constexpr char kHelp[] =
    "Usage: quillo [--help | --version]\n"
    "       quillo open [--referer TEXT] [--] URL\n"
    "Opens web pages while reporting a chosen page as the referring page.\n"
    "\n"
    "Without a command, quillo opens its main window. The catalogue of spoof entries is\n"
    "spoofs.txt in the working directory; started from the application menu, that is your\n"
    "home folder.\n"
    "\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and the browser helper this quillo starts, and exit\n"
    "\n"
    "quillo open opens URL in a new browser window whose requests carry TEXT as their\n"
    "referrer, and returns once the window is open. The rules are the Spoof button's: the\n"
    "referrer is cut before its first \"?\", bytes of 128 and above are percent-encoded, and\n"
    "a line break or NUL is refused; a URL with no scheme gets http://, and \"\" opens an\n"
    "empty window. Without --referer the referrer is empty. A browser helper that runs\n"
    "already opens the window. spoofs.txt is neither read nor written.\n"
    "  quillo open --referer 'https://news.example/story?id=7' shop.example/offer\n"
    "Exit status: 0 once the window is open; 1 when it could not be opened; 2 on bad\n"
    "arguments.\n";

void printVersion() {
    const std::string helper = browserHelperPath();
    // access with X_OK reports a helper that is absent or not executable, which shows as "
    // (missing)" after its path.
    const bool usable = ::access(helper.c_str(), X_OK) == 0;
    std::printf("quillo %s\nbrowser helper: %s%s\n", QUILLO_VERSION, helper.c_str(),
                usable ? "" : " (missing)");
}

}  // namespace

void printUsage() { std::fputs(kHelp, stdout); }

std::optional<int> runCommand(int& argc, char** argv) {
    // With no words after the program name there is no command, and the main window is started.
    if (argc < 2) return std::nullopt;
    // Only "open" is dispatched; any other first word returns nothing here.
    if (std::strcmp(argv[1], "open") == 0) return runOpenCommand(argc, argv, browserHelperPath());
    return std::nullopt;
}

std::optional<int> answerInformationOptions(int argc, char** argv) {
    // An option is answered only when it is the sole argument; "--help" followed by any other word
    // falls through and returns nothing.
    if (argc != 2) return std::nullopt;
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        printUsage();
        return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        printVersion();
        return 0;
    }
    return std::nullopt;
}

}  // namespace quillo::ui
