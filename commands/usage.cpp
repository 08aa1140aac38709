#include "commands/usage.h"

#include <cstdio>

namespace quillo::commands {
namespace {

constexpr char kSynopsis[] =
    "Usage: quillo [--help | --version]\n"
    "       quillo open [--referer TEXT] [--] URL\n"
    "       quillo check [--file FILE] [--entry DESCRIPTION]... [--report DIR]\n"
    "                    [--timeout SECONDS] [--jobs N] [--retries N] [--junit FILE]\n"
    "                    [--compare [--expect-difference | --expect-same]]\n";
constexpr char kHelp[] =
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
    "arguments.\n"
    "\n"
    "quillo check loads each entry of spoofs.txt in a browser view that is never shown, by\n"
    "the Spoof button's rules, waits for each load to end, and writes into DIR: report.json\n"
    "(per entry: the requests with the Referer sent at each, the landed address, its status,\n"
    "document.referrer, the title and any load error), one PNG screenshot per entry, and\n"
    "index.html, a table with thumbnails to open in a browser. spoofs.txt is never written.\n"
    "  --file FILE          read the entries from FILE instead of spoofs.txt\n"
    "  --entry DESCRIPTION  check only the entries described so (again for more); a\n"
    "                       description that no entry has is an error\n"
    "  --report DIR         the report folder, made when missing; files of the same names in\n"
    "                       it are replaced (default: quillo-check-YYYYMMDD-HHMMSS here). It\n"
    "                       must be a folder of yours that nobody else may write to\n"
    "  --timeout SECONDS    how long to wait for each load, 1 to 3600 (default 30)\n"
    "  --jobs N             how many entries load at once, 1 to 8 (default 2)\n"
    "  --retries N          load again, up to N times (0 to 10, default 0), what failed by\n"
    "                       the network or the wait; an entry that passed so is flaky, and\n"
    "                       counts as passed\n"
    "  --junit FILE         also write the results as JUnit XML, for CI test reporters\n"
    "  --compare            load each entry a second time as an address typed, without a\n"
    "                       referrer, and tell whether the page answers the referrer: what\n"
    "                       differs (the addresses, status, title, cookie names, visible\n"
    "                       text and picture), with a diff picture. Digits and blanks in\n"
    "                       texts, and small picture changes, do not count\n"
    "  --expect-difference  with --compare: an entry whose page does not answer fails\n"
    "  --expect-same        with --compare: an entry whose page answers fails\n"
    "On a terminal it shows its progress; at the end it prints a one-line summary.\n"
    "Like every web view it needs a display; on a server, run it under xvfb-run:\n"
    "  xvfb-run quillo check --file shop-links.txt --report /tmp/shop-check\n"
    "  xvfb-run quillo check --compare --expect-difference --junit junit.xml --retries 1\n"
    "Exit status: 0 when every entry landed with a status below 400, where its referrer is\n"
    "an http or https address its document.referrer names it, and it met --expect-*; 1\n"
    "otherwise, or when the browser helper could not be started; 2 on bad arguments or an\n"
    "unusable spoof file.\n";

}  // namespace

void printUsage() {
    std::fputs(kSynopsis, stdout);
    std::fputs(kHelp, stdout);
}

int refuseArguments(const char* argument) {
    std::fprintf(stderr, "quillo: unexpected argument %s\n%sTry 'quillo --help' for more.\n",
                 argument, kSynopsis);
    return 2;
}

}  // namespace quillo::commands
