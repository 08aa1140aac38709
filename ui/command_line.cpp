#include "ui/command_line.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "browse/helper_location.h"

namespace quillo::ui {
namespace {

constexpr char kHelp[] =
    "Usage: quillo [--help | --version]\n"
    "Opens web pages while reporting a chosen page as the referring page.\n"
    "\n"
    "The catalogue of spoof entries is spoofs.txt in the working directory; started from\n"
    "the application menu, that is your home folder.\n"
    "\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and the browser helper this quillo starts, and exit\n";

void printVersion() {
    const std::string helper = browserHelperPath();
    const bool usable = ::access(helper.c_str(), X_OK) == 0;
    std::printf("quillo %s\nbrowser helper: %s%s\n", QUILLO_VERSION, helper.c_str(),
                usable ? "" : " (missing)");
}

}  // namespace

std::optional<int> answerInformationOptions(int argc, char** argv) {
    if (argc != 2) return std::nullopt;
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        printVersion();
        return 0;
    }
    return std::nullopt;
}

}  // namespace quillo::ui
