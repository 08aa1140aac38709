/*
 * Builds quillo's help and its message for bad arguments. Synopsis lines come from each command's
 * CommandWords through synopsisOf and commandSynopsis, option tables come from optionList, and
 * wrap breaks both into lines. printUsage sets them between the fixed prose blocks in a fixed
 * order, with this machine's --jobs limits after check's options. refuseArguments puts the
 * synopsis on standard error and returns 2, the help's status for bad arguments.
 */
#include "commands/usage.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <vector>

#include "commands/check_options.h"
#include "commands/open_options.h"

namespace quillo::commands {
namespace {

// The synopsis lines wrap as a terminal of 80 columns shows them; the option lists are wider,
// as the help's prose is.
constexpr size_t kSynopsisWidth = 80;
constexpr size_t kListWidth = 87;
// Its length sets the synopsis indent, so each command's lines start under "quillo" on the first
// line.
constexpr char kUsage[] = "Usage: ";

// Splits on any whitespace, so a help text's own line breaks and spacing are dropped before wrap
// lays it out again.
std::vector<std::string> wordsOf(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Puts `pieces` after `first`, a space between two, on lines of at most `width` characters (a
// longer piece gets a line of its own), each later line starting with `indent` spaces.
std::string wrap(std::string first, const std::vector<std::string>& pieces, size_t indent,
                 size_t width) {
    std::string text;
    std::string line = std::move(first);
    bool lineHasPiece = false;
    for (const std::string& piece : pieces) {
        // A piece that would pass width starts a new line only when the line already holds a
        // piece, so first always takes one and an over-long piece sits alone. With width 20, first
        // "ab " and two 10-character pieces, the first piece joins it (13), and the second, making
        // 24, moves down after the indent.
        if (lineHasPiece && line.size() + 1 + piece.size() > width) {
            text += line + '\n';
            // A later line starts with indent spaces alone; the next piece follows them with no
            // space, since lineHasPiece is false.
            line = std::string(indent, ' ');
            lineHasPiece = false;
        }
        if (lineHasPiece) line += ' ';
        line += piece;
        lineHasPiece = true;
    }
    // The last line always ends the text; with no pieces it is first alone.
    return text + line + '\n';
}

std::string synopsis() {
    // sizeof counts the terminating NUL, hence the 1 taken off: 7 spaces for "Usage: ".
    const std::string indent(sizeof kUsage - 1, ' ');
    return kUsage + std::string("quillo [--help | --version]\n") +
           commandSynopsis(openCommandWords(), indent.size(), kSynopsisWidth) +
           commandSynopsis(checkCommandWords(), indent.size(), kSynopsisWidth) +
           commandSynopsis(mergeCommandWords(), indent.size(), kSynopsisWidth);
}

constexpr char kIntroduction[] =
    "Opens web pages while reporting a chosen page as the referring page.\n"
    "\n"
    "Without a command, quillo opens its main window. The catalogue of spoof entries is\n"
    "spoofs.txt in the working directory; started from the application menu, that is your\n"
    "home folder.\n"
    "\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and the browser helper this quillo starts, and exit\n"
    "\n";
constexpr char kOpen[] =
    "quillo open opens URL in a new browser window whose requests carry TEXT as their\n"
    "referrer, and returns once the window is open. The rules are the Spoof button's: the\n"
    "referrer is cut before its first \"?\", bytes of 128 and above are percent-encoded, and\n"
    "a line break or NUL is refused; a URL with no scheme gets http://, and \"\" opens an\n"
    "empty window. A browser helper that runs already opens the window. spoofs.txt is\n"
    "neither read nor written.\n";
constexpr char kOpenEnd[] =
    "  quillo open --referer 'https://news.example/story?id=7' shop.example/offer\n"
    "Exit status: 0 once the window is open; 1 when it could not be opened; 2 on bad\n"
    "arguments.\n"
    "\n";
constexpr char kCheck[] =
    "quillo check loads each entry of spoofs.txt in a browser view that is never shown, by\n"
    "the Spoof button's rules, follows its journey (the redirects, then each meta refresh,\n"
    "script hop or form the page moves on by itself) to where it settles, and writes into\n"
    "DIR: report.json (per entry: each request with how it was reached and the Referer and\n"
    "Sec-Fetch-Site it carried, the settled address, its status, document.referrer, the\n"
    "title, which query parameters reached it, any error), one PNG screenshot per entry, and\n"
    "index.html, a row per entry that opens onto its pictures and requests, to read in a\n"
    "browser (past 200 entries, the rows go on in index-2.html...). spoofs.txt is never\n"
    "written.\n";
constexpr char kCheckEnd[] =
    "On a terminal it shows its progress; at the end it prints a one-line summary, after\n"
    "the first ten entries that failed and why, on standard error.\n"
    "Where there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set, as in a CI\n"
    "container), it starts one of its own that draws nowhere (Xvfb, of the package xvfb),\n"
    "says so, and ends it with the check; under xvfb-run it uses that one:\n"
    "  quillo check --file shop-links.txt --report /tmp/shop-check\n"
    "  quillo check --compare --expect-difference --junit junit.xml --retries 1\n"
    "  quillo check --file affiliate-links.txt --expect-params-kept --har\n"
    "SIGINT (Ctrl+C), SIGTERM or SIGHUP stops it as its end would: the entries not yet\n"
    "checked are reported as not checked.\n"
    "Exit status: 0 when every entry's journey settled on a page with a status below 400\n"
    "(or one --expect-status names), where its referrer is an http or https address the\n"
    "spoof's page's document.referrer names it, and it met --expect-*; 1 otherwise, or when\n"
    "the browser helper could not be started; 2 on bad arguments or an unusable spoof file;\n"
    "128 + the signal's number when a signal stopped it.\n"
    "\n";
constexpr char kMerge[] =
    "quillo check --merge joins the reports of a list's parts, each checked with --shard I/N\n"
    "(on a CI runner of its own, say), into one report in OUT, as a check of the whole list\n"
    "writes it: the entries in the list's order, one summary, the pictures and HARs named by\n"
    "their entries. It loads nothing, and needs no display. A DIR that is no report of quillo\n"
    "check, reports of other lists or options, and a part given twice are refused; a part\n"
    "whose report is missing is said, and its entries count as not checked.\n";
constexpr char kMergeEnd[] =
    "  quillo check --merge part-1 part-2 part-3 --report all --junit junit.xml\n"
    "Exit status: 0 when every entry of the list passed; 1 when one did not, or a part is\n"
    "missing; 2 on bad arguments or reports that cannot be joined.\n";

}  // namespace

std::string synopsisOf(const CommandWords& command, const OptionWords& option) {
    // An option that names another in `with` is shown inside that other option's brackets, not by
    // itself. An option --a with value N, and options --b and --c made with --a, give "[--a N [--b
    // | --c]]"; "..." follows when the option may repeat.
    if (!option.with.empty()) return "";
    std::string text = "[" + option.name;
    if (!option.value.empty()) text += " " + option.value;
    std::string inner;
    for (const OptionWords& other : command.options) {
        if (other.with != option.name) continue;
        inner += (inner.empty() ? " [" : " | ") + other.name;
    }
    if (!inner.empty()) text += inner + "]";
    text += "]";
    if (option.repeated) text += "...";
    return text;
}

std::string commandSynopsis(const CommandWords& command, size_t indent, size_t width) {
    // wrap gets first's whole length as indent, so later lines line up after "quillo <command> ".
    const std::string first = std::string(indent, ' ') + "quillo " + command.name + " ";
    std::vector<std::string> pieces;
    for (const OptionWords& option : command.options) {
        std::string piece = synopsisOf(command, option);
        if (!piece.empty()) pieces.push_back(std::move(piece));
    }
    // Operands are split into words so wrap can break between them.
    for (std::string& word : wordsOf(command.operands)) pieces.push_back(std::move(word));
    return wrap(first, pieces, first.size(), width);
}

std::string optionList(const CommandWords& command, size_t width) {
    const auto named = [](const OptionWords& option) {
        return "  " + option.name + (option.value.empty() ? "" : " " + option.value);
    };
    // column is the widest "  name value" plus two: if "  --retries N", 13 characters, is the
    // widest, every help text starts at column 15.
    size_t column = 0;
    for (const OptionWords& option : command.options)
        column = std::max(column, named(option).size() + 2);
    std::string text;
    for (const OptionWords& option : command.options) {
        std::string first = named(option);
        // resize only pads here, since column is at least two past every name.
        first.resize(column, ' ');
        text += wrap(first, wordsOf(option.help), column, width);
    }
    return text;
}

void printUsage() {
    std::fputs(synopsis().c_str(), stdout);
    std::fputs(kIntroduction, stdout);
    std::fputs(kOpen, stdout);
    std::fputs(optionList(openCommandWords(), kListWidth).c_str(), stdout);
    std::fputs(kOpenEnd, stdout);
    std::fputs(kCheck, stdout);
    std::fputs(optionList(checkCommandWords(), kListWidth).c_str(), stdout);
    // The --jobs limits are worked out for the running machine, so this line differs between
    // machines.
    const JobLimits& jobs = thisMachinesJobs();
    std::printf("On this machine (%s),\n--jobs is %d by default and at most %d.\n",
                machineInWords(thisMachine()).c_str(), jobs.defaultJobs, jobs.mostJobs);
    std::fputs(kCheckEnd, stdout);
    std::fputs(kMerge, stdout);
    std::fputs(optionList(mergeCommandWords(), kListWidth).c_str(), stdout);
    std::fputs(kMergeEnd, stdout);
}

int refuseArguments(const char* argument, const std::string& meant) {
    // With meant "--compare" for the argument "--comapre", the first line reads "quillo:
    // unexpected argument --comapre; did you mean --compare?"; an empty meant adds no guess.
    const std::string guess = meant.empty() ? "" : "; did you mean " + meant + "?";
    std::fprintf(stderr, "quillo: unexpected argument %s%s\n%sTry 'quillo --help' for more.\n",
                 argument, guess.c_str(), synopsis().c_str());
    return 2;
}

}  // namespace quillo::commands
